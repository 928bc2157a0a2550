// The sample database: rows with repeat orders, the embedded file replaced whole by concurrent
// writers and never through a link or onto a device, and a load into a server that is all or
// nothing and takes turns with another load.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "support/AtomicTemporaries.h"
#include "support/PgServer.h"
#include "tools/sampledb/SampleDb.h"

using namespace vx;

namespace {

int64_t Count(const String& alias, const String& table) {
  TQuery q(nullptr);
  q.SetDatabaseName(alias);
  q.SQL()->SetText(u"SELECT COUNT(*) AS n FROM \"" + table + u"\"");
  q.Open();
  return q.FieldByName(u"n")->AsInteger();
}

// The row counts of the four tables, or the error that reading them raised.
std::string Counts(const String& alias) {
  try {
    std::string out;
    for (const char16_t* t : {u"Customer.db", u"Orders.db", u"Items.db", u"Parts.db"})
      out += std::to_string(Count(alias, t)) + " ";
    return out;
  } catch (const std::exception& e) {
    return e.what();
  }
}

std::string Expected(const sampledb::TSampleData& d) {
  return std::to_string(d.Customers.size()) + " " + std::to_string(d.Orders.size()) + " " +
         std::to_string(d.Items.size()) + " " + std::to_string(d.Parts.size()) + " ";
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  return out;
}

}  // namespace

// Customers buy some parts again, on other days: the part subtotals of Quorvik and Munzel then
// add up several lines. An order never holds a part twice, and no customer buys a part twice
// on one day, so the demos' sort keys (customer, part, date or order) order every row.
TEST(SampleData, CustomersOrderPartsAgainOnOtherDays) {
  const sampledb::TSampleData d = sampledb::Generate();
  std::map<int, const sampledb::TOrder*> order;
  for (const auto& o : d.Orders) order[o.OrderNo] = &o;
  std::set<std::pair<int, int>> inOrder;                  // order, part
  std::set<std::tuple<int, int, std::string>> onDay;      // customer, part, date
  std::map<std::pair<int, int>, int> lines;               // customer, part -> lines
  for (const auto& i : d.Items) {
    const sampledb::TOrder& o = *order.at(i.OrderNo);
    EXPECT_TRUE(inOrder.insert({i.OrderNo, i.PartNo}).second) << "order " << i.OrderNo << " holds part "
                                                              << i.PartNo << " twice";
    EXPECT_TRUE(onDay.insert({o.CustNo, i.PartNo, o.SaleDate}).second)
        << "customer " << o.CustNo << " buys part " << i.PartNo << " twice on " << o.SaleDate;
    ++lines[{o.CustNo, i.PartNo}];
  }
  int repeated = 0, regularsRepeated = 0;
  for (const auto& [key, n] : lines)
    if (n > 1) {
      ++repeated;
      if (key.first <= 1351) ++regularsRepeated;
    }
  EXPECT_GT(repeated, static_cast<int>(lines.size()) / 10)
      << repeated << " of " << lines.size() << " customer-part pairs have more than one line";
  EXPECT_GE(regularsRepeated, 12) << "repeat orders among the customers Quorvik and Munzel list";
}

class SampleDbTest : public ::testing::Test {
 protected:
  SampleDbTest() {
    setenv("XDG_DATA_HOME", (dir_.path() + "/data").toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toUtf8().constData(), 1);
    file_ = ToUtf8(TDatabaseAliases::DefaultDatabaseFile(u"DRABBET"));
    folder_ = std::filesystem::path(file_).parent_path().string();
  }
  ~SampleDbTest() override {
    TDatabaseAliases::CloseConnections();
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }
  QTemporaryDir dir_;
  std::string file_, folder_;
};

// Writers running at once each finish, and the file is whole afterwards with nothing of
// theirs beside it (they shared one ".new" file, and one removed it under the other).
TEST_F(SampleDbTest, ConcurrentWritersOfTheEmbeddedFileAllFinish) {
  constexpr int kWriters = 3;
  std::vector<std::string> errors(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&errors, w] {
      try {
        sampledb::WriteEmbedded(u"DRABBET");
      } catch (const std::exception& e) {
        errors[w] = e.what();
      }
      TDatabaseAliases::CloseConnections();
    });
  for (std::thread& t : writers) t.join();
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(errors[w], "") << "writer " << w;
  EXPECT_EQ(Counts(u"DRABBET"), Expected(sampledb::Generate()));
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"DRABBET.sqlite"});
}

// Only a plain file is replaced. A link, a FIFO (as a device would be) or a folder in its
// place is refused before anything is written, stays as it was, and nothing is left beside it.
struct TPlaceCase {
  const char* Name;
  int (*Make)(const std::string& path, const std::string& elsewhere);
};
void PrintTo(const TPlaceCase& c, std::ostream* os) { *os << c.Name; }

