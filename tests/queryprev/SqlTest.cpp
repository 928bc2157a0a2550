// The list report over SQL queries: SQLite through an alias, and the same report from a
// private PostgreSQL server, which must record the same pages.
#include <QTemporaryDir>

#include "QueryPrevFixture.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "support/PgServer.h"

using namespace vx;

namespace {

// The quoted identifiers and plain column types are used so that both SQLite and PostgreSQL accept
// the same statement. Amount is NUMERIC(10,2), so sums such as 30.5 must print the same from
// either database for the comparison test to pass.
const String kCreate =
    u"CREATE TABLE \"Sales\" (\"CustNo\" INTEGER, \"Company\" VARCHAR(20), "
    u"\"Description\" VARCHAR(20), \"Qty\" INTEGER, \"Amount\" NUMERIC(10,2))";
// Acme has two Bolt rows (Qty 1 and 2, Amount 10.5 and 20) and one ナット row. Borg has one ナット row
// and one Wheel row. The grand totals are Qty 1+2+4+1+2 = 10 and Amount 10.5+20+20+5+1200 =
// 1255.5, which the SQLite test checks.
const String kInsert =
    u"INSERT INTO \"Sales\" VALUES (1, 'Acme', 'Bolt', 1, 10.5), (1, 'Acme', 'Bolt', 2, 20), "
    u"(1, 'Acme', 'ナット', 4, 20), (2, 'Borg', 'ナット', 1, 5), (2, 'Borg', 'Wheel', 2, 1200)";
// The ordering keeps each customer's rows together, with its descriptions together inside them. It
// also gives both databases the same row order, which the page-for-page comparison depends on.
const String kSelect = u"SELECT * FROM \"Sales\" ORDER BY \"CustNo\", \"Description\", \"Qty\"";

// Runs one statement that returns no rows through a short-lived query bound to the alias.
void Exec(const char16_t* alias, const String& sql) {
  TQuery q(nullptr);
  q.SetDatabaseName(alias);
  q.SQL()->SetText(sql);
  q.ExecSQL();
}

// What a run recorded: every cell text with its place, and every line.
struct TRecorded {
  // Each entry is page, left, top and text. The text is converted to UTF-8 so that it compares
  // with string literals and prints readably in failure messages.
  std::vector<std::tuple<int, Integer, Integer, std::string>> cells;
  // Each entry is x1, y1, x2, y2 and pen width, gathered from every page in page order.
  std::vector<std::tuple<double, double, double, double, double>> lines;
  int pages = 0;
  bool operator==(const TRecorded&) const = default;
};

}  // namespace

class SqlReportTest : public QueryPrevTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Points the XDG data and config homes into the temporary folder, so that anything written
    // there is removed together with dir_.
    setenv("XDG_DATA_HOME", (dir_.path() + "/data").toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toUtf8().constData(), 1);
    TAliasParams p;
    p.Database = dir_.filePath("sales.sqlite").toStdU16String();
    // With CreateIfMissing set, the SQLite file is created by the first Exec. Every test therefore
    // starts with a freshly created and filled Sales table.
    p.CreateIfMissing = true;
    TDatabaseAliases::Register(u"LISTDB", p);
    Exec(u"LISTDB", kCreate);
    Exec(u"LISTDB", kInsert);
  }
  void TearDown() override {
    TDatabaseAliases::Unregister(u"LISTDB");
    TDatabaseAliases::CloseConnections();
    // The variables are removed rather than restored to any earlier value.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }

  // The column left edges follow from the left margin and the widths: 100, 250, 650, 1050 and
  // 1200. Rows are 64 high, starting at the top margin of 200.
  TRecorded RunOn(const char16_t* alias) {
    TQuery q(nullptr);
    q.SetName(u"Query1");
    q.SetDatabaseName(alias);
    q.SQL()->SetText(kSelect);
    TRecordingReport r(nullptr);
    r.SetLeftMargin(100);
    r.SetTopMargin(200);
    r.SetBottomMargin(200);
    r.SetCellHeight(64);
    r.SetDataSet(&q);
    // The query is open only while the columns are added, and is closed before the run. DrawReport
    // therefore has to open it itself and, as checked below, leave it closed afterwards.
    q.Open();
    const char16_t* fields[] = {u"CustNo", u"Company", u"Description", u"Qty", u"Amount"};
    const Integer widths[] = {150, 400, 400, 150, 300};
    for (int i = 0; i < 5; ++i) {
      TvxQueryColumn& c = *r.Columns()->Add();
      c.SetFieldName(fields[i]);
      c.SetWidth(widths[i]);
    }
    q.Close();
    // Company and Description form the groups, and Qty and Amount are summed at each group break.
    // TotalPrint adds a grand-total row at the end.
    r.Columns()->Items(1)->SetGrouping(true);
    r.Columns()->Items(2)->SetGrouping(true);
    r.Columns()->Items(3)->SetSumPrint(true);
    r.Columns()->Items(4)->SetSumPrint(true);
    r.SetTotalPrint(true);
    EXPECT_TRUE(r.DrawReport());
    EXPECT_FALSE(q.Active()) << "the run opened the query, so it closes it again";
    TRecorded out;
    out.pages = r.PageCount();
    for (const auto& c : r.Cells) out.cells.emplace_back(c.page, c.rect.Left, c.rect.Top, U8(c.text));
    for (const auto& page : r.Pages())
      for (const TSeg& s : Lines(*page)) out.lines.emplace_back(s.x1, s.y1, s.x2, s.y2, s.width);
    return out;
  }

  QTemporaryDir dir_;
};

