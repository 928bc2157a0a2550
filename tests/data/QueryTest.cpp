// TQuery over SQLite and a private PostgreSQL, the alias registry, and the failures that must
// leave a query closed.
#include <gtest/gtest.h>
#include <span>

#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/data/Database.h"
#include "platform/data/Fields.h"
#include "platform/data/Query.h"
#include "support/PgServer.h"
#include "support/TestNames.h"

using namespace vx;

namespace {

// The same table in both databases; identifiers are quoted so that PostgreSQL keeps their case.
const char16_t* const kCreateItems =
    u"CREATE TABLE \"Items.db\" (\"ItemNo\" INTEGER, \"PartNo\" INTEGER, \"Description\" "
    u"VARCHAR(30), \"Qty\" SMALLINT, \"Price\" NUMERIC(10,2), \"Discount\" DOUBLE PRECISION, "
    u"\"Shipped\" DATE, \"Stamp\" TIMESTAMP, \"Paid\" BOOLEAN, \"Memo\" TEXT)";
// Row 3 mixes NULLs and empty texts; both display as "" in kItems. Row 2's Stamp at midnight shows
// the date alone.
const char16_t* const kInsertItems =
    u"INSERT INTO \"Items.db\" VALUES "
    u"(1, 1001, '商品A', 3, 1234.50, 0.1, '2024-03-09', '2024-03-09 13:05:09', TRUE, 'メモ'), "
    u"(2, 1002, 'Widget', -2, -98765.00, 2.5, '2023-12-31', '2023-12-31 00:00:00', FALSE, NULL), "
    u"(3, NULL, '', 0, 0, NULL, NULL, NULL, NULL, '')";

struct ExpectedField {
  const char* Name;
  TFieldType Type;
  Integer Width;
  TAlignment Alignment;
  // One entry per record, in ItemNo order; ExpectItems reads exactly three.
  std::vector<const char*> Texts;  // display text of each record
};

// The widths follow the column types: 11 for INTEGER, 6 for SMALLINT, 10 for NUMERIC(10,2) and
// DATE, 30 for VARCHAR(30), 20 for TEXT, 18 for TIMESTAMP and 5 for BOOLEAN. The same table is
// expected from both SQLite and PostgreSQL. Price 1234.50 shows as "1234.5" without trailing
// zeros.
const std::vector<ExpectedField> kItems = {
    {"ItemNo", ftInteger, 11, taRightJustify, {"1", "2", "3"}},
    {"PartNo", ftInteger, 11, taRightJustify, {"1001", "1002", ""}},
    {"Description", ftString, 30, taLeftJustify, {"商品A", "Widget", ""}},
    {"Qty", ftSmallint, 6, taRightJustify, {"3", "-2", "0"}},
    {"Price", ftBCD, 10, taRightJustify, {"1234.5", "-98765", "0"}},
    {"Discount", ftFloat, 10, taRightJustify, {"0.1", "2.5", ""}},
    {"Shipped", ftDate, 10, taLeftJustify, {"2024/03/09", "2023/12/31", ""}},
    {"Stamp", ftDateTime, 18, taLeftJustify, {"2024/03/09 13:05:09", "2023/12/31", ""}},
    {"Paid", ftBoolean, 5, taLeftJustify, {"True", "False", ""}},
    {"Memo", ftString, 20, taLeftJustify, {"メモ", "", ""}},
};

// Money: a MONEY column, arithmetic on it and a sum of it, with the same fields and texts
// from both databases. SQLite types the expressions by PostgreSQL's money rules; PostgreSQL
// writes its money as text, read back to the amount. Cost -1234.5 shows rounded to whole yen.
const char16_t* const kCreateParts =
    u"CREATE TABLE \"Parts.db\" (\"PartNo\" INTEGER, \"Cost\" MONEY, \"Rate\" DOUBLE PRECISION)";
// The part NULL cost makes every money expression of row 3 NULL.
const char16_t* const kInsertParts =
    u"INSERT INTO \"Parts.db\" VALUES (1, 24800, 0.5), (2, -1234.5, 2), (3, NULL, 1)";
const char16_t* const kSelectMoney =
    u"SELECT p.\"Cost\", i.\"Qty\" * p.\"Cost\" AS \"Sales\", p.\"Cost\" * p.\"Rate\" \"Scaled\"\n"
    u"FROM \"Items.db\" i JOIN \"Parts.db\" p ON p.\"PartNo\" = i.\"ItemNo\"\n"
    u"ORDER BY i.\"ItemNo\"";
// Texts show whole yen, rounded half away from zero: -1234.5 becomes -¥1,235.
const std::vector<ExpectedField> kMoney = {
    {"Cost", ftCurrency, 10, taRightJustify, {"¥24,800", "-¥1,235", ""}},
    {"Sales", ftCurrency, 10, taRightJustify, {"¥74,400", "¥2,469", ""}},
    {"Scaled", ftCurrency, 10, taRightJustify, {"¥12,400", "-¥2,469", ""}},
};

void Exec(const char16_t* alias, const String& sql) {
  // Each call opens a fresh query with no owner; it goes out of scope when the function returns.
  TQuery q(nullptr);
  q.SetDatabaseName(alias);
  q.SQL()->SetText(sql);
  q.ExecSQL();
}

// The rows of a table, counted through an alias.
int64_t RowsOf(const char16_t* alias, const String& table) {
  TQuery q(nullptr);
  q.SetDatabaseName(alias);
  q.SQL()->SetText(u"SELECT COUNT(*) AS n FROM \"" + table + u"\"");
  // The query is opened to read the count field n.
  q.Open();
  return q.FieldByName(u"n")->AsInteger();
}

// Opens a query and gives the text of its column v, or the error it raised.
std::string OpenValue(const char16_t* alias, const std::string& sql) {
  TQuery q(nullptr);
  q.SetDatabaseName(alias);
  q.SQL()->SetText(FromUtf8(sql));
  try {
    q.Open();
  } catch (const EDatabaseError& e) {
    // Only EDatabaseError is turned into text with an "error: " prefix, so the statement tables
    // can compare results and refusals alike; any other exception still propagates.
    return std::string("error: ") + e.what();
  }
  // The query must name its result column v.
  return ToUtf8(q.FieldByName(u"v")->AsString());
}

// Checks every field and every record of a query against a table (kItems by default).
void ExpectItems(TQuery& q, const std::string& where, const std::vector<ExpectedField>& expected = kItems) {
  // ASSERT in a void helper returns only from the helper; the calling test goes on with its later
  // checks.
  ASSERT_TRUE(q.Active()) << where;
  ASSERT_EQ(q.FieldCount(), static_cast<int>(expected.size())) << where;
  for (int i = 0; i < q.FieldCount(); ++i) {
    const ExpectedField& e = expected[i];
    TField* f = q.Fields(i);
    SCOPED_TRACE(where + ", field " + e.Name);
    EXPECT_EQ(ToUtf8(f->FieldName()), e.Name);
    EXPECT_EQ(f->DataType(), e.Type);
    EXPECT_EQ(f->DisplayWidth(), e.Width);
    EXPECT_EQ(f->Alignment(), e.Alignment);
  }
  q.First();
  // Every expected table holds exactly three records, one text per record in each field.
  for (size_t r = 0; r < 3; ++r) {
    ASSERT_FALSE(q.Eof()) << where << ": record " << r + 1 << " missing";
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(ToUtf8(q.Fields(static_cast<int>(i))->DisplayText()), expected[i].Texts[r])
          << where << ", record " << r + 1 << ", field " << expected[i].Name;
    // After the third Next, the Eof check below confirms there is no fourth record.
    q.Next();
  }
  EXPECT_TRUE(q.Eof()) << where;
}

// Every test gets its own data and config folders, so the machine's aliases are never read.
class QueryTest : public ::testing::Test {
 protected:
  // The environment is redirected before anything registers or resolves an alias, since the
  // default database file and aliases.ini are both found under these XDG folders.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    setenv("XDG_DATA_HOME", (Dir() + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Dir() + "/config").c_str(), 1);
    TAliasParams p;
    p.Database = FromUtf8(Dir() + "/items.sqlite");
    // With CreateIfMissing the items.sqlite file is made by the first Exec below.
    p.CreateIfMissing = true;
    TDatabaseAliases::Register(u"TESTDB", p);
    // The alias is written in three cases, so lookups have to ignore case.
    Exec(u"testdb", kCreateItems);
    Exec(u"TestDB", kInsertItems);
  }
  void TearDown() override {
    // Unregistering first and then closing connections stops any pooled connection from outliving
    // the removed temporary folder.
    TDatabaseAliases::Unregister(u"TESTDB");
    TDatabaseAliases::CloseConnections();  // those of the folders' databases go with them
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }
  std::string Dir() const { return dir.path().toStdString(); }
  // QTemporaryDir is a member, so every test gets a new folder and it is deleted with the fixture.
  QTemporaryDir dir;
};

