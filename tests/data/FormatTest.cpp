// Number, currency and date formatting in the Japanese locale, and Format's placeholders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/core/SysUtils.h"

using namespace vx;

namespace {

// Turns a case description into a test name gtest accepts: letters and digits kept, the rest
// as underscores.
std::string NameOf(const std::string& what) {
  std::string out;
  // The cast to unsigned char keeps std::isalnum defined for the bytes of UTF-8 text, which are
  // negative as plain char; each byte of a Japanese character becomes its own underscore. Two
  // descriptions that differ only in punctuation would map to the same name, and gtest refuses
  // duplicate parameter names, so every What in one suite must stay distinct after this mapping.
  for (char c : what) out.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return out;
}

// FormatFloat ----------------------------------------------------------------------------

struct FloatCase {
  // Becomes the test's name through NameOf, so it must be unique within the suite.
  const char* What;
  // The picture string handed to FormatFloat; ';' splits it into positive, negative and zero
  // sections.
  const char16_t* Picture;
  double Value;
  const char16_t* Expected;
};

// Each FloatCase in the list below runs as a separate test named after its What.
class FormatFloatPicture : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FormatFloatPicture, GivesTheExpectedText) {
  const FloatCase& c = GetParam();
  // Both sides are compared as UTF-8 so that a failure prints readable text instead of char16_t
  // code units.
  EXPECT_EQ(ToUtf8(FormatFloat(c.Picture, c.Value)), ToUtf8(c.Expected))
      << "FormatFloat(\"" << ToUtf8(c.Picture) << "\", " << c.Value << ")";
}

// Rounding is half away from zero: -0.005 gives -0.01 and 2.5 gives 3. 2.675 is stored slightly
// below 2.675 yet gives 2.68, so the rounding works on the decimal digits rather than the binary
// value. The section is chosen after rounding: -0.4 under "0" rounds to 0 and takes the zero
// section "-". An empty negative section falls back to the first section with a minus. 1e20 is too
// large for the picture and takes the general form "1E20".
INSTANTIATE_TEST_SUITE_P(
    Pictures, FormatFloatPicture,
    ::testing::Values(
        FloatCase{"optional digits round to one decimal", u"##0.0", 12.34, u"12.3"},
        FloatCase{"thousands separators", u"#,##0", 1234567, u"1,234,567"},
        FloatCase{"thousands with decimals", u"#,##0.00", 1234.5, u"1,234.50"},
        FloatCase{"negative half rounds away from zero", u"0.00", -0.005, u"-0.01"},
        FloatCase{"positive half rounds away from zero", u"0", 2.5, u"3"},
        FloatCase{"decimal half of a binary inexact value rounds up", u"0.00", 2.675, u"2.68"},
        FloatCase{"negative rounding to zero loses its sign", u"0.00", -0.001, u"0.00"},
        FloatCase{"leading zeros from the first 0", u"00000", 42, u"00042"},
        FloatCase{"all optional digits for zero give nothing", u"#", 0, u""},
        FloatCase{"optional decimals drop trailing zeros", u"0.##", 2.5, u"2.5"},
        FloatCase{"no decimal point when no decimals remain", u"0.##", 2, u"2"},
        FloatCase{"more integer digits than placeholders", u"0", 123456, u"123456"},
        FloatCase{"literal text in quotes", u"'約'#,##0\"円\"", 1500, u"約1,500円"},
        FloatCase{"literal digits in quotes are not placeholders", u"'0#'0", 7, u"0#7"},
        FloatCase{"postal code picture keeps the hyphen", u"000-0000", 1234567, u"123-4567"},
        FloatCase{"negative section has no minus", u"#,##0;(#,##0)", -1234, u"(1,234)"},
        FloatCase{"zero section", u"#,##0;(#,##0);'ゼロ'", 0, u"ゼロ"},
        FloatCase{"empty negative section uses the first with a minus", u"0.0;;zero", -1.25,
                  u"-1.3"},
        FloatCase{"value rounding to zero takes the zero section", u"0;(0);'-'", -0.4, u"-"},
        FloatCase{"exponent with sign", u"0.00E+00", 12345, u"1.23E+04"},
        FloatCase{"negative exponent", u"0.0E-0", 0.00012, u"1.2E-4"},
        FloatCase{"exponent minus form omits the plus", u"0.0E-00", 1500, u"1.5E03"},
        FloatCase{"percent sign is a literal", u"0.0%", 12.5, u"12.5%"},
        FloatCase{"empty picture gives the general form", u"", 0.1, u"0.1"},
        FloatCase{"huge values fall back to the general form", u"#,##0", 1e20, u"1E20"},
        FloatCase{"leading decimal point", u".00", 0.5, u".50"}),
    [](const auto& info) { return NameOf(info.param.What); });

