// TQuery over SQLite and a private PostgreSQL, the alias registry, and the failures that must
// leave a query closed.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/data/Database.h"
#include "platform/data/Fields.h"
#include "platform/data/Query.h"
#include "support/PgServer.h"

using namespace vx;

namespace {

// The same table in both databases; identifiers are quoted so that PostgreSQL keeps their case.
const char16_t* const kCreateItems =
    u"CREATE TABLE \"Items.db\" (\"ItemNo\" INTEGER, \"PartNo\" INTEGER, \"Description\" "
    u"VARCHAR(30), \"Qty\" SMALLINT, \"Price\" NUMERIC(10,2), \"Discount\" DOUBLE PRECISION, "
    u"\"Shipped\" DATE, \"Stamp\" TIMESTAMP, \"Paid\" BOOLEAN, \"Memo\" TEXT)";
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
  std::vector<const char*> Texts;  // display text of each record
};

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
const char16_t* const kInsertParts =
    u"INSERT INTO \"Parts.db\" VALUES (1, 24800, 0.5), (2, -1234.5, 2), (3, NULL, 1)";
const char16_t* const kSelectMoney =
    u"SELECT p.\"Cost\", i.\"Qty\" * p.\"Cost\" AS \"Sales\", p.\"Cost\" * p.\"Rate\" \"Scaled\"\n"
    u"FROM \"Items.db\" i JOIN \"Parts.db\" p ON p.\"PartNo\" = i.\"ItemNo\"\n"
    u"ORDER BY i.\"ItemNo\"";
const std::vector<ExpectedField> kMoney = {
    {"Cost", ftCurrency, 10, taRightJustify, {"¥24,800", "-¥1,235", ""}},
    {"Sales", ftCurrency, 10, taRightJustify, {"¥74,400", "¥2,469", ""}},
    {"Scaled", ftCurrency, 10, taRightJustify, {"¥12,400", "-¥2,469", ""}},
};

void Exec(const char16_t* alias, const String& sql) {
  TQuery q(nullptr);
  q.SetDatabaseName(alias);
  q.SQL()->SetText(sql);
  q.ExecSQL();
}

// Checks every field and every record of a query against a table (kItems by default).
void ExpectItems(TQuery& q, const std::string& where, const std::vector<ExpectedField>& expected = kItems) {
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
  for (size_t r = 0; r < 3; ++r) {
    ASSERT_FALSE(q.Eof()) << where << ": record " << r + 1 << " missing";
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(ToUtf8(q.Fields(static_cast<int>(i))->DisplayText()), expected[i].Texts[r])
          << where << ", record " << r + 1 << ", field " << expected[i].Name;
    q.Next();
  }
  EXPECT_TRUE(q.Eof()) << where;
}

// Every test gets its own data and config folders, so the machine's aliases are never read.
class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    setenv("XDG_DATA_HOME", (Dir() + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Dir() + "/config").c_str(), 1);
    TAliasParams p;
    p.Database = FromUtf8(Dir() + "/items.sqlite");
    p.CreateIfMissing = true;
    TDatabaseAliases::Register(u"TESTDB", p);
    Exec(u"testdb", kCreateItems);
    Exec(u"TestDB", kInsertItems);
  }
  void TearDown() override {
    TDatabaseAliases::Unregister(u"TESTDB");
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }
  std::string Dir() const { return dir.path().toStdString(); }
  QTemporaryDir dir;
};

TEST_F(QueryTest, SqliteTableGivesTypedFieldsAndJapaneseTexts) {
  TQuery q(nullptr);
  q.SetDatabaseName(u"TESTDB");
  q.SQL()->SetText(u"SELECT * FROM \"Items.db\" ORDER BY \"ItemNo\"");
  q.Open();
  ExpectItems(q, "SQLite");
  EXPECT_EQ(q.RecordCount(), 3);
}

TEST_F(QueryTest, ExpressionColumnsTakeTheTypeOfTheirFirstValue) {
  TQuery q(nullptr);
  q.SetDatabaseName(u"TESTDB");
  q.SQL()->SetText(u"SELECT NULL AS n, \"Qty\" * 2 AS twice, 'x' || \"Description\" AS label "
                   u"FROM \"Items.db\" ORDER BY \"ItemNo\"");
  q.Open();
  EXPECT_EQ(q.FieldByName(u"TWICE")->DataType(), ftLargeint);
  EXPECT_EQ(ToUtf8(q.FieldByName(u"twice")->DisplayText()), "6");
  EXPECT_EQ(q.FieldByName(u"label")->DataType(), ftString);
  EXPECT_EQ(ToUtf8(q.FieldByName(u"label")->DisplayText()), "x商品A");
  EXPECT_EQ(q.FieldByName(u"n")->DataType(), ftString) << "an all-null column reads as text";
}