TEST_F(QueryTest, SqliteTableGivesTypedFieldsAndJapaneseTexts) {
  TQuery q(nullptr);
  q.SetDatabaseName(u"TESTDB");
  q.SQL()->SetText(u"SELECT * FROM \"Items.db\" ORDER BY \"ItemNo\"");
  q.Open();
  ExpectItems(q, "SQLite");
  // SQLite reports no row count up front, so a count of 3 means the records were read in.
  EXPECT_EQ(q.RecordCount(), 3);
}

TEST_F(QueryTest, ExpressionColumnsTakeTheTypeOfTheirFirstValue) {
  TQuery q(nullptr);
  q.SetDatabaseName(u"TESTDB");
  q.SQL()->SetText(u"SELECT NULL AS n, \"Qty\" * 2 AS twice, 'x' || \"Description\" AS label "
                   u"FROM \"Items.db\" ORDER BY \"ItemNo\"");
  q.Open();
  // Qty*2 takes its type from the first value, an integer, as ftLargeint. FieldByName also ignores
  // case here.
  EXPECT_EQ(q.FieldByName(u"TWICE")->DataType(), ftLargeint);
  EXPECT_EQ(ToUtf8(q.FieldByName(u"twice")->DisplayText()), "6");
  EXPECT_EQ(q.FieldByName(u"label")->DataType(), ftString);
  EXPECT_EQ(ToUtf8(q.FieldByName(u"label")->DisplayText()), "x商品A");
  // Without a first value to judge by, an all-NULL column falls back to text.
  EXPECT_EQ(q.FieldByName(u"n")->DataType(), ftString) << "an all-null column reads as text";
}

