/*
 * Formats numbers, currency amounts and dates as text under a TFormatSettings, and implements the
 * percent specifiers of Format. Doubles become a TDecimal of at most 15 significant digits, and
 * currency integers scaled by 10,000 become the same form, so every rounding step works on decimal
 * digits. Picture formats are split into up to three sections; one is chosen by the value's sign
 * and parsed into a TPicture of placeholder counts, then the section text is walked again to place
 * digits. Dates are serial days since 1899-12-30 with the time as the fraction, converted through
 * day counts from 1970-01-01. Overloads without a settings argument read the global
 * FormatSettings.
 */
#include "platform/core/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vx;

// Read by every overload that takes no settings argument, so a change affects all later calls of
// those.
TFormatSettings FormatSettings;

namespace {

// A decimal number as digits: value = 0.D1D2D3... × 10^Exp, so Exp is the number of digits
// before the decimal point (negative or zero for values below 0.1). No trailing zeros; an
// empty digit string is zero.
struct TDecimal {
  bool Negative = false;
  std::string Digits;
  // For example, 123.45 is Digits "12345" with Exp 3, and 0.005 is "5" with Exp -2.
  int Exp = 0;
  bool IsZero() const { return Digits.empty(); }
};

// Keeps the no-trailing-zeros rule. Digits that were all zeros become empty with Exp 0, the single
// form of zero.
void TrimTrailingZeros(TDecimal& d) {
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
  if (d.Digits.empty()) d.Exp = 0;
}

// Double to 15 significant digits: the precision a Double carries, and what the platform
// rounds pictures from, so 2.675 is treated as the decimal 2.675 a user typed.
TDecimal ToDecimal(double v, int precision = 15) {
  TDecimal d;
  // signbit marks -0.0 as Negative while its digits stay empty, so callers test IsZero before
  // writing a minus.
  d.Negative = std::signbit(v);
  v = std::fabs(v);
  if (v == 0) return d;
  char buf[64];
  // Prints in C scientific form with precision significant digits, keeps the digits before 'e',
  // and adds one to the C exponent to get Exp. For example, 2.675 prints as 2.67500000000000e+00
  // and becomes Digits "2675", Exp 1.
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, v);
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') d.Digits.push_back(*p);
  d.Exp = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
  TrimTrailingZeros(d);
  return d;
}

TDecimal CurrToDecimal(int64_t v4) {
  TDecimal d;
  d.Negative = v4 < 0;
  // Negating in unsigned arithmetic lets the most negative int64 be converted too.
  uint64_t a = v4 < 0 ? uint64_t(0) - static_cast<uint64_t>(v4) : static_cast<uint64_t>(v4);
  if (a == 0) return d;
  d.Digits = std::to_string(a);
  // Four of the digits are decimals: 12345 gives Digits "12345" with Exp 1, that is 1.2345.
  d.Exp = static_cast<int>(d.Digits.size()) - 4;
  TrimTrailingZeros(d);
  return d;
}

// Keeps `keep` leading digits, rounding the rest half away from zero.
void RoundDigits(TDecimal& d, int keep) {
  // Digits that are already short enough, and zero, are left unchanged.
  if (d.IsZero() || keep >= static_cast<int>(d.Digits.size())) return;
  // A negative keep means the whole value is below half a unit of the last kept place, so it
  // rounds to zero. For example, 0.004 rounded to one decimal gives keep -1.
  if (keep < 0) {
    d.Digits.clear();
    d.Exp = 0;
    return;
  }
  // Only the first dropped digit decides, rounding half away from zero: "2675" kept to 3 digits
  // becomes "268".
  const bool up = d.Digits[keep] >= '5';
  d.Digits.resize(keep);
  if (up) {
    int i = keep - 1;
    for (; i >= 0; --i) {
      if (d.Digits[i] == '9') {
        d.Digits[i] = '0';
      } else {
        ++d.Digits[i];
        break;
      }
    }
    // A carry through every digit adds a leading 1. "996" kept to 2 becomes "100" with Exp raised
    // by one, then trims to "1". With keep 0, 0.6 ("6", Exp 0) becomes 1.
    if (i < 0) {
      d.Digits.insert(d.Digits.begin(), '1');
      ++d.Exp;
    }
  }
  TrimTrailingZeros(d);
}

// Turns a count of decimal places into a count of significant digits: 2.675 (Exp 1) to two
// decimals keeps 3 digits and gives 2.68.
void RoundToDecimals(TDecimal& d, int decimals) { RoundDigits(d, d.Exp + decimals); }