// FloatToStr -------------------------------------------------------------------------------

struct GeneralCase {
  // Becomes the test name through NameOf.
  const char* What;
  double Value;
  const char16_t* Expected;
};

class FloatToStrGeneral : public ::testing::TestWithParam<GeneralCase> {};

TEST_P(FloatToStrGeneral, IsTheShortestForm) {
  // GetParam is read twice, once for the value and once for the expected text.
  EXPECT_EQ(ToUtf8(FloatToStr(GetParam().Value)), ToUtf8(GetParam().Expected))
      << "FloatToStr(" << GetParam().Value << ")";
}

// The general form keeps 15 significant digits. 0.1 + 0.2 is 0.30000000000000004 in binary and
// shows as 0.3, and 1234567890123456 has 16 digits, so it takes an exponent with a mantissa
// rounded to 15 digits: 1.23456789012346E15. Values from 0.0001 upward keep the plain form, while
// 0.00001 already takes "1E-5".
INSTANTIATE_TEST_SUITE_P(
    Values, FloatToStrGeneral,
    ::testing::Values(GeneralCase{"integer", 1234, u"1234"},
                      GeneralCase{"tenth", 0.1, u"0.1"},
                      GeneralCase{"binary noise beyond 15 digits", 0.1 + 0.2, u"0.3"},
                      GeneralCase{"negative", -2.5, u"-2.5"},
                      GeneralCase{"small keeps plain form", 0.0001, u"0.0001"},
                      GeneralCase{"smaller takes exponent", 0.00001, u"1E-5"},
                      GeneralCase{"fifteen digits plain", 123456789012345.0, u"123456789012345"},
                      GeneralCase{"sixteen digits take exponent", 1234567890123456.0,
                                  u"1.23456789012346E15"},
                      GeneralCase{"zero", 0.0, u"0"}),
    [](const auto& info) { return NameOf(info.param.What); });

// CurrToStrF ---------------------------------------------------------------------------------

struct CurrCase {
  const char* What;
  // The amount times 10000, as the failure message prints it: 12340000 is 1234 and 25000 is 2.5.
  int64_t Value4;
  TFloatFormat Format;
  // Decimals to show; it is passed explicitly, so the locale's CurrencyDecimals of 0 does not
  // apply here.
  int Digits;
  const char16_t* Expected;
};

class CurrToStrFFormat : public ::testing::TestWithParam<CurrCase> {};

TEST_P(CurrToStrFFormat, GivesTheLocaleForm) {
  const CurrCase& c = GetParam();
  EXPECT_EQ(ToUtf8(CurrToStrF(c.Value4, c.Format, c.Digits)), ToUtf8(c.Expected))
      << "CurrToStrF(" << c.Value4 << " / 10000, format " << c.Format << ", " << c.Digits << ")";
}

