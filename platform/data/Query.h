// TQuery: a dataset that runs its SQL on the connection of a database alias (Database.h).
//
// The whole result is read at Open into a compact column store: numbers in 64-bit vectors,
// texts in one UTF-16 arena per column with 32-bit offsets, a null bitmap only for columns
// that have nulls; no per-cell variant. Moves are O(1) and the store costs about as much as
// the result's CSV text. Field types come from the driver's column metadata (declared types
// for SQLite), so the same table gives the same fields on SQLite and PostgreSQL:
//   SMALLINT/INT2 ftSmallint, INTEGER/INT/INT4 ftInteger, BIGINT/INT8 ftLargeint,
//   REAL/FLOAT/DOUBLE ftFloat, NUMERIC/DECIMAL ftBCD (a plain number; a persistent
//   TCurrencyField shows it as money), MONEY ftCurrency, DATE ftDate, TIME ftTime,
//   TIMESTAMP/DATETIME ftDateTime, BOOLEAN ftBoolean, TEXT/VARCHAR(n)/CHAR(n) ftString with
//   Size n; a column without a declared type takes the type of its first non-null value.
// Money is MONEY (or CURRENCY) in both databases: a SQLite column declared so holds plain
// numbers (NUMERIC affinity), PostgreSQL's money comes as text in the server's lc_monetary
// form and is read back to the amount whatever that locale is (the session's own setting is
// left alone: money is stored in the locale's minor units, so reading it under another
// lc_monetary would scale every amount). Arithmetic on money is money in PostgreSQL
// (Qty * Cost); SQLite leaves such an expression untyped, so for SQLite the select list is
// read with PostgreSQL's money rules (SelectTypes.h) before the first-value rule applies,
// and both databases give the same fields.
// A failure (SQL error, lost connection, missing alias) raises EDatabaseError with the
// driver's message and leaves the query closed with no rows.
#pragma once
#include <memory>

#include "platform/core/StringList.h"
#include "platform/data/DataSet.h"

class TQuery : public TDataSet {
 public:
  explicit TQuery(TComponent* AOwner);
  ~TQuery() override;

  TStringList* SQL() const { return FSQL.get(); }
  void SetSQL(const TStringList* Value) { FSQL->Assign(Value); }
  const String& DatabaseName() const { return FDatabaseName; }
  // Closes the query first: rows of one database never show under another's name.
  void SetDatabaseName(const String& Value);
  // Runs a statement that gives no rows (INSERT, UPDATE, CREATE ...).
  void ExecSQL();
  // Rows changed by the last ExecSQL (-1 when the driver cannot tell).
  int64_t RowsAffected() const { return FRowsAffected; }

  void DeclareProperties(TPropertyList& props) override;

  struct TStore;

 protected:
  std::vector<TColumnDef> OpenSource() override;
  void CloseSource() override;
  int64_t RowCount() const override;
  TVariant CellValue(int64_t Row, int Col) const override;

 private:
  std::unique_ptr<TStringList> FSQL;
  String FDatabaseName;
  std::unique_ptr<TStore> FStore;
  int64_t FRowsAffected = -1;
};
