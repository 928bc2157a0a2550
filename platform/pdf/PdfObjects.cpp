/*
 * Turns strings, names and numbers into the PDF tokens that object bodies are built from; each
 * function builds its token byte by byte and keeps no state.
 */
#include "platform/pdf/PdfObjects.h"

#include <cmath>
#include <cstdio>

namespace vx::pdf {

std::string LiteralString(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '(';
  for (unsigned char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      char buf[5];
      // Three octal digits always, so a newline (0x0A) becomes \012; buf holds the backslash, the
      // digits and the terminator.
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  out += ')';
  return out;
}

std::string Name(std::string_view name) {
  static constexpr std::string_view kDelimiters = "()<>[]{}/%#";
  std::string out = "/";
  for (unsigned char c : name) {
    // Space and bytes at or above 0x7F are escaped like the delimiters, so "A B" becomes "/A#20B".
    if (c > 0x20 && c < 0x7F && kDelimiters.find(char(c)) == std::string_view::npos) {
      out += char(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "#%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string Number(double v) {
  if (!std::isfinite(v)) return "0";
  // Thousandths, rounded half away from zero; PDF readers take no exponent form.
  const long long milli = std::llround(v * 1000.0);
  if (milli == 0) return "0";
  const bool negative = milli < 0;
  // Negating in unsigned arithmetic keeps the most negative long long from overflowing.
  const unsigned long long m = negative ? 0ULL - static_cast<unsigned long long>(milli)
                                        : static_cast<unsigned long long>(milli);
  std::string out = negative ? "-" : "";
  out += std::to_string(m / 1000);
  unsigned frac = unsigned(m % 1000);
  if (frac) {
    char buf[5];
    std::snprintf(buf, sizeof buf, ".%03u", frac);
    std::string f(buf);
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  return out;
}

}  // namespace vx::pdf