std::string IntegerDigits(const TDecimal& d) {
  std::string s;
  // Exp of zero or less gives an empty string, and places beyond the stored digits are zeros: "12"
  // with Exp 4 gives "1200".
  for (int i = 0; i < d.Exp; ++i) s.push_back(i < static_cast<int>(d.Digits.size()) ? d.Digits[i] : '0');
  return s;
}

std::string FractionDigits(const TDecimal& d, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    const int pos = d.Exp + i;
    // Positions before the first stored digit are zeros: "5" with Exp -2 and count 3 gives "005".
    s.push_back(pos >= 0 && pos < static_cast<int>(d.Digits.size()) ? d.Digits[pos] : '0');
  }
  return s;
}

void AppendAscii(String& out, std::string_view s) { out.append(s.begin(), s.end()); }

String Grouped(const std::string& intDigits, bool thousands, char16_t sep) {
  String out;
  const size_t n = intDigits.size();
  for (size_t i = 0; i < n; ++i) {
    out.push_back(static_cast<char16_t>(intDigits[i]));
    const size_t r = n - 1 - i;
    // r counts the digits still to come, and a separator follows whenever r is a nonzero multiple
    // of three: "1234567" gives 1,234,567.
    if (thousands && r > 0 && r % 3 == 0) out.push_back(sep);
  }
  return out;
}

// Unsigned fixed form of an already rounded decimal.
String FixedText(const TDecimal& d, int decimals, bool thousands, const TFormatSettings& fs) {
  // An empty integer part prints as "0", so 0.5 keeps its leading zero.
  std::string ip = IntegerDigits(d);
  if (ip.empty()) ip = "0";
  String out = Grouped(ip, thousands, fs.ThousandSeparator);
  if (decimals > 0) {
    out.push_back(fs.DecimalSeparator);
    AppendAscii(out, FractionDigits(d, decimals));
  }
  return out;
}

String ExponentDigits(int e, int minDigits, bool plus) {
  String out;
  if (e < 0) out.push_back(u'-');
  else if (plus) out.push_back(u'+');
  // Pads with zeros to minDigits; a '+' is written only when plus is set. For example, 3 with 3
  // digits and plus gives "+003".
  std::string digits = std::to_string(std::abs(e));
  while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), '0');
  AppendAscii(out, digits);
  return out;
}

// Unsigned general form of a decimal rounded to `precision` significant digits.
String GeneralText(TDecimal d, int precision, const TFormatSettings& fs) {
  RoundDigits(d, precision);
  if (d.IsZero()) return u"0";
  const int n = static_cast<int>(d.Digits.size());
  String out;
  // Switches to scientific form when the integer part needs more digits than precision allows, or
  // when the value is below 0.0001 (Exp under -3). For example, 0.00001234 is "1234" with Exp -4
  // and prints as 1.234E-5.
  if (d.Exp > precision || d.Exp < -3) {
    out.push_back(static_cast<char16_t>(d.Digits[0]));
    if (n > 1) {
      out.push_back(fs.DecimalSeparator);
      AppendAscii(out, std::string_view(d.Digits).substr(1));
    }
    out.push_back(u'E');
    out += ExponentDigits(d.Exp - 1, 0, false);
    return out;
  }
  std::string ip = IntegerDigits(d);
  AppendAscii(out, ip.empty() ? "0" : ip);
  if (n > d.Exp) {
    out.push_back(fs.DecimalSeparator);
    // Only stored digits follow the point, so general form never shows trailing zeros.
    AppendAscii(out, FractionDigits(d, n - d.Exp));
  }
  return out;
}

String ExponentText(TDecimal d, int precision, int expDigits, const TFormatSettings& fs) {
  RoundDigits(d, precision);
  String out;
  // The mantissa always has precision digits, padded with zeros, and the exponent is always
  // signed. For example, 1234.5 with precision 3 and 3 exponent digits gives 1.23E+003.
  out.push_back(d.IsZero() ? u'0' : static_cast<char16_t>(d.Digits[0]));
  out.push_back(fs.DecimalSeparator);
  for (int i = 1; i < precision; ++i)
    out.push_back(i < static_cast<int>(d.Digits.size()) ? static_cast<char16_t>(d.Digits[i]) : u'0');
  out.push_back(u'E');
  // Zero is written with exponent 0, since it has no leading digit to place.
  out += ExponentDigits(d.IsZero() ? 0 : d.Exp - 1, expDigits, true);
  return out;
}

String NonFinite(double v) {
  if (std::isnan(v)) return u"NAN";
  return v < 0 ? u"-INF" : u"INF";
}