TEST_F(QueryTest, PersistentCurrencyFieldShowsTheNumericColumnAsMoney) {
  TComponent form(nullptr);
  // The query and the field both have form as their owner, and the field is bound to the query
  // before Open so that Open uses it in place of a default field.
  auto* q = new TQuery(&form);
  q->SetDatabaseName(u"TESTDB");
  q->SQL()->SetText(u"SELECT \"ItemNo\", \"Price\" FROM \"Items.db\" ORDER BY \"ItemNo\"");
  auto* price = new TCurrencyField(&form);
  price->SetFieldName(u"Price");
  price->SetDataSet(q);
  q->Open();
  // The NUMERIC 1234.50 shows as money at 0 decimals, rounded half away from zero to ¥1,235.
  EXPECT_EQ(ToUtf8(price->DisplayText()), "¥1,235");
  q->Next();
  EXPECT_EQ(ToUtf8(price->DisplayText()), "-¥98,765");
  EXPECT_EQ(price->AsFloat(), -98765.0);
}

TEST_F(QueryTest, MoneyColumnsAndArithmeticOnThemAreCurrencyFields) {
  Exec(u"TESTDB", kCreateParts);
  Exec(u"TESTDB", kInsertParts);
  TQuery q(nullptr);
  q.SetDatabaseName(u"TESTDB");
  q.SQL()->SetText(kSelectMoney);
  q.Open();
  ExpectItems(q, "SQLite", kMoney);
  // An aggregate of money is money; arithmetic without money keeps the first-value rule.
  q.Close();
  q.SQL()->SetText(u"SELECT SUM(i.\"Qty\" * p.\"Cost\") AS total, i.\"Qty\" * 2 AS twice "
                   u"FROM \"Items.db\" i, \"Parts.db\" p WHERE p.\"PartNo\" = i.\"ItemNo\"");
  q.Open();
  EXPECT_EQ(q.FieldByName(u"total")->DataType(), ftCurrency);
  // SUM skips row 3's NULL: 74400 + 2469 = 76869.
  EXPECT_EQ(ToUtf8(q.FieldByName(u"total")->DisplayText()), "¥76,869");
  EXPECT_EQ(q.FieldByName(u"twice")->DataType(), ftLargeint);
}

TEST_F(QueryTest, SqlErrorLeavesTheQueryClosedWithTheDriversMessage) {
  TQuery q(nullptr);
  q.SetDatabaseName(u"TESTDB");
  q.SQL()->SetText(u"SELECT * FROM \"Items.db\"");
  q.Open();
  // A successful open and close come first, so the failure below has to clear the earlier fields
  // as well.
  q.Close();
  q.SQL()->SetText(u"SELECT * FROM \"Missing.db\"");
  try {
    q.Open();
    FAIL() << "a query on a missing table opened";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("no such table"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(q.FieldCount(), 0);
  EXPECT_EQ(q.RecordCount(), 0);
  // First on a closed query throws instead of doing nothing.
  EXPECT_THROW(q.First(), EDatabaseError);
}

TEST_F(QueryTest, ExecSqlReportsAFailedStatement) {
  TQuery q(nullptr);
  q.SetDatabaseName(u"TESTDB");
  q.SQL()->SetText(u"UPDATE \"Items.db\" SET \"Nope\" = 1");
  // A failed statement throws from ExecSQL; the same query can then run the next statement.
  EXPECT_THROW(q.ExecSQL(), EDatabaseError);
  q.SQL()->SetText(u"UPDATE \"Items.db\" SET \"Qty\" = 5 WHERE \"ItemNo\" = 1");
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 1);
}

TEST_F(QueryTest, MissingAliasIsNamedAndLeavesTheQueryClosed) {
  TQuery q(nullptr);
  q.SetDatabaseName(u"Nowhere");
  q.SQL()->SetText(u"SELECT 1");
  try {
    q.Open();
    FAIL() << "a query on a missing alias opened";
  } catch (const EDatabaseError& e) {
    // Nowhere is neither registered nor present as a file in the data folder, so the message names
    // the alias.
    EXPECT_EQ(std::string(e.what()), "Alias 'Nowhere' not found");
  }
  EXPECT_FALSE(q.Active());
}

TEST_F(QueryTest, RegisteredSqliteFileIsNotCreatedUnlessAsked) {
  TAliasParams p;
  p.Database = FromUtf8(Dir() + "/absent.sqlite");
  // Registered without CreateIfMissing, the missing file is an error and not a new empty database.
  TDatabaseAliases::Register(u"ABSENT", p);
  TQuery q(nullptr);
  q.SetDatabaseName(u"absent");
  q.SQL()->SetText(u"SELECT 1");
  EXPECT_THROW(q.Open(), EDatabaseError);
  EXPECT_FALSE(std::ifstream(Dir() + "/absent.sqlite").good()) << "no empty database appeared";
  TDatabaseAliases::Unregister(u"ABSENT");
}

TEST_F(QueryTest, DefaultAliasIsTheDataFolderDatabase) {
  const std::string file = Dir() + "/data/vxreport/DRABBET.sqlite";
  // The default file name upper-cases the alias and sits in vxreport under XDG_DATA_HOME.
  EXPECT_EQ(ToUtf8(TDatabaseAliases::DefaultDatabaseFile(u"Drabbet")), file);
  // Before its file exists, the default alias does not resolve.
  EXPECT_FALSE(TDatabaseAliases::Find(u"drabbet")) << "no file yet: the alias is missing";
  TAliasParams create;
  create.Database = FromUtf8(file);
  create.CreateIfMissing = true;
  // A temporary alias with CreateIfMissing creates the file and, as this test expects, its missing
  // folders; after it is removed, "drabbet" resolves through the default file alone.
  TDatabaseAliases::Register(u"MAKER", create);
  Exec(u"MAKER", u"CREATE TABLE \"Parts.db\" (\"PartNo\" INTEGER)");
  TDatabaseAliases::Unregister(u"MAKER");
  TQuery q(nullptr);
  q.SetDatabaseName(u"drabbet");
  q.SQL()->SetText(u"SELECT * FROM \"Parts.db\"");
  q.Open();
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.FieldByName(u"PartNo")->DataType(), ftInteger);
}