class EmbeddedTargetTest : public SampleDbTest, public ::testing::WithParamInterface<TPlaceCase> {};

TEST_P(EmbeddedTargetTest, IsRefusedAndLeftAlone) {
  std::filesystem::create_directories(folder_);
  const std::string elsewhere = dir_.path().toStdString() + "/elsewhere.sqlite";
  std::ofstream(elsewhere) << "not a database";
  ASSERT_EQ(GetParam().Make(file_, elsewhere), 0) << GetParam().Name;
  struct stat before {};
  ASSERT_EQ(::lstat(file_.c_str(), &before), 0);
  try {
    sampledb::WriteEmbedded(u"DRABBET");
    ADD_FAILURE() << "a " << GetParam().Name << " at " << file_ << " was written";
  } catch (const EFCreateError& e) {
    EXPECT_NE(std::string(e.what()).find(file_), std::string::npos) << "the error names the file: " << e.what();
  }
  struct stat after {};
  ASSERT_EQ(::lstat(file_.c_str(), &after), 0) << "the " << GetParam().Name << " is still there";
  EXPECT_EQ(after.st_ino, before.st_ino) << "the " << GetParam().Name << " was replaced";
  EXPECT_EQ(after.st_mode, before.st_mode);
  std::ifstream in(elsewhere);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "not a database") << "the link's target was written";
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"DRABBET.sqlite"}) << "files left beside it";
}

INSTANTIATE_TEST_SUITE_P(
    SampleDb, EmbeddedTargetTest,
    ::testing::Values(
        TPlaceCase{"symbolic_link",
                   [](const std::string& p, const std::string& e) { return ::symlink(e.c_str(), p.c_str()); }},
        TPlaceCase{"fifo", [](const std::string& p, const std::string&) { return ::mkfifo(p.c_str(), 0600); }},
        TPlaceCase{"folder", [](const std::string& p, const std::string&) { return ::mkdir(p.c_str(), 0700); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// A load into a server is one transaction: one that fails half-way (here on a duplicate order
// number in its third table, as a kill there would end it) leaves the previous rows in full,
// where it used to leave the tables dropped or half-filled. Loads started together take
// turns and each leaves the whole data.
class PgLoadTest : public SampleDbTest {
 protected:
  void SetUp() override {
    if (TPgServer::BinDir().empty()) GTEST_SKIP() << "PostgreSQL server binaries are not installed";
    ASSERT_TRUE(server_.Start()) << "the private PostgreSQL did not start: " << server_.Error();
    TAliasParams p;
    p.Driver = u"QPSQL";
    p.Host = FromUtf8(server_.SocketDir());
    p.User = FromUtf8(server_.User());
    p.Database = FromUtf8(server_.Database());
    TDatabaseAliases::Register(u"DRABBET", p);
  }
  void TearDown() override {
    TDatabaseAliases::Unregister(u"DRABBET");
    TDatabaseAliases::CloseConnections();
  }
  TPgServer server_;
};

TEST_F(PgLoadTest, AFailedLoadLeavesThePreviousRows) {
  const sampledb::TSampleData good = sampledb::Generate();
  sampledb::Load(u"DRABBET", good);
  ASSERT_EQ(Counts(u"DRABBET"), Expected(good));
  sampledb::TSampleData bad = good;
  bad.Customers.pop_back();
  bad.Orders.push_back(bad.Orders.front());  // the primary key refuses it
  EXPECT_THROW(sampledb::Load(u"DRABBET", bad), EDatabaseError);
  EXPECT_EQ(Counts(u"DRABBET"), Expected(good)) << "rows after the failed load";
  // The connection is usable again: the failed transaction was ended.
  sampledb::Load(u"DRABBET", good);
  EXPECT_EQ(Counts(u"DRABBET"), Expected(good));
}

TEST_F(PgLoadTest, ConcurrentLoadsTakeTurns) {
  constexpr int kLoaders = 3;
  const sampledb::TSampleData data = sampledb::Generate();
  std::vector<std::string> errors(kLoaders);
  std::vector<std::thread> loaders;
  for (int l = 0; l < kLoaders; ++l)
    loaders.emplace_back([&, l] {
      try {
        sampledb::Load(u"DRABBET", data);
      } catch (const std::exception& e) {
        errors[l] = e.what();
      }
      TDatabaseAliases::CloseConnections();
    });
  for (std::thread& t : loaders) t.join();
  for (int l = 0; l < kLoaders; ++l) EXPECT_EQ(errors[l], "") << "loader " << l;
  EXPECT_EQ(Counts(u"DRABBET"), Expected(data));
}
