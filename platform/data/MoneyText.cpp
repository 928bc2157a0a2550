/*
 * Turns locale-formatted money text into numbers: every digit is joined into one integer amount,
 * whatever symbols and separators surround it, and the decimal count is taken from the text of one
 * unit.
 */
#include "platform/data/MoneyText.h"

#include <cstdint>

namespace vx {

bool MoneyTextMinorUnits(StringView Text, double& Units) {
  uint64_t units = 0;
  int digits = 0;
  bool negative = false;
  for (const char16_t c : Text) {
    if (c >= u'0' && c <= u'9') {
      // Nineteen digits never overflow 64 bits, since 9999999999999999999 is below 2^64.
      if (++digits > 19) return false;
      units = units * 10 + static_cast<uint64_t>(c - u'0');
    } else if (c == u'-' || c == u'(') {
      negative = true;
    }
  }
  if (digits == 0) return false;
  Units = negative ? -static_cast<double>(units) : static_cast<double>(units);
  return true;
}

int MoneyTextDecimals(StringView OneUnit) {
  int digits = 0;
  bool one = false;
  for (const char16_t c : OneUnit) {
    if (c < u'0' || c > u'9') continue;
    if (digits == 0) one = c == u'1';
    else if (c != u'0') return -1;
    ++digits;
  }
  // "$1.00" has a leading one and 3 digits, so it gives 2 decimals.
  return one && digits <= 9 ? digits - 1 : -1;
}

}  // namespace vx