// The locale's currency forms around an unsigned amount.
String CurrencyText(const String& amount, bool negative, const TFormatSettings& fs) {
  // Positive and negative amounts use separate layout codes, and any code without a case uses the
  // default arm.
  const String& c = fs.CurrencyString;
  if (!negative) {
    switch (fs.CurrencyFormat) {
      case 1: return amount + c;
      case 2: return c + u" " + amount;
      case 3: return amount + u" " + c;
      default: return c + amount;
    }
  }
  switch (fs.NegCurrFormat) {
    case 0: return u"(" + c + amount + u")";
    case 2: return c + u"-" + amount;
    case 3: return c + amount + u"-";
    case 4: return u"(" + amount + c + u")";
    case 5: return u"-" + amount + c;
    case 6: return amount + u"-" + c;
    case 7: return amount + c + u"-";
    case 8: return u"-" + amount + u" " + c;
    case 9: return u"-" + c + u" " + amount;
    case 10: return amount + u" " + c + u"-";
    case 11: return c + u" " + amount + u"-";
    case 12: return c + u" -" + amount;
    case 13: return amount + u"- " + c;
    case 14: return u"(" + c + u" " + amount + u")";
    case 15: return u"(" + amount + u" " + c + u")";
    default: return u"-" + c + amount;
  }
}

// Picture formatting ---------------------------------------------------------------------

std::vector<StringView> SplitSections(StringView f) {
  // Semicolons inside quotes do not split, and only the first two split at all.
  // "0.00;(0.00);'zero'" gives three sections, and "0;" gives "0" and an empty second section.
  std::vector<StringView> out;
  size_t start = 0;
  char16_t quote = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    const char16_t c = f[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u';') {
      out.push_back(f.substr(start, i - start));
      start = i + 1;
      if (out.size() == 2) break;  // the third section runs to the end
    }
  }
  if (out.size() < 3) out.push_back(f.substr(start));
  return out;
}

struct TPicture {
  int IntPlaces = 0;   // 0 and # before the decimal point
  // For example, "#,#00" has IntPlaces 4 and MinInt 2, so 5 prints as "05".
  int MinInt = 0;      // digits from the first 0 on
  bool Thousands = false;
  bool HasPoint = false;
  // MinDec is the position of the last '0' after the point: ".0#0#" gives MaxDec 4 and MinDec 3.
  int MinDec = 0, MaxDec = 0;
  bool Scientific = false;
  int ExpDigits = 0;
};

bool IsExponentAt(StringView s, size_t i) {
  return (s[i] == u'E' || s[i] == u'e') && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-');
}

TPicture ParsePicture(StringView s) {
  TPicture p;
  int firstZero = -1;
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == u'\'' || c == u'"') {
      const size_t close = s.find(c, i + 1);
      // Quoted text holds no placeholders; an unclosed quote runs to the end.
      i = close == StringView::npos ? s.size() : close;
    } else if (c == u'0' || c == u'#') {
      if (!p.HasPoint) {
        if (c == u'0' && firstZero < 0) firstZero = p.IntPlaces;
        ++p.IntPlaces;
      } else {
        ++p.MaxDec;
        if (c == u'0') p.MinDec = p.MaxDec;
      }
    } else if (c == u'.') {
      p.HasPoint = true;
    } else if (c == u',') {
      // A comma only switches grouping on, wherever it stands before the point.
      if (!p.HasPoint) p.Thousands = true;
    } else if (IsExponentAt(s, i)) {
      p.Scientific = true;
      // Skips the letter and its sign, then counts the zeros that set the exponent's minimum
      // width.
      i += 2;
      while (i < s.size() && s[i] == u'0') {
        ++p.ExpDigits;
        ++i;
      }
      break;  // nothing after the exponent digits counts as a placeholder
    }
  }
  p.MinInt = firstZero < 0 ? 0 : p.IntPlaces - firstZero;
  return p;
}