TEST_F(QueryTest, AliasFileConfiguresAConnectionButRefusesPasswords) {
  std::filesystem::create_directories(Dir() + "/config/vxreport");
  // The file lives in vxreport under XDG_CONFIG_HOME, which SetUp redirected into this test's
  // folder.
  std::ofstream(Dir() + "/config/vxreport/aliases.ini")
      << "[Shop]\ndriver=sqlite\ndatabase=" << Dir() << "/items.sqlite\n"
      << "[Server]\ndriver=postgresql\nhost=db.example\nuser=report\npassword=secret\n";
  std::optional<TAliasParams> shop = TDatabaseAliases::Find(u"SHOP");
  ASSERT_TRUE(shop);
  // The file's driver name "sqlite" resolves to the Qt driver QSQLITE.
  EXPECT_EQ(shop->Driver, u"QSQLITE");
  TQuery q(nullptr);
  q.SetDatabaseName(u"shop");
  q.SQL()->SetText(u"SELECT \"Description\" FROM \"Items.db\" WHERE \"ItemNo\" = 2");
  q.Open();
  EXPECT_EQ(ToUtf8(q.FieldByName(u"Description")->DisplayText()), "Widget");
  // A section that holds a password is refused with an error when it is looked up, not skipped.
  EXPECT_THROW(TDatabaseAliases::Find(u"server"), EDatabaseError);
}

TEST_F(QueryTest, MissingSampleDatabaseSaysWhichFileAndWhatMakesIt) {
  // The expected path is asked of DefaultDatabaseFile, so the check follows wherever that puts the
  // file.
  const std::string file = ToUtf8(TDatabaseAliases::DefaultDatabaseFile(u"DRABBET"));
  TQuery q(nullptr);
  q.SetDatabaseName(u"Drabbet");
  q.SQL()->SetText(u"SELECT * FROM \"Items.db\"");
  try {
    q.Open();
    FAIL() << "a query on the missing sample database opened";
  } catch (const EDatabaseError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(file), std::string::npos) << "the file looked for is named: " << what;
    EXPECT_NE(what.find("sampledb"), std::string::npos) << "the tool that makes it is named: " << what;
    // The Japanese message phrase is also checked.
    EXPECT_NE(what.find("見つかりません"), std::string::npos) << "the message is Japanese: " << what;
  }
}

// A text column's values are kept in chunks of 1M characters, a value never spanning two.
// Texts that end just before, on and after a chunk's end, followed by empty texts and nulls,
// must each come back whole and alone (an empty text after a full chunk once read past it).
struct ChunkCase {
  const char* What;
  // Row r's text is made of the letter 'a' + r, repeated as many times as its length.
  std::vector<int64_t> Lengths;  // of each row's text; -1 for NULL
};
// 2^20 = 1,048,576 characters.
constexpr int64_t kChunk = int64_t(1) << 20;
const ChunkCase kChunkCases[] = {
    {"full chunk then empty", {kChunk, 0}},
    {"full chunk then null", {kChunk, -1}},
    {"full chunk then empty then text", {kChunk, 0, 5}},
    {"two texts fill a chunk then empty texts", {3, kChunk - 3, 0, 0}},
    {"one short of full then empty", {kChunk - 1, 0, 1, 0}},
    {"one over a chunk then empty", {kChunk + 1, 0}},
    {"two chunks exactly then empty and null", {2 * kChunk, 0, -1}},
    {"empty then full chunk then text then empty", {0, kChunk, 2, 0}},
};

