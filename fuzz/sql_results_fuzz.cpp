// libFuzzer target for SQL results whose values do not match their declared types. The input
// describes a small table: its columns' declared types (or none), its rows, and each cell as a
// null, an integer, a real, text of any bytes (invalid UTF-8 and NUL included), a blob or a
// tricky text ("2024-02-30", "1e400", "true", ...). The table is made in an in-memory SQLite
// database, a query selects it as it is or through untyped expressions, and the result goes
// through the query's fields (every value and text) and a list report with groups and totals.
// A cell may also be a text about as long as a chunk of the query's text store (1M
// characters), so that texts end just before, on and after a chunk's end. Every row must come
// back, a cell must be null exactly when a null was stored, a long or tricky text in a text
// field must come back as it was stored, and no value may break the fields or the report.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzGui.h"
#include "platform/core/Exceptions.h"
#include "platform/data/Database.h"
#include "platform/data/Fields.h"
#include "platform/data/Query.h"
#include "platform/graphics/Fonts.h"
#include "fuzz/FuzzPrintSystem.h"
#include "platform/print/MemoryBackend.h"
#include "platform/print/PrintSystem.h"
#include "platform/print/Printer.h"
#include "platform/ui/Dialogs.h"
#include "vxQueryPrev/vxQueryPrev.h"

using namespace vx;

namespace {

constexpr char16_t kAlias[] = u"FUZZSQL";
// A cell kind byte from this value on makes a text about a text store chunk long; the kinds
// below it keep their meaning in the older seeds.
constexpr uint8_t kLongTextKind = 0xF8;

const char* const kDeclared[] = {
    "INTEGER", "SMALLINT", "BIGINT", "REAL", "DOUBLE PRECISION", "NUMERIC(10,2)", "MONEY",
    "DATE", "TIME", "TIMESTAMP", "DATETIME", "BOOLEAN", "TEXT", "VARCHAR(5)", "CHAR(3)",
    "", "BLOB", "INT2", "DECIMAL", "FLOAT"};

const char* const kTricky[] = {
    "2024-02-30", "2024-01-01T10:00:00.123Z", "12:61", "23:59:59.999", "true", "f", "1e400",
    "-0", "9223372036854775808", "-9223372036854775809", "  42 ", "NaN", "inf", "0x10",
    "1,5", "１２３", "2024/12/31 23:59:59", "", " ", "0.1e-320", "00:00", "yes"};

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "sql results fuzz: %s\n", what);
  std::abort();
}

// Reads the input front to back; zeros once it is used up.
class TInput {
 public:
  TInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint64_t Bytes8() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | Byte();
    return v;
  }
  std::string Text(size_t n) {
    std::string s;
    for (size_t i = 0; i < n && at_ < size_; ++i) s.push_back(static_cast<char>(data_[at_++]));
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "''";
    else out.push_back(c);
  }
  return out + "'";
}

void Exec(const std::string& sql) {
  TQuery q(nullptr);
  q.SetDatabaseName(kAlias);
  q.SQL()->SetText(FromUtf8(sql));
  q.ExecSQL();
}