// CurrToStrF rounds half away from zero: 25000 (2.5) gives ¥3 and -25000 gives -¥3. -4000 (-0.4)
// rounds to 0 and drops its minus. ffGeneral shows up to the four stored decimals without
// separators or trailing zeros: 12345000 gives 1234.5. INT64_MAX is 922337203685477.5807 exactly,
// and INT64_MIN (-922337203685477.5808) at 0 digits rounds away from zero to -922,337,203,685,478
// without overflowing.
INSTANTIATE_TEST_SUITE_P(
    Japanese, CurrToStrFFormat,
    ::testing::Values(
        CurrCase{"currency with yen sign before", 12340000, ffCurrency, 0, u"¥1,234"},
        CurrCase{"negative currency minus before the sign", -12340000, ffCurrency, 0, u"-¥1,234"},
        CurrCase{"currency rounds half away from zero", 25000, ffCurrency, 0, u"¥3"},
        CurrCase{"negative currency rounds half away from zero", -25000, ffCurrency, 0, u"-¥3"},
        CurrCase{"currency rounding to zero has no minus", -4000, ffCurrency, 0, u"¥0"},
        CurrCase{"currency with two decimals", 12345678, ffCurrency, 2, u"¥1,234.57"},
        CurrCase{"general drops trailing zeros", 12345000, ffGeneral, 0, u"1234.5"},
        CurrCase{"general keeps four decimals", 12345678, ffGeneral, 0, u"1234.5678"},
        CurrCase{"general has no thousands separators", 12345670000, ffGeneral, 0, u"1234567"},
        CurrCase{"general negative", -5000, ffGeneral, 0, u"-0.5"},
        CurrCase{"general zero", 0, ffGeneral, 0, u"0"},
        CurrCase{"fixed pads decimals", 15000, ffFixed, 2, u"1.50"},
        CurrCase{"number has separators", 123456780000, ffNumber, 1, u"12,345,678.0"},
        CurrCase{"largest value", INT64_MAX, ffGeneral, 0, u"922337203685477.5807"},
        CurrCase{"smallest value", INT64_MIN, ffNumber, 0, u"-922,337,203,685,478"}),
    [](const auto& info) { return NameOf(info.param.What); });

TEST(FormatSettingsJapanese, CarryTheLocaleValues) {
  // The global FormatSettings is checked against the Japanese locale. With CurrencyFormat 0 and
  // NegCurrFormat 1 the cases above read ¥1,234 and -¥1,234.
  const TFormatSettings& fs = FormatSettings;
  EXPECT_EQ(fs.CurrencyString, u"\u00A5");
  EXPECT_EQ(fs.CurrencyFormat, 0);
  EXPECT_EQ(fs.NegCurrFormat, 1);
  EXPECT_EQ(fs.CurrencyDecimals, 0);
  EXPECT_EQ(fs.ThousandSeparator, u',');
  EXPECT_EQ(fs.DecimalSeparator, u'.');
  EXPECT_EQ(fs.ShortDateFormat, u"yyyy/mm/dd");
  EXPECT_EQ(fs.LongTimeFormat, u"h:nn:ss");
}

TEST(FormatSettingsJapanese, OtherNegativeCurrencyFormatsAreHonoured) {
  // The first check changes only NegCurrFormat and still expects ¥, so a default-constructed
  // TFormatSettings must already carry the yen sign. Format 0 puts a negative amount in
  // parentheses; format 8 gives minus, amount, a space, then the sign.
  TFormatSettings fs;
  fs.NegCurrFormat = 0;
  EXPECT_EQ(ToUtf8(CurrToStrF(-12340000, ffCurrency, 0, fs)), "(¥1,234)");
  fs.NegCurrFormat = 8;
  fs.CurrencyString = u"円";
  EXPECT_EQ(ToUtf8(CurrToStrF(-12340000, ffCurrency, 0, fs)), "-1,234 円");
}

// DoubleToCurr -------------------------------------------------------------------------------