String ApplyPicture(StringView s, const TPicture& p, TDecimal d, bool writeSign,
                    const TFormatSettings& fs) {
  std::string ip, fp;
  int exponent = 0;
  if (p.Scientific) {
    // In scientific form, max(IntPlaces, 1) digits stand before the point and the rest moves into
    // the exponent. For example, 1234.5 with "0.00E+00" rounds to "123" with Exp 4, giving
    // exponent 3 and Exp 1, so 1.23E+03.
    const int lead = std::max(p.IntPlaces, 1);
    RoundDigits(d, lead + p.MaxDec);
    if (!d.IsZero()) {
      exponent = d.Exp - lead;
      d.Exp = lead;
    }
  } else {
    RoundToDecimals(d, p.MaxDec);
  }
  ip = IntegerDigits(d);
  while (static_cast<int>(ip.size()) < p.MinInt) ip.insert(ip.begin(), '0');
  fp = FractionDigits(d, p.MaxDec);
  while (static_cast<int>(fp.size()) > p.MinDec && fp.back() == '0') fp.pop_back();

  String out;
  // The minus goes before all picture text, literals included.
  if (writeSign && !d.IsZero()) out.push_back(u'-');
  const int n = static_cast<int>(ip.size());
  auto emitInt = [&](int idx) {
    out.push_back(static_cast<char16_t>(ip[idx]));
    const int r = n - 1 - idx;
    if (p.Thousands && r > 0 && r % 3 == 0) out.push_back(fs.ThousandSeparator);
  };
  int intSeen = 0, fracSeen = 0;
  bool pointSeen = false, expDone = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == u'\'' || c == u'"') {
      const size_t close = s.find(c, i + 1);
      const size_t end = close == StringView::npos ? s.size() : close;
      out.append(s.substr(i + 1, end - i - 1));
      i = end;
    } else if ((c == u'0' || c == u'#') && !pointSeen) {
      // The first integer placeholder also writes the digits the picture has no place for, so none
      // are lost. For example, 1234567 with "#,##0" has n 7 and IntPlaces 4: the first placeholder
      // writes "1,234," and the other three write "567".
      if (intSeen == 0)
        for (int k = 0; k < n - p.IntPlaces; ++k) emitInt(k);
      const int r = p.IntPlaces - 1 - intSeen;
      // Placeholders map to digits counted from the right. One left of the leading digit writes
      // nothing, which is how '#' drops leading zeros; '0' places are filled by the MinInt
      // padding.
      if (r < n) emitInt(n - 1 - r);
      ++intSeen;
    } else if (c == u'0' || c == u'#') {
      // Fraction placeholders past the trimmed digits write nothing.
      if (fracSeen < static_cast<int>(fp.size())) out.push_back(static_cast<char16_t>(fp[fracSeen]));
      ++fracSeen;
    } else if (c == u'.') {
      if (pointSeen) continue;
      pointSeen = true;
      // A picture with no integer placeholders, such as ".00", writes the whole integer part here.
      if (p.IntPlaces == 0)
        for (int k = 0; k < n; ++k) emitInt(k);
      // The separator appears only when fraction digits remain, so "0.##" writes 3 as "3".
      if (!fp.empty()) out.push_back(fs.DecimalSeparator);
    } else if (c == u',') {
      // Commas write nothing themselves; grouping comes from Thousands inside emitInt.
      continue;
    } else if (!expDone && IsExponentAt(s, i)) {
      expDone = true;
      out.push_back(c);
      // The character after E decides the sign: '+' always writes one, while '-' writes one only
      // for a negative exponent.
      out += ExponentDigits(exponent, p.ExpDigits, s[i + 1] == u'+');
      i += 2;
      while (i < s.size() && s[i] == u'0') ++i;
      // Steps back one so the loop's increment lands just after the exponent zeros.
      --i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

// Floating point ---------------------------------------------------------------------------

String FormatFloat(const String& Format, double Value) {
  return FormatFloat(Format, Value, FormatSettings);
}

String FormatFloat(const String& Format, double Value, const TFormatSettings& Settings) {
  if (!std::isfinite(Value)) return NonFinite(Value);
  // An empty format, or a magnitude of 1e18 or more, bypasses the picture and uses the general
  // form.
  if (Format.empty() || std::fabs(Value) >= 1e18) return FloatToStr(Value, Settings);
  const std::vector<StringView> sections = SplitSections(Format);
  auto section = [&](size_t i) { return i < sections.size() ? sections[i] : StringView(); };

  TDecimal d = ToDecimal(Value);
  size_t chosen = 0;
  // Zero uses the third section when it is non-empty. A negative value uses the second when it is
  // non-empty. Everything else uses the first.
  if (d.IsZero()) chosen = section(2).empty() ? 0 : 2;
  else if (d.Negative && !section(1).empty()) chosen = 1;
  // The negative section carries its own sign marks; the first section gets a minus.
  bool writeSign = d.Negative && chosen == 0;
  TPicture pic = ParsePicture(section(chosen));
  TDecimal rounded = d;
  // Rounds exactly as ApplyPicture will, so a nonzero value that vanishes is detected here.
  if (pic.Scientific) RoundDigits(rounded, std::max(pic.IntPlaces, 1) + pic.MaxDec);
  else RoundToDecimals(rounded, pic.MaxDec);
  if (!d.IsZero() && rounded.IsZero()) {
    // A value that rounds to zero is written as zero: no minus sign, the zero section if any.
    chosen = section(2).empty() ? 0 : 2;
    // For example, -0.004 with "0.00;(0.00);'zero'" first picks the negative section, rounds to
    // zero there, and is written through the third section as "zero".
    writeSign = false;
    pic = ParsePicture(section(chosen));
    // The value itself becomes zero, so the chosen picture pads a true zero.
    d = TDecimal{};
  }
  return ApplyPicture(section(chosen), pic, d, writeSign, Settings);
}

String FloatToStr(double Value) { return FloatToStr(Value, FormatSettings); }

String FloatToStr(double Value, const TFormatSettings& Settings) {
  return FloatToStrF(Value, ffGeneral, 15, 0, Settings);
}

String FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits) {
  return FloatToStrF(Value, Format, Precision, Digits, FormatSettings);
}

String FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits,
                   const TFormatSettings& Settings) {
  if (!std::isfinite(Value)) return NonFinite(Value);
  // Out-of-range precision and digit counts are clamped rather than rejected.
  Precision = std::clamp(Precision, 1, 15);
  Digits = std::clamp(Digits, 0, 18);
  TDecimal d = ToDecimal(Value);
  String body;
  switch (Format) {
    case ffExponent:
      body = ExponentText(d, Precision, std::min(Digits, 4), Settings);
      break;
    case ffFixed: case ffNumber: case ffCurrency:
      // Fixed forms first round to Precision significant digits. If the integer part alone still
      // needs more, they fall back to general form: 1234567.0 with Precision 5 gives 1.2346E6.
      RoundDigits(d, Precision);
      if (d.Exp > Precision) {
        body = GeneralText(d, Precision, Settings);
        break;
      }
      // Decimals are rounded on the already rounded digits. ffNumber and ffCurrency group
      // thousands; ffFixed does not.
      RoundToDecimals(d, Digits);
      body = FixedText(d, Digits, Format != ffFixed, Settings);
      // Currency layouts place their own sign, so this returns before the plain minus is added.
      if (Format == ffCurrency) return CurrencyText(body, d.Negative && !d.IsZero(), Settings);
      break;
    default:
      body = GeneralText(d, Precision, Settings);
      // GeneralText rounded its own copy. Rounding d the same way makes the sign test below see
      // the printed digits.
      RoundDigits(d, Precision);
      break;
  }
  // A minus is written only for nonzero digits, so -0.0 and values rounded to zero print unsigned.
  if (d.Negative && !d.IsZero()) body.insert(body.begin(), u'-');
  return body;
}

// Currency ----------------------------------------------------------------------------------

String CurrToStr(int64_t Value4) { return CurrToStrF(Value4, ffGeneral, 0); }

String CurrToStrF(int64_t Value4, TFloatFormat Format, int Digits) {
  return CurrToStrF(Value4, Format, Digits, FormatSettings);
}

String CurrToStrF(int64_t Value4, TFloatFormat Format, int Digits, const TFormatSettings& Settings) {
  // Value4 is the amount times 10,000.
  Digits = std::clamp(Digits, 0, 18);
  TDecimal d = CurrToDecimal(Value4);
  String body;
  switch (Format) {
    case ffExponent:
      // Exponent form goes through a double, using 15 significant digits.
      return FloatToStrF(CurrToDouble(Value4), ffExponent, 15, Digits, Settings);
    case ffFixed: case ffNumber: case ffCurrency:
      RoundToDecimals(d, Digits);
      body = FixedText(d, Digits, Format != ffFixed, Settings);
      if (Format == ffCurrency) return CurrencyText(body, d.Negative && !d.IsZero(), Settings);
      break;
    default: {
      // General form prints every stored digit, so at most four decimals and no trailing zeros:
      // 12345 gives "1.2345" and 10000 gives "1".
      std::string ip = IntegerDigits(d);
      AppendAscii(body, ip.empty() ? "0" : ip);
      const int decimals = static_cast<int>(d.Digits.size()) - d.Exp;
      if (decimals > 0) {
        body.push_back(Settings.DecimalSeparator);
        AppendAscii(body, FractionDigits(d, decimals));
      }
      break;
    }
  }
  if (d.Negative && !d.IsZero()) body.insert(body.begin(), u'-');
  return body;
}

int64_t DoubleToCurr(double Value) {
  // The test is a negation, so NaN fails every comparison and also throws. For example, 1.23456
  // scales to about 12345.6 and gives 12346.
  const double scaled = std::nearbyint(Value * 10000.0);  // ties to even in the default mode
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0))
    throw EConvertError(ToUtf8(FloatToStr(Value)) + " is not a valid currency value");
  return static_cast<int64_t>(scaled);
}