bool Numeric(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftLargeint || t == ftFloat ||
         t == ftCurrency || t == ftBCD;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  StartOffscreenGui(argc, argv);
  SetFontEngine(std::make_shared<TFixedFontEngine>(1.0, 0.8, 0.2));
  static TScriptedDialogHandler dialogs;
  SetDialogHandler(&dialogs);
  TAliasParams memory;
  memory.Driver = u"QSQLITE";
  memory.Database = u":memory:";
  memory.CreateIfMissing = true;
  TDatabaseAliases::Register(kAlias, memory);
  RegisterQueryPrevClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TInput in(data, size);
  const int columns = 1 + in.Byte() % 4;
  std::string create = "CREATE TABLE t(";
  for (int c = 0; c < columns; ++c)
    create += (c ? ", c" : "c") + std::to_string(c) + " " +
              kDeclared[in.Byte() % std::size(kDeclared)];
  create += ")";
  const int rows = in.Byte() % 9;
  const unsigned select = in.Byte() % 3;

  std::vector<std::vector<bool>> stored_null(rows, std::vector<bool>(columns));
  std::vector<std::vector<int64_t>> long_text(rows, std::vector<int64_t>(columns, -1));
  std::vector<std::vector<const char*>> tricky_text(rows, std::vector<const char*>(columns));
  std::vector<std::string> inserts;
  for (int r = 0; r < rows; ++r) {
    std::string values;
    for (int c = 0; c < columns; ++c) {
      std::string v;
      const uint8_t kind = in.Byte();
      if (kind >= kLongTextKind) {
        // 1M - 128 to 1M + 127 characters 'x': with the texts before it, its end falls before,
        // on or after the end of a chunk of the query's text store.
        const int64_t n = (int64_t(1) << 20) - 128 + in.Byte();
        long_text[r][c] = n;
        values += (c ? ", " : "") + ("replace(hex(zeroblob(" + std::to_string(n) + ")), '00', 'x')");
        continue;
      }
      switch (kind % 6) {
        case 0: v = "NULL"; stored_null[r][c] = true; break;
        case 1: v = std::to_string(static_cast<int64_t>(in.Bytes8())); break;
        case 2: {
          const uint64_t bits = in.Bytes8();
          double d;
          std::memcpy(&d, &bits, sizeof d);
          char buf[64];
          snprintf(buf, sizeof buf, "%.17g", std::isfinite(d) ? d : 1e308);
          v = buf;
          break;
        }
        case 3: v = "CAST(X'" + Hex(in.Text(in.Byte() % 24)) + "' AS TEXT)"; break;
        case 4: v = "X'" + Hex(in.Text(in.Byte() % 16)) + "'"; break;
        default:
          tricky_text[r][c] = kTricky[in.Byte() % std::size(kTricky)];
          v = Quoted(tricky_text[r][c]);
          break;
      }
      values += (c ? ", " : "") + v;
    }
    inserts.push_back("INSERT INTO t VALUES (" + values + ")");
  }

  std::string query = "SELECT * FROM t";
  if (select > 0) {
    // Expressions have no declared type: the first value that is not null decides.
    query = "SELECT ";
    for (int c = 0; c < columns; ++c)
      query += (c ? ", " : "") +
               (select == 1 ? "c" + std::to_string(c) + " AS e" + std::to_string(c)
                            : "CASE WHEN rowid % 2 THEN c" + std::to_string(c) + " END AS e" +
                                  std::to_string(c));
    query += " FROM t";
  }

  try {
    Exec("DROP TABLE IF EXISTS t");
    Exec(create);
    for (const std::string& s : inserts) Exec(s);
  } catch (const EDatabaseError&) {
    return 0;  // the table itself could not be made
  }
  if (select == 2)
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c)
        if ((r + 1) % 2 == 0) stored_null[r][c] = true;  // rowid is r + 1

  // A column of numeric affinity (DATE, MONEY, ...) keeps a text that reads as a number
  // ("-0", "  42 ", "1e400") as that number: only the texts SQLite kept as text must come back
  // as they were written.
  {
    std::string kinds = "SELECT ";
    for (int c = 0; c < columns; ++c)
      kinds += (c ? ", typeof(c" : "typeof(c") + std::to_string(c) + ")";
    TQuery q(nullptr);
    q.SetDatabaseName(kAlias);
    q.SQL()->SetText(FromUtf8(kinds + " FROM t ORDER BY rowid"));
    q.Open();
    int r = 0;
    for (q.First(); !q.Eof() && r < rows; q.Next(), ++r)
      for (int c = 0; c < columns; ++c)
        if (q.Fields(c)->AsString() != u"text") tricky_text[r][c] = nullptr;
  }

  TPrintSystemScope scope(MakeFuzzPrintSystem());
  ResetPrinter();
  {
    TQuery q(nullptr);
    q.SetName(u"Query1");
    q.SetDatabaseName(kAlias);
    q.SQL()->SetText(FromUtf8(query));
    try {
      q.Open();
    } catch (const EDatabaseError&) {
      Fail("a plain select over the table failed");
    }
    if (q.RecordCount() != rows || q.FieldCount() != columns) Fail("rows or columns were lost");
    int r = 0;
    for (q.First(); !q.Eof(); q.Next(), ++r) {
      for (int c = 0; c < columns; ++c) {
        const TField* f = q.Fields(c);
        if (f->IsNull() != stored_null[r][c]) Fail("a cell is null where a value was stored, or not null where a null was");
        if (long_text[r][c] >= 0 && !f->IsNull() && f->DataType() == ftString &&
            f->AsString() != String(static_cast<size_t>(long_text[r][c]), u'x'))
          Fail("a long text came back changed");
        if (tricky_text[r][c] && !f->IsNull() && f->DataType() == ftString &&
            f->AsString() != FromUtf8(tricky_text[r][c]))
          Fail("a text came back changed");
        f->DisplayText();
        f->Text();
        f->AsString();
        try {
          f->AsFloat();
        } catch (const Exception&) {
        }
        try {
          f->AsInteger();
        } catch (const Exception&) {
        }
        try {
          f->AsBoolean();
        } catch (const Exception&) {
        }
      }
    }
    if (r != rows) Fail("the walk saw another number of rows");

    // The same result in a list report: grouped by its first column, totals where numeric.
    TvxQueryPrev report(nullptr);
    report.SetDataSet(&q);
    report.SetCellHeight(64);
    for (int c = 0; c < columns; ++c) {
      TvxQueryColumn* col = report.Columns()->Add();
      col->SetFieldName(q.Fields(c)->FieldName());
      col->SetWidth(300);
      if (c == 0 && columns > 1) col->SetGrouping(true);
      if (Numeric(q.Fields(c)->DataType())) col->SetSumPrint(true);
    }
    report.SetTotalPrint(true);
    try {
      report.DrawReport();
    } catch (const Exception&) {
    }
  }
  ResetPrinter();
  return 0;
}
