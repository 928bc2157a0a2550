// Number, currency and date formatting on String (UTF-16) with the locale's format settings,
// and the printf-like Format. Report code formats every number it prints through these, so
// they follow the platform's rules exactly: pictures like "#,##0.00;(#,##0.00);'-'", halves
// rounded away from zero, the fixed-point currency type with four decimals.
#pragma once
#include <cstdint>
#include <variant>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Types.h"

// The locale's number, currency and date conventions. The defaults are the Japanese locale's.
struct TFormatSettings {
  // U+00A5, the half-width yen sign: it is what the desktop platform's Japanese locale
  // reports, it keeps a currency text one column per character like the digits around it
  // (a field's display width counts characters), and it survives a round trip through
  // Shift_JIS. The full-width U+FFE5 would make money columns wider than their width.
  String CurrencyString = u"\u00A5";
  // 0 "¥1", 1 "1¥", 2 "¥ 1", 3 "1 ¥".
  Byte CurrencyFormat = 0;
  // 0 "(¥1)", 1 "-¥1", 2 "¥-1", 3 "¥1-", 4 "(1¥)", 5 "-1¥", 6 "1-¥", 7 "1¥-", 8 "-1 ¥",
  // 9 "-¥ 1", 10 "1 ¥-", 11 "¥ 1-", 12 "¥ -1", 13 "1- ¥", 14 "(¥ 1)", 15 "(1 ¥)".
  Byte NegCurrFormat = 1;
  Byte CurrencyDecimals = 0;
  char16_t ThousandSeparator = u',';
  char16_t DecimalSeparator = u'.';
  char16_t DateSeparator = u'/';
  char16_t TimeSeparator = u':';
  String ShortDateFormat = u"yyyy/mm/dd";
  String LongDateFormat = u"yyyy'年'm'月'd'日'";
  String ShortTimeFormat = u"h:nn";
  String LongTimeFormat = u"h:nn:ss";
};

// The process's settings; every function without a settings argument uses them.
extern TFormatSettings FormatSettings;

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Formats Value with a picture: 0 digit, # optional digit, . decimal point, , thousands
// separators (anywhere before the decimal point), E+ E- e+ e- exponent with its 0s as
// minimum digits, '...' and "..." literals, other characters as themselves; up to three
// sections separated by ; for positive, negative (written without its sign) and zero values.
// The value is taken to 15 significant digits and then rounded half away from zero, so
// FormatFloat("0.00", 2.675) is "2.68" as a reader of the decimal value expects. An empty
// picture gives the general form; values from 1E18 up are written in the general form.
String FormatFloat(const String& Format, double Value);
String FormatFloat(const String& Format, double Value, const TFormatSettings& Settings);

// The shortest decimal form with at most Precision significant digits (15 for FloatToStr);
// exponent form ("1E20", "1.5E-5") when the decimal exponent is below -4 or at least
// Precision.
String FloatToStr(double Value);
String FloatToStr(double Value, const TFormatSettings& Settings);
String FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits);
String FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits,
                   const TFormatSettings& Settings);

// Formats a currency value given as fixed point ×10000 (1234.5 is 12345000): ffGeneral the
// shortest plain decimal (at most four decimals, no thousands separators), ffFixed with Digits
// decimals, ffNumber with thousands separators, ffCurrency in the locale's currency form with
// Digits decimals, ffExponent in exponent form. Rounding is half away from zero; a value that
// rounds to zero carries no minus sign.
String CurrToStrF(int64_t Value4, TFloatFormat Format, int Digits);
String CurrToStrF(int64_t Value4, TFloatFormat Format, int Digits,
                  const TFormatSettings& Settings);
String CurrToStr(int64_t Value4);

// The fixed-point currency value of a Double: ×10000 rounded to the nearest integer, ties to
// even. EConvertError for a value outside ±922337203685477.5807 (and for NaN).
int64_t DoubleToCurr(double Value);
constexpr double CurrToDouble(int64_t Value4) { return static_cast<double>(Value4) / 10000.0; }

// Dates and times as the platform counts them: days since 1899-12-30, the fraction is the
// time of day.
double EncodeDate(int Year, int Month, int Day);  // EConvertError for an invalid date
double EncodeTime(int Hour, int Min, int Sec, int MSec);
void DecodeDate(double DateTime, int& Year, int& Month, int& Day);
void DecodeTime(double DateTime, int& Hour, int& Min, int& Sec, int& MSec);
// yyyy yy m mm d dd h hh n nn s ss z zzz (m right after h or hh means minutes), am/pm,
// / and : as the locale's separators, '...' and "..." literals; c the short date followed by
// the long time unless the time is 0.
String FormatDateTime(const String& Format, double DateTime);
String FormatDateTime(const String& Format, double DateTime, const TFormatSettings& Settings);
String DateToStr(double DateTime);  // ShortDateFormat
String TimeToStr(double DateTime);  // LongTimeFormat

// One argument of Format: an integer, a floating-point number or a text.
struct TVarRec {
  std::variant<int64_t, double, String> Value;
  TVarRec(int v) : Value(static_cast<int64_t>(v)) {}
  TVarRec(unsigned v) : Value(static_cast<int64_t>(v)) {}
  TVarRec(long v) : Value(static_cast<int64_t>(v)) {}
  TVarRec(long long v) : Value(static_cast<int64_t>(v)) {}
  TVarRec(double v) : Value(v) {}
  TVarRec(const String& v) : Value(v) {}
  TVarRec(StringView v) : Value(String(v)) {}
  TVarRec(const char16_t* v) : Value(String(v)) {}
};

// printf-like formatting: %[index:][-][width][.precision]type with type d (integer; the
// precision is the minimum number of digits), u, x (hexadecimal, upper case), s (text; the
// precision is the maximum length), f (fixed, precision 2 by default), e, g (general,
// precision 15 by default), n (with thousands separators), m (money), and %% for a percent
// sign; * takes a width or precision from the arguments. A placeholder whose argument is
// missing or of the wrong kind (a %d given a text, a %f given an integer) raises
// EConvertError "Format '%d' invalid or incompatible with argument" naming the placeholder.
String Format(const String& Fmt, const std::vector<TVarRec>& Args);
String Format(const String& Fmt, const std::vector<TVarRec>& Args,
              const TFormatSettings& Settings);