TEST(DoubleToCurr, RoundsTiesToEven) {
  // DoubleToCurr scales by 10000 and rounds ties to even, unlike CurrToStrF's half away from zero.
  // 1234.5 becomes 12345000 exactly.
  EXPECT_EQ(DoubleToCurr(1234.5), 12345000);
  // 1/32 and 3/32 are exact in binary and fall exactly halfway at the fourth decimal.
  EXPECT_EQ(DoubleToCurr(0.03125), 312) << "312.5 goes to the even 312";
  EXPECT_EQ(DoubleToCurr(0.09375), 938) << "937.5 goes to the even 938";
  // Ties to even hold for negatives as well: -312.5 goes to -312, not -313.
  EXPECT_EQ(DoubleToCurr(-0.03125), -312);
  // 0.12344 is 1234.4 after scaling and rounds down to 1234.
  EXPECT_EQ(DoubleToCurr(0.12344), 1234);
}

TEST(DoubleToCurr, RefusesValuesOutsideTheCurrencyRange) {
  // 9e14 times 10000 is 9e18, which still fits in int64_t, whose limit is about 9.22e18.
  EXPECT_EQ(DoubleToCurr(900000000000000.0), 9000000000000000000LL);
  // 922337203685478 lies just above INT64_MAX / 10000 (922337203685477.5807), so the conversion is
  // refused rather than wrapped.
  EXPECT_THROW(DoubleToCurr(922337203685478.0), EConvertError);
  EXPECT_THROW(DoubleToCurr(-1e15), EConvertError);
  // NaN and infinity are refused with the same EConvertError as out-of-range values.
  EXPECT_THROW(DoubleToCurr(std::nan("")), EConvertError);
  EXPECT_THROW(DoubleToCurr(INFINITY), EConvertError);
}

// Dates -------------------------------------------------------------------------------------

TEST(DateTimeFormat, JapaneseShortDateAndLongTime) {
  // A date is a whole day count and the time of day is its fraction, so the sum holds both.
  const double dt = EncodeDate(2024, 3, 9) + EncodeTime(7, 5, 3, 0);
  EXPECT_EQ(ToUtf8(DateToStr(dt)), "2024/03/09");
  // LongTimeFormat h:nn:ss leaves the hour unpadded (7) and pads minutes and seconds (05, 03).
  EXPECT_EQ(ToUtf8(TimeToStr(dt)), "7:05:03");
  EXPECT_EQ(ToUtf8(FormatDateTime(u"c", dt)), "2024/03/09 7:05:03");
  EXPECT_EQ(ToUtf8(FormatDateTime(u"c", EncodeDate(2024, 3, 9))), "2024/03/09")
      << "a date without a time of day shows no time";
  // yy gives two digits, m and d are unpadded, 'h' in quotes is literal text, and ddd gives the
  // short Japanese day name; 2024-03-09 is a Saturday.
  EXPECT_EQ(ToUtf8(FormatDateTime(u"yy-m-d h:m 'h' ddd", dt)), "24-3-9 7:5 h 土")
      << "m after h is the minute";
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  // Day 0 is 1899-12-30. Counting 2 days to the end of 1899, 31 for January and 28 for February
  // gives 61, so 1900 is treated as a common year here.
  EXPECT_EQ(EncodeDate(1900, 3, 1), 61.0);
  // 2023 is not a leap year, so February 29 is refused instead of rolling over to March 1.
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
}

// Format -------------------------------------------------------------------------------------

struct FormatCase {
  const char* What;
  const char16_t* Fmt;
  // Each TVarRec carries an argument together with its type, which is what lets Format detect a
  // mismatch.
  std::vector<TVarRec> Args;
  const char16_t* Expected;
};

class FormatPlaceholder : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatPlaceholder, GivesTheExpectedText) {
  const FormatCase& c = GetParam();
  // Format receives the whole argument vector; placeholders consume the arguments in order unless
  // an index such as %0: picks one.
  EXPECT_EQ(ToUtf8(Format(c.Fmt, c.Args)), ToUtf8(c.Expected)) << "Format(\"" << ToUtf8(c.Fmt) << "\")";
}

