// PostgreSQL money texts in the forms of several lc_monetary locales read back to amounts.
#include <gtest/gtest.h>

#include "platform/data/MoneyText.h"
#include "support/TestNames.h"

using namespace vx;

namespace {

struct TMoneyCase {
  const char* What;
  const char16_t* Text;      // an amount as the server writes it
  const char16_t* OneUnit;   // '1'::money under the same locale
  // The expected amount, compared exactly as a double.
  double Amount;
};

class MoneyText : public ::testing::TestWithParam<TMoneyCase> {};

TEST_P(MoneyText, DigitsOverTheLocalesDecimalsGiveTheAmount) {
  const TMoneyCase& c = GetParam();
  // The number of decimals comes from how one unit is written: "$1.00" gives 2, "￥1" gives 0 and
  // "BD 1.000" gives 3. A negative result means the text could not be read as one unit.
  const int decimals = MoneyTextDecimals(c.OneUnit);
  ASSERT_GE(decimals, 0) << "one unit written \"" << ToUtf8(c.OneUnit) << "\"";
  double units = 0;
  // Reads every digit as one whole number, ignoring the signs and separators of the locale:
  // "$1,234.50" gives 123450, and "($0.07)" gives -7.
  ASSERT_TRUE(MoneyTextMinorUnits(c.Text, units)) << ToUtf8(c.Text);
  double scale = 1;
  // Powers of ten up to 10^8 are exact in a double, so the division is the only rounding step.
  for (int k = 0; k < decimals; ++k) scale *= 10;
  // "$92,233,720,368,547,758.07" carries 19 digits, which are accepted here.
  EXPECT_EQ(units / scale, c.Amount) << "\"" << ToUtf8(c.Text) << "\" with " << decimals << " decimals";
}

INSTANTIATE_TEST_SUITE_P(
    Locales, MoneyText,
    ::testing::Values(
        TMoneyCase{"C locale", u"$1,234.50", u"$1.00", 1234.5},
        TMoneyCase{"C locale negative", u"-$1,234.50", u"$1.00", -1234.5},
        TMoneyCase{"parenthesised negative", u"($0.07)", u"$1.00", -0.07},
        TMoneyCase{"zero", u"$0.00", u"$1.00", 0},
        TMoneyCase{"Japanese yen without decimals", u"￥24,800", u"￥1", 24800},
        TMoneyCase{"Japanese yen negative", u"-￥98,765", u"￥1", -98765},
        TMoneyCase{"German euro after the amount", u"1.234,50 €", u"1,00 €", 1234.5},
        TMoneyCase{"Swedish krona with spaces", u"-1 234,50 kr", u"1,00 kr", -1234.5},
        TMoneyCase{"largest amount", u"$92,233,720,368,547,758.07", u"$1.00", 92233720368547758.07},
        TMoneyCase{"three decimals", u"BD 12.345", u"BD 1.000", 12.345}),
    ByWhat());

TEST(MoneyTextReading, RefusesTextsThatAreNoAmountOrNoUnit) {
  double units = 0;
  EXPECT_FALSE(MoneyTextMinorUnits(u"$", units)) << "no digit";
  EXPECT_FALSE(MoneyTextMinorUnits(u"", units));
  // Twenty digits are refused.
  EXPECT_FALSE(MoneyTextMinorUnits(u"12345678901234567890", units)) << "twenty digits";
  // The unit text must be exactly 1, so 2.00 and 1.01 both give -1, as do texts without digits and
  // "$1.000000000" with nine decimals.
  EXPECT_EQ(MoneyTextDecimals(u"$2.00"), -1) << "not one unit";
  EXPECT_EQ(MoneyTextDecimals(u"$1.01"), -1);
  EXPECT_EQ(MoneyTextDecimals(u"no digits"), -1);
  EXPECT_EQ(MoneyTextDecimals(u"$1.000000000"), -1) << "nine decimals";
}

}  // namespace
