// Money in the undeclared result columns of a SELECT.
//
// PostgreSQL types every result column; SQLite types only the columns that name a table
// column, and an expression such as T1.Qty*T3.Cost comes back without a declared type. The
// reports must read the same from both databases, and PostgreSQL's money arithmetic gives
// money (integer * money is money), so for SQLite the types of such expressions are worked
// out from the statement's text with PostgreSQL's rules for money:
//
//   money * number, number * money, money / number   money
//   money + money, money - money, -money             money
//   sum(money), min(money), max(money)                money
//   CAST(x AS MONEY)                                  money (any type name the resolver calls currency)
//
// Anything else (a number expression, text, a CASE, a sub-select, a function not listed, a
// column whose type the resolver does not know) gives no answer, and the caller keeps its
// own rule for the column. Only money is decided here: that is where SQLite's value-based
// typing and PostgreSQL part ways in what a report prints (¥1,234 against 1234).
//
// Pure text work, no database: the caller supplies the declared type of a column reference
// (TQuery prepares "SELECT <ref> <FROM clause>" and asks SQLite for the declared type).
#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "platform/core/Types.h"
#include "platform/data/DataSet.h"

namespace vx {

struct TSelectShape {
  // The select list item by item, as written (an alias included).
  std::vector<String> Items;
  // "FROM ..." up to the first clause after it (WHERE, GROUP, HAVING, ORDER, LIMIT, WINDOW,
  // a compound operator or the end); empty for a SELECT without FROM.
  String From;
};

// The first SELECT of a statement, split into its items. Nothing when the statement does not
// begin with SELECT (a WITH, a VALUES, a PRAGMA) or when an item is a star, whose columns the
// text cannot number.
std::optional<TSelectShape> SelectShape(StringView Sql);

struct TSelectTypeResolver {
  // The declared field type of a column reference as written ("T3.Cost", "\"Parts.db\".Cost");
  // ftUnknown when it has none or cannot be resolved.
  std::function<TFieldType(const String& ColumnRef)> Column;
  // The field type of a type name (the target of a CAST).
  std::function<TFieldType(const String& TypeName)> TypeName;
};

// ftCurrency when the select-list item is an expression that PostgreSQL would type as money
// (the rules above); ftUnknown otherwise.
TFieldType MoneyExpressionType(StringView Item, const TSelectTypeResolver& Resolver);

}  // namespace vx