// %.4d pads to four digits after the minus (-0042). %.1f rounds 0.25, exact in binary, half away
// to 0.3. %x shows -1 as its 32-bit two's complement. %.2s cuts "日本語" to two characters. %*d takes
// the width 4 from the first argument and the value 7 from the second. %n adds separators and two
// decimals, and %m uses the locale currency form with 0 decimals.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, FormatPlaceholder,
    ::testing::Values(
        FormatCase{"group caption", u"%s計", {String(u"ABC")}, u"ABC計"},
        FormatCase{"integer with width", u"[%5d]", {42}, u"[   42]"},
        FormatCase{"integer left justified", u"[%-5d]", {42}, u"[42   ]"},
        FormatCase{"integer minimum digits", u"%.4d", {-42}, u"-0042"},
        FormatCase{"fixed default two decimals", u"%f", {2.5}, u"2.50"},
        FormatCase{"fixed precision rounds half away", u"%.1f", {0.25}, u"0.3"},
        FormatCase{"general", u"%g", {0.1}, u"0.1"},
        FormatCase{"hexadecimal upper case", u"%x", {255}, u"FF"},
        FormatCase{"hexadecimal of a negative 32 bit value", u"%x", {-1}, u"FFFFFFFF"},
        FormatCase{"text precision cuts", u"%.2s", {String(u"日本語")}, u"日本"},
        FormatCase{"percent sign", u"100%%", {}, u"100%"},
        FormatCase{"width from the arguments", u"%*d", {4, 7}, u"   7"},
        FormatCase{"index reuses an argument", u"%s-%0:s", {String(u"x")}, u"x-x"},
        FormatCase{"number with separators", u"%n", {1234567.891}, u"1,234,567.89"},
        FormatCase{"money in the locale form", u"%m", {-1234.0}, u"-¥1,234"}),
    [](const auto& info) { return NameOf(info.param.What); });

struct BadFormatCase {
  const char* What;
  const char16_t* Fmt;
  std::vector<TVarRec> Args;
  // The placeholder exactly as the error message must quote it, including any width and precision.
  const char* Placeholder;
};

class FormatRefuses : public ::testing::TestWithParam<BadFormatCase> {};

TEST_P(FormatRefuses, WithTheConversionErrorNamingThePlaceholder) {
  const BadFormatCase& c = GetParam();
  try {
    // Reaching FAIL means no exception was thrown; FAIL returns from the test, so the catch below
    // runs only on an error.
    String s = Format(c.Fmt, c.Args);
    FAIL() << "Format(\"" << ToUtf8(c.Fmt) << "\") gave \"" << ToUtf8(s) << "\" instead of an error";
  } catch (const EConvertError& e) {
    // The message must match in full, so it has to quote the complete placeholder, for example
    // "%8.2f" and not just "%f".
    EXPECT_EQ(std::string(e.what()),
              std::string("Format '") + c.Placeholder + "' invalid or incompatible with argument");
  }
}

// A missing argument is reported at the placeholder that lacks one: in "%s and %s" the second %s.
// A trailing lone '%' is reported as "%".
INSTANTIATE_TEST_SUITE_P(
    Mismatches, FormatRefuses,
    ::testing::Values(BadFormatCase{"integer given a text", u"%d", {String(u"x")}, "%d"},
                      BadFormatCase{"text given an integer", u"a %s", {5}, "%s"},
                      BadFormatCase{"fixed given an integer", u"%8.2f", {5}, "%8.2f"},
                      BadFormatCase{"missing argument", u"%s and %s", {String(u"one")}, "%s"},
                      BadFormatCase{"no arguments at all", u"%s計", {}, "%s"},
                      BadFormatCase{"unknown type", u"%q", {1}, "%q"},
                      BadFormatCase{"unfinished placeholder", u"50%", {}, "%"}),
    [](const auto& info) { return NameOf(info.param.What); });

}  // namespace