// Dates --------------------------------------------------------------------------------------

namespace {

// Days from 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Shifts the year to begin in March, making leap day the last day of its year. Years are then
  // grouped into 400-year eras of 146097 days, floored for negative years. The final offset makes
  // 1970-01-01 day 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: 1 March is day 0 and 1 February is day 337.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  // Reverses the steps: era, then day and year within the era, then the March-based month, mapped
  // back to January-based months. January and February count toward the following year.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

constexpr int64_t kUnixEpochDay = 25569;  // 1970-01-01 in days since 1899-12-30

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

const char16_t* const kDayNamesShort[] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};

}  // namespace

// Only years 1 to 9999 and real calendar days pass. EncodeDate(1970,1,1) returns 25569, and
// 1900-02-29 throws because 1900 is not a leap year.
double EncodeDate(int Year, int Month, int Day) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 ||
      Day > days[Month - 1] + (Month == 2 && IsLeap(Year) ? 1 : 0))
    throw EConvertError("Invalid argument to date encode");
  return static_cast<double>(DaysFromCivil(Year, Month, Day) + kUnixEpochDay);
}

double EncodeTime(int Hour, int Min, int Sec, int MSec) {
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
    throw EConvertError("Invalid argument to time encode");
  // The time is the fraction of a day: 18:00 gives 0.75.
  return (((Hour * 60.0 + Min) * 60.0 + Sec) * 1000.0 + MSec) / 86400000.0;
}

void DecodeDate(double DateTime, int& Year, int& Month, int& Day) {
  // trunc drops the time before the day count is converted back to a civil date.
  CivilFromDays(static_cast<int64_t>(std::trunc(DateTime)) - kUnixEpochDay, Year, Month, Day);
}

void DecodeTime(double DateTime, int& Hour, int& Min, int& Sec, int& MSec) {
  // fabs makes the time of a negative serial come from the size of its fraction.
  const double frac = std::fabs(DateTime - std::trunc(DateTime));
  int64_t ms = std::llround(frac * 86400000.0);
  if (ms >= 86400000) ms = 86399999;  // never roll over into the next day's date
  Hour = static_cast<int>(ms / 3600000);
  Min = static_cast<int>(ms / 60000 % 60);
  Sec = static_cast<int>(ms / 1000 % 60);
  MSec = static_cast<int>(ms % 1000);
}

String FormatDateTime(const String& Format, double DateTime) {
  return FormatDateTime(Format, DateTime, FormatSettings);
}