// gtest calls this to print a failing parameter by its What, not as raw bytes.
void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.What; }

// Inheriting QueryTest gives each case the temporary folders and the TESTDB alias.
class TextStoreChunks : public QueryTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(TextStoreChunks, EveryTextComesBackWholeAndAlone) {
  const std::vector<int64_t>& lengths = GetParam().Lengths;
  Exec(u"TESTDB", u"CREATE TABLE \"Texts\" (\"No\" INTEGER, \"Body\" TEXT)");
  for (size_t r = 0; r < lengths.size(); ++r) {
    // Row r holds its own letter, so a text cut from a neighbour's shows.
    const std::string value = lengths[r] < 0 ? std::string("NULL")
                                             : "replace(hex(zeroblob(" + std::to_string(lengths[r]) +
                                                   ")), '00', '" + std::string(1, char('a' + r)) + "')";
    Exec(u"TESTDB", FromUtf8("INSERT INTO \"Texts\" VALUES (" + std::to_string(r) + ", " + value + ")"));
  }
  TQuery q(nullptr);
  q.SetDatabaseName(u"TESTDB");
  q.SQL()->SetText(u"SELECT \"Body\" FROM \"Texts\" ORDER BY \"No\"");
  q.Open();
  // A text that swallowed or split a neighbour would change the number of records.
  ASSERT_EQ(q.RecordCount(), static_cast<int>(lengths.size()));
  size_t r = 0;
  // r advances together with Next, so it stays the index of the current row.
  for (q.First(); !q.Eof(); q.Next(), ++r) {
    const TField* f = q.FieldByName(u"Body");
    if (lengths[r] < 0) {
      EXPECT_TRUE(f->IsNull()) << "row " << r + 1 << " holds NULL";
      continue;
    }
    const String text = f->AsString();
    EXPECT_EQ(static_cast<int64_t>(text.size()), lengths[r]) << "length of the text of row " << r + 1;
    // A stray character from a neighbouring row shows up here even when the length is right.
    EXPECT_EQ(text.find_first_not_of(char16_t(u'a' + r)), String::npos)
        << "row " << r + 1 << " holds only '" << char('a' + r) << "'";
  }
}

INSTANTIATE_TEST_SUITE_P(AroundChunkEnds, TextStoreChunks, ::testing::ValuesIn(kChunkCases), ByWhat());

// A query of the statement tables below: the text of its column v, or nullptr where the
// query must be refused as more than one statement.
struct TStatementCase {
  const char* Sql;
  // nullptr means the query must be refused as more than one statement.
  const char* Value;
};

void ExpectOneStatementEach(const char16_t* alias, std::span<const TStatementCase> cases) {
  for (const TStatementCase& c : cases) {
    const std::string got = OpenValue(alias, c.Sql);
    if (c.Value) {
      EXPECT_EQ(got, c.Value) << c.Sql;
    } else {
      // A refusal is recognised by this phrase inside the error text that OpenValue returns.
      EXPECT_NE(got.find("more than one statement"), std::string::npos) << c.Sql << " gave " << got;
    }
  }
}

// A query runs one statement: a ';' inside a text, a quoted name or a comment is no end, and
// a ';' at the end is allowed; a second statement is refused before anything runs.
TEST_F(QueryTest, QueryRunsExactlyOneStatement) {
  const TStatementCase cases[] = {
      {"SELECT 'a;b' AS v", "a;b"},
      {"SELECT 'it''s; fine' AS v;", "it's; fine"},
      {"SELECT 'x' AS v -- ; DELETE FROM \"Items.db\"\n", "x"},
      {"SELECT /* ; */ 'y' AS v ;  -- done", "y"},
      {"SELECT [a;b] AS v FROM (SELECT 'z' AS [a;b])", "z"},
      {"SELECT \"x;y\" AS v FROM (SELECT 'w' AS \"x;y\")", "w"},
      {"SELECT 1 AS v; DELETE FROM \"Items.db\"", nullptr},
      {"SELECT ';' AS v; /* c */ DELETE FROM \"Items.db\"", nullptr},
      {"SELECT 1 AS v;; SELECT 2", nullptr},
  };
  ExpectOneStatementEach(u"TESTDB", cases);
  // The count of 3 shows that none of the DELETEs in the refused cases ran.
  EXPECT_EQ(RowsOf(u"TESTDB", u"Items.db"), 3);
}