TEST_F(QueryTest, PersistentCurrencyFieldShowsTheNumericColumnAsMoney) {
  TComponent form(nullptr);
  auto* q = new TQuery(&form);
  q->SetDatabaseName(u"TESTDB");
  q->SQL()->SetText(u"SELECT \"ItemNo\", \"Price\" FROM \"Items.db\" ORDER BY \"ItemNo\"");
  auto* price = new TCurrencyField(&form);
  price->SetFieldName(u"Price");
  price->SetDataSet(q);
  q->Open();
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
  EXPECT_EQ(ToUtf8(q.FieldByName(u"total")->DisplayText()), "¥76,869");
  EXPECT_EQ(q.FieldByName(u"twice")->DataType(), ftLargeint);
}

TEST_F(QueryTest, SqlErrorLeavesTheQueryClosedWithTheDriversMessage) {
  TQuery q(nullptr);
  q.SetDatabaseName(u"TESTDB");
  q.SQL()->SetText(u"SELECT * FROM \"Items.db\"");
  q.Open();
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
  EXPECT_THROW(q.First(), EDatabaseError);
}

TEST_F(QueryTest, ExecSqlReportsAFailedStatement) {
  TQuery q(nullptr);
  q.SetDatabaseName(u"TESTDB");
  q.SQL()->SetText(u"UPDATE \"Items.db\" SET \"Nope\" = 1");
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
    EXPECT_EQ(std::string(e.what()), "Alias 'Nowhere' not found");
  }
  EXPECT_FALSE(q.Active());
}

TEST_F(QueryTest, RegisteredSqliteFileIsNotCreatedUnlessAsked) {
  TAliasParams p;
  p.Database = FromUtf8(Dir() + "/absent.sqlite");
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
  EXPECT_EQ(ToUtf8(TDatabaseAliases::DefaultDatabaseFile(u"Drabbet")), file);
  EXPECT_FALSE(TDatabaseAliases::Find(u"drabbet")) << "no file yet: the alias is missing";
  TAliasParams create;
  create.Database = FromUtf8(file);
  create.CreateIfMissing = true;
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
  std::ofstream(Dir() + "/config/vxreport/aliases.ini")
      << "[Shop]\ndriver=sqlite\ndatabase=" << Dir() << "/items.sqlite\n"
      << "[Server]\ndriver=postgresql\nhost=db.example\nuser=report\npassword=secret\n";
  std::optional<TAliasParams> shop = TDatabaseAliases::Find(u"SHOP");
  ASSERT_TRUE(shop);
  EXPECT_EQ(shop->Driver, u"QSQLITE");
  TQuery q(nullptr);
  q.SetDatabaseName(u"shop");
  q.SQL()->SetText(u"SELECT \"Description\" FROM \"Items.db\" WHERE \"ItemNo\" = 2");
  q.Open();
  EXPECT_EQ(ToUtf8(q.FieldByName(u"Description")->DisplayText()), "Widget");
  EXPECT_THROW(TDatabaseAliases::Find(u"server"), EDatabaseError);
}

// PostgreSQL --------------------------------------------------------------------------------

class PostgresQuery : public QueryTest {
 protected:
  static void SetUpTestSuite() {
    if (TPgServer::BinDir().empty()) return;
    server = new TPgServer;
    if (!server->Start()) startError = server->Error();
  }
  static void TearDownTestSuite() {
    TDatabaseAliases::CloseConnections();
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    if (!server) GTEST_SKIP() << "PostgreSQL server binaries are not installed under /usr/lib/postgresql";
    ASSERT_TRUE(startError.empty()) << "the private PostgreSQL did not start: " << startError;
    QueryTest::SetUp();
    TAliasParams p;
    p.Driver = u"QPSQL";
    p.Host = FromUtf8(server->SocketDir());
    p.User = FromUtf8(server->User());
    p.Database = FromUtf8(server->Database());
    TDatabaseAliases::Register(u"PGTEST", p);
    Exec(u"PGTEST", u"DROP TABLE IF EXISTS \"Items.db\"");
    Exec(u"PGTEST", kCreateItems);
    Exec(u"PGTEST", kInsertItems);
  }
  void TearDown() override {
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
  for (int i = 0; i < pg.FieldCount(); ++i) {
    EXPECT_EQ(pg.Fields(i)->DataType(), lite.Fields(i)->DataType()) << ToUtf8(pg.Fields(i)->FieldName());
    EXPECT_EQ(pg.Fields(i)->DisplayWidth(), lite.Fields(i)->DisplayWidth()) << ToUtf8(pg.Fields(i)->FieldName());
  }
}

TEST_F(PostgresQuery, MoneyReadsAsTheSameCurrencyFieldsAsSqlite) {
  for (const char16_t* alias : {u"PGTEST", u"TESTDB"}) {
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
  EXPECT_EQ(pg.FieldByName(u"Cost")->AsFloat(), -1234.5);
  EXPECT_EQ(pg.FieldByName(u"Scaled")->AsFloat(), -2469.0);
}

TEST_F(PostgresQuery, SqlErrorCarriesTheServersMessage) {
  TQuery q(nullptr);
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
  q.Close();
  server.Stop();
  EXPECT_THROW(q.Open(), EDatabaseError) << "the connection was kept open, then the server went";
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(q.FieldCount(), 0);
  TDatabaseAliases::Unregister(u"PGLOST");
}

}  // namespace
