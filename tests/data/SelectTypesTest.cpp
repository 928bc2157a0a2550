// Money in undeclared select-list items: the shape of a SELECT read from its text, and
// PostgreSQL's money rules applied to an item, with a table of column types standing in for
// the database.
#include <gtest/gtest.h>

#include <map>

#include "platform/data/SelectTypes.h"
#include "support/TestNames.h"

using namespace vx;

namespace {

// Columns as a resolver sees them: Cost and ListPrice are money, Qty and Rate numbers,
// Description text; anything else is unknown.
TSelectTypeResolver Columns(std::vector<String>* asked = nullptr) {
  TSelectTypeResolver r;
  // Each reference is recorded exactly as the code under test passed it, before any lookup, so a
  // test can check what was asked.
  r.Column = [asked](const String& ref) {
    if (asked) asked->push_back(ref);
    // Keeps only the text after the last dot and upper-cases it, so "T3.Cost" and
    // "\"Parts.db\".Cost" both look up COST, while "\"T3\".\"Cost\"" looks up "\"COST\"" with its
    // quotes, which is why that quoted key is in the table.
    const String name = UpperCase(ref.substr(ref.rfind(u'.') == String::npos ? 0 : ref.rfind(u'.') + 1));
    // Built once and shared by every resolver this function makes; any name not in it resolves to
    // ftUnknown.
    static const std::map<String, TFieldType> kTypes = {
        {u"COST", ftCurrency}, {u"LISTPRICE", ftCurrency}, {u"\"COST\"", ftCurrency},
        {u"QTY", ftInteger},   {u"RATE", ftFloat},         {u"DESCRIPTION", ftString}};
    auto it = kTypes.find(name);
    return it == kTypes.end() ? ftUnknown : it->second;
  };
  // Resolves the type name of a CAST ... AS, ignoring case; only MONEY and INTEGER are known, and
  // any other name gives ftUnknown.
  r.TypeName = [](const String& name) {
    return UpperCase(name) == u"MONEY" ? ftCurrency : UpperCase(name) == u"INTEGER" ? ftInteger : ftUnknown;
  };
  return r;
}

// One parameter case: What names the generated test through ByWhat, Item is the select-list item
// text, and Money is whether ftCurrency is expected.
struct TItemCase {
  const char* What;
  const char16_t* Item;
  bool Money;
};

class MoneyItem : public ::testing::TestWithParam<TItemCase> {};

TEST_P(MoneyItem, FollowsPostgresMoneyArithmetic) {
  const TItemCase& c = GetParam();
  // Every non-money case expects ftUnknown, so an answer of a number type, such as ftFloat for
  // "Qty * Rate", would also fail.
  EXPECT_EQ(MoneyExpressionType(c.Item, Columns()), c.Money ? ftCurrency : ftUnknown)
      << "item \"" << ToUtf8(c.Item) << "\" should " << (c.Money ? "" : "not ") << "be money";
}

// Positive and negative cases sit side by side: "Cost * 1.1" is money but "Cost + 1" is not, and
// "Cost / 2" is money but "1000 / Cost" and "Cost / ListPrice" are not.
INSTANTIATE_TEST_SUITE_P(
    Items, MoneyItem,
    ::testing::Values(
        TItemCase{"quantity times cost with alias", u"T1.Qty*T3.Cost as Sales", true},
        TItemCase{"cost times quantity, bare alias", u"T3.Cost * T1.Qty Sales", true},
        TItemCase{"cost times a literal", u"Cost * 1.1", true},
        TItemCase{"cost times a float column", u"Cost * Rate", true},
        TItemCase{"cost divided by a number", u"Cost / 2", true},
        TItemCase{"sum of two money columns", u"ListPrice + Cost", true},
        TItemCase{"margin in parentheses", u"(ListPrice - Cost) * Qty AS Margin", true},
        TItemCase{"negated money", u"-Cost", true},
        TItemCase{"sum aggregate of sales", u"SUM(T1.Qty * T3.Cost) AS Total", true},
        TItemCase{"min and max aggregates", u"max(Cost) - min(Cost)", true},
        TItemCase{"quoted identifiers", u"\"T3\".\"Cost\" * 2", true},
        TItemCase{"cast to money", u"CAST(Qty * 100 AS MONEY)", true},
        TItemCase{"comment inside", u"Qty /* pieces */ * Cost -- yen", true},
        TItemCase{"money plus a number is not money", u"Cost + 1", false},
        TItemCase{"number divided by money is not money", u"1000 / Cost", false},
        TItemCase{"ratio of two amounts is a number", u"Cost / ListPrice", false},
        TItemCase{"quantity times rate is a number", u"Qty * Rate", false},
        TItemCase{"plain money column is left to its declared type", u"Cost", true},
        TItemCase{"unknown column", u"Price * Qty", false},
        TItemCase{"text column", u"Description * Qty", false},
        TItemCase{"concatenation", u"Description || Cost", false},
        TItemCase{"scalar max of two values", u"max(Cost, ListPrice)", false},
        TItemCase{"other function", u"abs(Cost)", false},
        TItemCase{"count star", u"count(*)", false},
        TItemCase{"case expression", u"CASE WHEN Qty > 1 THEN Cost END", false},
        TItemCase{"cast to integer", u"CAST(Cost AS INTEGER)", false},
        TItemCase{"unbalanced parenthesis", u"(Cost * Qty", false},
        TItemCase{"trailing operator", u"Cost *", false},
        TItemCase{"string literal", u"'¥100'", false}),
    ByWhat());

TEST(SelectShape, SplitsTheListAtTopLevelCommasAndCutsTheFromClause) {
  // The text holds a comma inside a call, a comma inside a quoted alias, a string literal, a
  // parenthesised subquery with its own FROM and WHERE, and WHERE inside a comment; none of these
  // may split an item or end the FROM clause.
  const std::optional<TSelectShape> s = SelectShape(
      u"SELECT DISTINCT T2.CustNo,\n  max(T3.Cost, 1) m, ';' AS \"a,b\", T1.Qty*T3.Cost as Sales \n"
      u"FROM \"Items.db\" T1 JOIN (SELECT * FROM \"Parts.db\" WHERE 1) T3 ON T3.PartNo = T1.PartNo,\n"
      u"  \"Orders.db\" T2 -- WHERE in a comment\n"
      u"WHERE (T2.OrderNo = T1.OrderNo) ORDER BY T2.CustNo");
  ASSERT_TRUE(s);
  const std::vector<String> items = {u"T2.CustNo", u"max(T3.Cost, 1) m", u"';' AS \"a,b\"",
                                     u"T1.Qty*T3.Cost as Sales"};
  // DISTINCT and the whitespace around each item, including the newline, are not part of the
  // items.
  EXPECT_EQ(s->Items, items);
  // The FROM text ends before the trailing comment and the outer WHERE; the subquery's WHERE stays
  // because it is inside parentheses.
  EXPECT_EQ(ToUtf8(s->From),
            "FROM \"Items.db\" T1 JOIN (SELECT * FROM \"Parts.db\" WHERE 1) T3 ON T3.PartNo = T1.PartNo,\n"
            "  \"Orders.db\" T2");
}

TEST(SelectShape, GivesNothingWhereColumnsCannotBeNumberedFromTheText) {
  // A star list, a WITH query, VALUES, an empty item and empty text all give no shape.
  for (const char16_t* sql : {u"SELECT * FROM t", u"SELECT a, t.* FROM t", u"WITH x AS (SELECT 1) SELECT * FROM x",
                              u"VALUES (1, 2)", u"SELECT a, FROM t", u""})
    EXPECT_FALSE(SelectShape(sql)) << ToUtf8(sql);
  // Without FROM, and a list ended by a compound operator.
  const auto bare = SelectShape(u"select 2 * 3, 'x'");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->Items.size(), 2u);
  EXPECT_TRUE(bare->From.empty());
  // A compound operator ends the FROM text, so only the first SELECT's clause is kept.
  const auto compound = SelectShape(u"SELECT a FROM t UNION SELECT b FROM u");
  ASSERT_TRUE(compound);
  EXPECT_EQ(ToUtf8(compound->From), "FROM t");
  // A star inside a call is an argument, not a column list.
  const auto counted = SelectShape(u"SELECT count(*), a * 2 FROM t");
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->Items.size(), 2u);
}

TEST(MoneyExpressionType, AsksForEachColumnReferenceAsWritten) {
  std::vector<String> asked;
  // The alias Sales is never asked for, and the quoted table name keeps its inner dot.
  EXPECT_EQ(MoneyExpressionType(u"T1.Qty * \"Parts.db\".Cost AS Sales", Columns(&asked)), ftCurrency);
  EXPECT_EQ(asked, (std::vector<String>{u"T1.Qty", u"\"Parts.db\".Cost"}));
}

}  // namespace