TEST_F(QueryTest, ReadOnlyAliasRefusesEveryWrite) {
  TAliasParams p;
  // The same file as TESTDB, opened through a second alias that forbids writing.
  p.Database = FromUtf8(Dir() + "/items.sqlite");
  p.ReadOnly = true;
  TDatabaseAliases::Register(u"READER", p);
  // A write through Open is refused just as one through ExecSQL is.
  EXPECT_NE(OpenValue(u"READER", "DELETE FROM \"Items.db\"").find("error: "), std::string::npos);
  for (const char* sql : {"DELETE FROM \"Items.db\"", "DROP TABLE \"Items.db\"",
                          "INSERT INTO \"Items.db\" (\"ItemNo\") VALUES (9)"}) {
    TQuery q(nullptr);
    q.SetDatabaseName(u"READER");
    q.SQL()->SetText(FromUtf8(sql));
    EXPECT_THROW(q.ExecSQL(), EDatabaseError) << sql;
  }
  // Reading still works through the read-only alias.
  EXPECT_EQ(OpenValue(u"READER", "SELECT \"Description\" AS v FROM \"Items.db\" WHERE \"ItemNo\" = 2"), "Widget");
  TDatabaseAliases::Unregister(u"READER");
  // The writable alias still sees every row, so nothing was changed through the reader.
  EXPECT_EQ(RowsOf(u"TESTDB", u"Items.db"), 3);
}

// The sample database, as the demonstration programs find it, is read-only; so is every
// connection of a program that asks for it (vxrender), whatever the alias says.
TEST_F(QueryTest, SampleDatabaseAndReadOnlyProgramsRefuseWrites) {
  const std::string file = Dir() + "/data/vxreport/DRABBET.sqlite";
  TAliasParams create;
  create.Database = FromUtf8(file);
  create.CreateIfMissing = true;
  TDatabaseAliases::Register(u"MAKER", create);
  // The sample file is built through a writable alias and then left to be found as the default
  // alias.
  Exec(u"MAKER", kCreateItems);
  Exec(u"MAKER", kInsertItems);
  TDatabaseAliases::Unregister(u"MAKER");
  // What a stored form's SQL once did: every row deleted before the query failed.
  EXPECT_NE(OpenValue(u"DRABBET", "DELETE FROM \"Items.db\"").find("error: "), std::string::npos);
  // The default alias of the sample database refuses the DELETE although its file is writable.
  EXPECT_EQ(RowsOf(u"DRABBET", u"Items.db"), 3);

  // The setting is process-wide, so it is reset before the test ends; later tests need writable
  // aliases.
  TDatabaseAliases::SetAlwaysReadOnly(true);
  TQuery q(nullptr);
  q.SetDatabaseName(u"TESTDB");
  q.SQL()->SetText(u"DELETE FROM \"Items.db\"");
  EXPECT_THROW(q.ExecSQL(), EDatabaseError) << "a writable alias in a read-only program";
  EXPECT_EQ(RowsOf(u"TESTDB", u"Items.db"), 3);
  TDatabaseAliases::SetAlwaysReadOnly(false);
  // The same DELETE is run again, this time with writes allowed, and removes all three rows.
  q.ExecSQL();
  EXPECT_EQ(RowsOf(u"TESTDB", u"Items.db"), 0) << "writable again once the program allows it";
}

// PostgreSQL --------------------------------------------------------------------------------

class PostgresQuery : public QueryTest {
 protected:
  // Runs once for the whole suite, so every test shares one server. Without server binaries it
  // stays null and SetUp skips each test. A failed start is kept in startError so each test fails
  // with that reason.
  static void SetUpTestSuite() {
    if (TPgServer::BinDir().empty()) return;
    server = new TPgServer;
    if (!server->Start()) startError = server->Error();
  }
  static void TearDownTestSuite() {
    // Pooled connections are closed before the server that they point at is deleted.
    TDatabaseAliases::CloseConnections();
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    // The skip comes before QueryTest::SetUp, so a skipped test registers nothing.
    if (!server) GTEST_SKIP() << "PostgreSQL server binaries are not installed under /usr/lib/postgresql";
    ASSERT_TRUE(startError.empty()) << "the private PostgreSQL did not start: " << startError;
    QueryTest::SetUp();
    TAliasParams p;
    p.Driver = u"QPSQL";
    // The host is the server's socket directory, so the connection goes through a local socket.
    p.Host = FromUtf8(server->SocketDir());
    p.User = FromUtf8(server->User());
    p.Database = FromUtf8(server->Database());
    TDatabaseAliases::Register(u"PGTEST", p);
    // The suite's database outlives each test, so the table is dropped before being created again.
    Exec(u"PGTEST", u"DROP TABLE IF EXISTS \"Items.db\"");
    Exec(u"PGTEST", kCreateItems);
    Exec(u"PGTEST", kInsertItems);
  }
  void TearDown() override {
    // Matches SetUp's skip, where nothing was registered.
    if (!server) return;
    TDatabaseAliases::Unregister(u"PGTEST");
    QueryTest::TearDown();
  }
  static TPgServer* server;
  static std::string startError;
};
TPgServer* PostgresQuery::server = nullptr;
std::string PostgresQuery::startError;