TEST_F(SqlReportTest, SqliteQueryPrintsGroupsAndTotals) {
  const TRecorded rec = RunOn(u"LISTDB");
  EXPECT_EQ(rec.pages, 1);
  auto cellAt = [&](Integer left, Integer top) {
    for (const auto& [page, l, t, text] : rec.cells)
      if (l == left && t == top) return text;
    return std::string("<none>");
  };
  // Rows: title, Acme Bolt ×2, Bolt total, Acme ナット, ナット total, Acme total, Borg ...
  EXPECT_EQ(cellAt(100 + 150, 264), "Acme");
  // Row 4 is 200 + 4*64 = 456, the Acme ナット row. Row 3, at 392, holds the Bolt total: Qty 1+2 = 3
  // and Amount 10.5+20 = 30.5.
  EXPECT_EQ(cellAt(100 + 150 + 400, 200 + 4 * 64), "ナット");
  const Integer qtyX = 100 + 150 + 400 + 400, amountX = qtyX + 150;
  EXPECT_EQ(cellAt(qtyX, 200 + 3 * 64), "3");
  EXPECT_EQ(cellAt(amountX, 200 + 3 * 64), "30.5");
  // Row 6 is the Acme total, Qty 1+2+4 = 7.
  EXPECT_EQ(cellAt(qtyX, 200 + 6 * 64), "7");
  const Integer grand = 200 + 12 * 64;  // after Borg's two groups and its company total
  EXPECT_EQ(cellAt(qtyX, grand), "10");
  EXPECT_EQ(cellAt(amountX, grand), "1255.5");
}

TEST_F(SqlReportTest, PostgresRecordsTheSamePagesAsSqlite) {
  // Skips rather than fails where no server binaries exist. The private server is reached through
  // its socket directory.
  if (TPgServer::BinDir().empty()) GTEST_SKIP() << "PostgreSQL server binaries are not installed";
  TPgServer server;
  ASSERT_TRUE(server.Start()) << "the private PostgreSQL did not start: " << server.Error();
  TAliasParams p;
  p.Driver = u"QPSQL";
  p.Host = FromUtf8(server.SocketDir());
  p.User = FromUtf8(server.User());
  p.Database = FromUtf8(server.Database());
  TDatabaseAliases::Register(u"LISTPG", p);
  Exec(u"LISTPG", kCreate);
  Exec(u"LISTPG", kInsert);
  const TRecorded pg = RunOn(u"LISTPG");
  const TRecorded lite = RunOn(u"LISTDB");
  // The alias is unregistered and its connections closed while server is still alive, before it is
  // destroyed at the end of the test.
  TDatabaseAliases::Unregister(u"LISTPG");
  TDatabaseAliases::CloseConnections();
  EXPECT_EQ(pg.pages, lite.pages);
  EXPECT_EQ(pg.cells, lite.cells);
  EXPECT_EQ(pg.lines, lite.lines);
  // Keeps the equality checks from passing when both runs recorded nothing.
  EXPECT_FALSE(lite.cells.empty());
}