String FormatDateTime(const String& Format, double DateTime, const TFormatSettings& fs) {
  int y, mo, d, h, mi, s, ms;
  DecodeDate(DateTime, y, mo, d);
  DecodeTime(DateTime, h, mi, s, ms);
  const String upper = UpperCase(Format);
  // The 12-hour clock applies to every hour token once AM/PM or A/P appears anywhere in the
  // format.
  const bool twelve = upper.find(u"AM/PM") != String::npos || upper.find(u"A/P") != String::npos;
  auto num = [](int v, int width) {
    std::string t = std::to_string(v);
    while (static_cast<int>(t.size()) < width) t.insert(t.begin(), '0');
    return String(t.begin(), t.end());
  };
  String out;
  bool afterHour = false;
  const size_t n = Format.size();
  for (size_t i = 0; i < n;) {
    const char16_t c = Format[i];
    const char16_t lc = (c >= u'A' && c <= u'Z') ? c + 32 : c;
    size_t run = 1;
    // run counts repeats of the letter ignoring case, so "yyyy" and "YYyy" are one 4-long token.
    while (i + run < n && (Format[i + run] == c || Format[i + run] == (lc == c ? c - 32 : lc)))
      ++run;
    if (c == u'\'' || c == u'"') {
      const size_t close = Format.find(c, i + 1);
      const size_t end = close == String::npos ? n : close;
      out.append(Format, i + 1, end - i - 1);
      // Quoted text is copied without its quotes; an unclosed quote takes the rest of the format.
      i = end + 1;
      continue;
    }
    // Matched case-insensitively through upper, but the output is always uppercase.
    if (lc == u'a' && (upper.compare(i, 5, u"AM/PM") == 0 || upper.compare(i, 3, u"A/P") == 0)) {
      const bool full = upper.compare(i, 5, u"AM/PM") == 0;
      if (full) out += h < 12 ? u"AM" : u"PM";
      else out += h < 12 ? u"A" : u"P";
      i += full ? 5 : 3;
      continue;
    }
    bool hourToken = false;
    switch (lc) {
      case u'y': out += run <= 2 ? num(y % 100, 2) : num(y, 4); break;
      case u'm':
        // An 'm' run just after an hour token, across ':' or spaces, means minutes: "hh:mm" gives
        // minutes, while "yyyy/mm" gives the month. Three or more m write the month number
        // followed by 月.
        if (afterHour) out += num(mi, run >= 2 ? 2 : 1);
        else if (run <= 2) out += num(mo, run);
        else out += num(mo, 1) + u"月";
        break;
      case u'd':
        // "ddd" and "dddd" take the name from the table. Day 0, 1970-01-01, a Thursday, maps to
        // index 4, and adding 11 keeps a negative remainder for earlier days non-negative. "ddddd"
        // writes the short date format and longer runs the long one.
        if (run <= 2) out += num(d, run);
        else if (run == 3) out += kDayNamesShort[(DaysFromCivil(y, mo, d) % 7 + 11) % 7];
        else if (run == 4) out += String(kDayNamesShort[(DaysFromCivil(y, mo, d) % 7 + 11) % 7]) + u"曜日";
        else out += FormatDateTime(run == 5 ? fs.ShortDateFormat : fs.LongDateFormat, DateTime, fs);
        break;
      case u'h': {
        int hh = h;
        // Hours 0 and 12 both show as 12 on the 12-hour clock.
        if (twelve) hh = h % 12 == 0 ? 12 : h % 12;
        out += num(hh, run >= 2 ? 2 : 1);
        hourToken = true;
        break;
      }
      case u'n': out += num(mi, run >= 2 ? 2 : 1); break;
      case u's': out += num(s, run >= 2 ? 2 : 1); break;
      // A run of three or more z writes milliseconds as three digits.
      case u'z': out += num(ms, run >= 3 ? 3 : 1); break;
      case u't': out += FormatDateTime(run >= 2 ? fs.LongTimeFormat : fs.ShortTimeFormat, DateTime, fs); break;
      case u'c':
        out += FormatDateTime(fs.ShortDateFormat, DateTime, fs);
        // The long time is added only when the time is not midnight exactly.
        if (h || mi || s || ms) out += u" " + FormatDateTime(fs.LongTimeFormat, DateTime, fs);
        break;
      case u'/': for (size_t k = 0; k < run; ++k) out.push_back(fs.DateSeparator); break;
      case u':': for (size_t k = 0; k < run; ++k) out.push_back(fs.TimeSeparator); break;
      // Any other character is copied as is, the whole run at once.
      default: out.append(Format, i, run); break;
    }
    // The minutes reading of 'm' survives only across ':' and spaces after an hour token.
    if (hourToken) afterHour = true;
    else if (lc != u':' && lc != u' ') afterHour = false;
    i += run;
  }
  return out;
}

String DateToStr(double DateTime) { return FormatDateTime(FormatSettings.ShortDateFormat, DateTime); }
String TimeToStr(double DateTime) { return FormatDateTime(FormatSettings.LongTimeFormat, DateTime); }

// Format -------------------------------------------------------------------------------------

String Format(const String& Fmt, const std::vector<TVarRec>& Args) {
  return Format(Fmt, Args, FormatSettings);
}