TEST_F(PostgresQuery, SameTableGivesTheSameFieldsAndTextsAsSqlite) {
  const String sql = u"SELECT * FROM \"Items.db\" ORDER BY \"ItemNo\"";
  TQuery pg(nullptr), lite(nullptr);
  pg.SetDatabaseName(u"PGTEST");
  pg.SQL()->SetText(sql);
  pg.Open();
  ExpectItems(pg, "PostgreSQL");
  lite.SetDatabaseName(u"TESTDB");
  lite.SQL()->SetText(sql);
  lite.Open();
  // ExpectItems has already checked PostgreSQL against kItems; this also confirms each field
  // matches SQLite.
  for (int i = 0; i < pg.FieldCount(); ++i) {
    EXPECT_EQ(pg.Fields(i)->DataType(), lite.Fields(i)->DataType()) << ToUtf8(pg.Fields(i)->FieldName());
    EXPECT_EQ(pg.Fields(i)->DisplayWidth(), lite.Fields(i)->DisplayWidth()) << ToUtf8(pg.Fields(i)->FieldName());
  }
}

TEST_F(PostgresQuery, MoneyReadsAsTheSameCurrencyFieldsAsSqlite) {
  for (const char16_t* alias : {u"PGTEST", u"TESTDB"}) {
    // The PostgreSQL database keeps its tables between tests; for SQLite, whose folder is new, the
    // DROP does nothing.
    Exec(alias, u"DROP TABLE IF EXISTS \"Parts.db\"");
    Exec(alias, kCreateParts);
    Exec(alias, kInsertParts);
  }
  TQuery pg(nullptr), lite(nullptr);
  pg.SetDatabaseName(u"PGTEST");
  pg.SQL()->SetText(kSelectMoney);
  pg.Open();
  ExpectItems(pg, "PostgreSQL", kMoney);
  lite.SetDatabaseName(u"TESTDB");
  lite.SQL()->SetText(kSelectMoney);
  lite.Open();
  ExpectItems(lite, "SQLite", kMoney);
  // The amounts themselves, not only their texts: the server wrote cents.
  pg.First();
  pg.Next();
  // Checks the amounts behind the texts: the server's money text is read back into the value
  // -1234.5.
  EXPECT_EQ(pg.FieldByName(u"Cost")->AsFloat(), -1234.5);
  EXPECT_EQ(pg.FieldByName(u"Scaled")->AsFloat(), -2469.0);
}

TEST_F(PostgresQuery, SqlErrorCarriesTheServersMessage) {
  TQuery q(nullptr);
  // The alias is given in lower case, so the PostgreSQL alias lookup also ignores case.
  q.SetDatabaseName(u"pgtest");
  q.SQL()->SetText(u"SELECT * FROM \"Missing.db\"");
  try {
    q.Open();
    FAIL() << "a query on a missing table opened";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Missing.db"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(q.Active());
}

TEST_F(PostgresQuery, QueryRunsExactlyOneStatement) {
  // PostgreSQL rules: $$…$$ and tagged $t$…$t$ quote texts, and a $$ inside a $t$ quote is plain
  // text. E'' strings escape a quote with a backslash, and block comments nest, so the ';' between
  // the two closers is still inside a comment.
  const TStatementCase cases[] = {
      {"SELECT $$a;b$$ AS v", "a;b"},
      {"SELECT $t$ $$; $t$ AS v;", " $$; "},
      {"SELECT E'\\';' AS v", "';"},
      {"SELECT /* /* ; */ ; */ 'n' AS v", "n"},
      {"SELECT 1 AS v; DROP TABLE \"Items.db\" CASCADE", nullptr},
      {"SELECT $$x$$ AS v; DELETE FROM \"Items.db\"", nullptr},
      {"SELECT E'\\'' AS v; DELETE FROM \"Items.db\"", nullptr},
  };
  ExpectOneStatementEach(u"PGTEST", cases);
  // The count of 3 shows that neither the DROP nor the DELETEs of the refused cases ran.
  EXPECT_EQ(RowsOf(u"PGTEST", u"Items.db"), 3) << "the writable alias's table is whole";
}

TEST_F(PostgresQuery, ReadOnlyAliasRefusesWritesAndKeepsNoSessionChange) {
  TAliasParams p;
  p.Driver = u"QPSQL";
  p.Host = FromUtf8(server->SocketDir());
  p.User = FromUtf8(server->User());
  p.Database = FromUtf8(server->Database());
  p.ReadOnly = true;
  TDatabaseAliases::Register(u"PGREADER", p);
  EXPECT_NE(OpenValue(u"PGREADER", "DELETE FROM \"Items.db\"").find("error: "), std::string::npos);
  // A setting the statement makes is rolled back with its read-only transaction.
  EXPECT_EQ(OpenValue(u"PGREADER", "SELECT set_config('default_transaction_read_only', 'off', false) AS v"), "off");
  for (const char* sql : {"SET default_transaction_read_only = off", "DELETE FROM \"Items.db\"",
                          "DROP TABLE \"Items.db\" CASCADE"}) {
    TQuery q(nullptr);
    q.SetDatabaseName(u"PGREADER");
    q.SQL()->SetText(FromUtf8(sql));
    try {
      // Whether each statement throws does not matter here; only the session's state afterwards is
      // checked.
      q.ExecSQL();
    } catch (const EDatabaseError&) {
    }
  }
  // Still "on", so no SET or set_config survived into later queries on the connection.
  EXPECT_EQ(OpenValue(u"PGREADER", "SELECT current_setting('default_transaction_read_only') AS v"), "on");
  TDatabaseAliases::Unregister(u"PGREADER");
  // The writable alias still finds every row.
  EXPECT_EQ(RowsOf(u"PGTEST", u"Items.db"), 3);
}

// A server that accepts but never answers (stopped with SIGSTOP) ends a query with an error
// after the read timeout, and a new connection after the connect timeout.
TEST(PostgresConnection, SilentServerEndsQueriesWithinTheTimeouts) {
  if (TPgServer::BinDir().empty()) GTEST_SKIP() << "PostgreSQL server binaries are not installed";
  // A server of its own, since freezing the suite's shared server would hold up other tests.
  TPgServer server;
  ASSERT_TRUE(server.Start()) << server.Error();
  TAliasParams p;
  p.Driver = u"QPSQL";
  p.Host = FromUtf8(server.SocketDir());
  p.User = FromUtf8(server.User());
  p.Database = FromUtf8(server.Database());
  // Both timeouts are in seconds, matching the "2 seconds" that the error text must contain.
  p.ConnectTimeout = 2;
  p.ReadTimeout = 2;
  TDatabaseAliases::Register(u"PGSILENT", p);
  // This first query opens the connection while the server still answers.
  EXPECT_EQ(OpenValue(u"PGSILENT", "SELECT 'up' AS v"), "up");

  ASSERT_TRUE(server.Freeze());
  // Without timeouts the queries would wait forever: the server goes on after 30 s, so that
  // the test fails instead of hanging.
  std::mutex lock;
  std::condition_variable wake;
  bool done = false;
  // The guard waits up to 30 s for done; if that runs out it thaws the server, so a query stuck
  // without a timeout returns and the test fails instead of hanging. It captures locals by
  // reference and is joined before they go.
  std::thread guard([&] {
    std::unique_lock<std::mutex> l(lock);
    if (!wake.wait_for(l, std::chrono::seconds(30), [&] { return done; })) server.Thaw();
  });
  using Clock = std::chrono::steady_clock;
  auto timed = [&](const char* what, const char* says) {
    const Clock::time_point start = Clock::now();
    const std::string got = OpenValue(u"PGSILENT", "SELECT 'up' AS v");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_NE(got.find(says), std::string::npos) << what << ": expected an error saying '" << says << "', got " << got;
    // 10 s leaves room above the 2 s timeout for slow machines, yet stays far below the guard's 30
    // s.
    EXPECT_LT(seconds, 10) << what << " took " << seconds << " s with a 2 s timeout";
  };
  // The first query runs on the connection opened above and hits the read timeout.
  timed("a query on the open connection", "did not answer within 2 seconds");
  // After the read timeout the next query makes a new connection, which the frozen server accepts
  // but never answers, so the connect timeout ends it.
  timed("a new connection", "timeout");
  {
    std::lock_guard<std::mutex> l(lock);
    // done is set under the lock, so the guard's predicate sees it and the guard leaves without
    // thawing.
    done = true;
  }
  wake.notify_all();
  guard.join();
  server.Thaw();
  // The connection dropped on the timeout is not reused; this query connects afresh to the thawed
  // server.
  EXPECT_EQ(OpenValue(u"PGSILENT", "SELECT 'back' AS v"), "back") << "the next query connects afresh";
  TDatabaseAliases::Unregister(u"PGSILENT");
}

TEST(PostgresConnection, LostServerRaisesAndLeavesTheQueryClosed) {
  if (TPgServer::BinDir().empty()) GTEST_SKIP() << "PostgreSQL server binaries are not installed";
  TPgServer server;
  ASSERT_TRUE(server.Start()) << server.Error();
  TAliasParams p;
  p.Driver = u"QPSQL";
  p.Host = FromUtf8(server.SocketDir());
  p.User = FromUtf8(server.User());
  p.Database = FromUtf8(server.Database());
  TDatabaseAliases::Register(u"PGLOST", p);
  TQuery q(nullptr);
  q.SetDatabaseName(u"PGLOST");
  q.SQL()->SetText(u"SELECT 1 AS one");
  q.Open();
  EXPECT_EQ(ToUtf8(q.FieldByName(u"one")->DisplayText()), "1");
  // Close leaves the alias's connection open, so the next Open would reuse it.
  q.Close();
  server.Stop();
  // The kept connection now points at a stopped server, and reopening raises instead of hanging or
  // reading stale state.
  EXPECT_THROW(q.Open(), EDatabaseError) << "the connection was kept open, then the server went";
  EXPECT_FALSE(q.Active());
  // No fields remain from the earlier successful open.
  EXPECT_EQ(q.FieldCount(), 0);
  TDatabaseAliases::Unregister(u"PGLOST");
}

}  // namespace