String Format(const String& Fmt, const std::vector<TVarRec>& Args, const TFormatSettings& fs) {
  String out;
  size_t argIndex = 0;
  const size_t n = Fmt.size();
  for (size_t i = 0; i < n; ++i) {
    if (Fmt[i] != u'%') {
      out.push_back(Fmt[i]);
      continue;
    }
    const size_t start = i++;
    // The error quotes the specifier from '%' up to the point where parsing stopped.
    auto fail = [&](size_t end) -> EConvertError {
      return EConvertError("Format '" + ToUtf8(StringView(Fmt).substr(start, end - start)) +
                           "' invalid or incompatible with argument");
    };
    // "%%" writes one percent sign and consumes no argument.
    if (i < n && Fmt[i] == u'%') {
      out.push_back(u'%');
      continue;
    }
    auto readNumber = [&](int& v) -> bool {
      // '*' takes the number from the next argument, which must be an integer. Literal digits are
      // capped at 100000 so the value cannot overflow.
      if (i < n && Fmt[i] == u'*') {
        ++i;
        if (argIndex >= Args.size()) throw fail(std::min(i, n));
        const int64_t* a = std::get_if<int64_t>(&Args[argIndex++].Value);
        if (!a) throw fail(std::min(i, n));
        v = static_cast<int>(*a);
        return true;
      }
      bool any = false;
      v = 0;
      while (i < n && Fmt[i] >= u'0' && Fmt[i] <= u'9') {
        v = std::min(v * 10 + (Fmt[i] - u'0'), 100000);
        ++i;
        any = true;
      }
      return any;
    };
    // Optional "index:"; digits without a colon are the width.
    {
      size_t j = i;
      while (j < n && Fmt[j] >= u'0' && Fmt[j] <= u'9') ++j;
      // Digits count as an index only when ':' follows them. "%1:s" uses argument 1, and later
      // specifiers continue from argument 2; "%10s" is a width.
      if (j > i && j < n && Fmt[j] == u':') {
        int idx = 0;
        readNumber(idx);
        argIndex = static_cast<size_t>(idx);
        ++i;
      }
    }
    bool left = false;
    if (i < n && Fmt[i] == u'-') {
      left = true;
      ++i;
    }
    int width = 0, prec = -1;
    readNumber(width);
    // A negative width, possible only through '*', means left-justify.
    if (width < 0) {
      left = true;
      width = -width;
    }
    if (i < n && Fmt[i] == u'.') {
      ++i;
      // A '.' without digits means precision 0.
      if (!readNumber(prec)) prec = 0;
    }
    if (i >= n) throw fail(n);
    // Type letters are case-insensitive.
    const char16_t type = Fmt[i] >= u'A' && Fmt[i] <= u'Z' ? Fmt[i] + 32 : Fmt[i];
    const size_t end = i + 1;
    if (argIndex >= Args.size()) throw fail(end);
    const auto& arg = Args[argIndex++].Value;
    const int64_t* iv = std::get_if<int64_t>(&arg);
    const double* dv = std::get_if<double>(&arg);
    const String* sv = std::get_if<String>(&arg);
    String text;
    switch (type) {
      case u'd': case u'u': case u'x': {
        if (!iv) throw fail(end);
        int64_t v = *iv;
        std::string digits;
        bool neg = false;
        if (type == u'd') {
          neg = v < 0;
          // Negating through unsigned avoids overflow on the most negative value; the minus is
          // written separately.
          digits = std::to_string(neg ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
        } else {
          // Values that fit 32 bits print as the 32-bit unsigned pattern, as the platform's
          // Integer arguments do.
          const uint64_t u = (v >= INT32_MIN && v <= INT32_MAX) ? static_cast<uint32_t>(v)
                                                                 : static_cast<uint64_t>(v);
          // For example, -1 with %x prints FFFFFFFF; only values outside the 32-bit range print
          // all 64 bits.
          char buf[32];
          std::snprintf(buf, sizeof buf, type == u'x' ? "%llX" : "%llu",
                        static_cast<unsigned long long>(u));
          digits = buf;
        }
        while (prec > 0 && static_cast<int>(digits.size()) < prec) digits.insert(digits.begin(), '0');
        // For integers, precision zero-pads the digits after the sign: "%.4d" of -5 gives -0005.
        if (neg) text.push_back(u'-');
        AppendAscii(text, digits);
        break;
      }
      case u'e': case u'f': case u'g': case u'n': case u'm': {
        if (!dv) throw fail(end);
        switch (type) {
          // Precision means significant digits for e and g, defaulting to 15 with three exponent
          // digits. For f and n it means decimals, defaulting to 2; m defaults to
          // CurrencyDecimals.
          case u'e': text = FloatToStrF(*dv, ffExponent, prec < 0 ? 15 : prec, 3, fs); break;
          case u'f': text = FloatToStrF(*dv, ffFixed, 15, prec < 0 ? 2 : prec, fs); break;
          case u'g': text = FloatToStrF(*dv, ffGeneral, prec < 0 ? 15 : prec, 3, fs); break;
          case u'n': text = FloatToStrF(*dv, ffNumber, 15, prec < 0 ? 2 : prec, fs); break;
          default: text = FloatToStrF(*dv, ffCurrency, 15, prec < 0 ? fs.CurrencyDecimals : prec, fs); break;
        }
        break;
      }
      case u's':
        if (!sv) throw fail(end);
        // For strings, precision truncates to that many code units.
        text = prec >= 0 && static_cast<size_t>(prec) < sv->size() ? sv->substr(0, prec) : *sv;
        break;
      default:
        throw fail(end);
    }
    // Width pads with spaces on the chosen side and never truncates.
    if (static_cast<int>(text.size()) < width) {
      const String pad(width - text.size(), u' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
    // Setting i to end minus one lets the loop's increment resume just after the type letter.
    i = end - 1;
  }
  return out;
}
