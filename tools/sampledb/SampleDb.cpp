#include "tools/sampledb/SampleDb.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/AtomicFile.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeExit.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"

using namespace vx;

namespace sampledb {
namespace {

// SplitMix64: small, fast, and the same sequence on every compiler and library, which the
// standard distributions do not promise.
class TRandom {
 public:
  explicit TRandom(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }

 private:
  uint64_t s_;
};

struct TPlace {
  const char* City;
  const char* ZipPrefix;
  const char* AreaCode;
};

const TPlace kPlaces[] = {
    {"東京都千代田区", "101", "03"},         {"東京都中央区", "104", "03"},
    {"東京都港区", "105", "03"},             {"東京都新宿区", "160", "03"},
    {"東京都渋谷区", "150", "03"},           {"東京都品川区", "141", "03"},
    {"神奈川県横浜市中区", "231", "045"},    {"神奈川県川崎市川崎区", "210", "044"},
    {"埼玉県さいたま市大宮区", "330", "048"}, {"千葉県千葉市中央区", "260", "043"},
    {"大阪府大阪市北区", "530", "06"},       {"大阪府大阪市中央区", "541", "06"},
    {"京都府京都市下京区", "600", "075"},    {"兵庫県神戸市中央区", "650", "078"},
    {"愛知県名古屋市中区", "460", "052"},    {"福岡県福岡市博多区", "812", "092"},
    {"北海道札幌市中央区", "060", "011"},    {"宮城県仙台市青葉区", "980", "022"},
    {"広島県広島市中区", "730", "082"},      {"静岡県静岡市葵区", "420", "054"},
};

const char* const kTowns[] = {"本町", "栄町", "緑町", "幸町", "末広町", "旭町",
                              "錦町", "新町", "元町", "中町", "若松町", "桜木町"};

const char* const kStems[] = {"青葉", "朝日", "東洋", "大和", "富士見", "北斗", "三協", "光和",
                              "共栄", "千代田", "日進", "丸栄", "中央", "平和", "桜井", "松本",
                              "高橋", "小林", "中村", "山口", "吉田", "若葉", "白鷺", "瑞穂",
                              "昭和", "新星", "南海", "北陸", "湘南", "常盤", "藤田", "岡本"};

const char* const kTrades[] = {"商事", "電機", "工業", "物産", "産業", "精機", "運輸", "建設",
                               "食品", "化成", "印刷", "製作所", "興産", "通商", "技研", "スポーツ"};

const char* const kBuildings[] = {"ビル", "ビルディング", "センタービル", "第二ビル", "プラザ",
                                  "タワー"};

struct TPartSeed {
  const char* Description;
  int ListPrice;
};

// List prices up to ¥13,800: a cost (at most 70 per cent of it) then stays below ¥10,000,
// whose text ("¥9,660") fits Drabbet's 13 mm Cost column beside the yen sign.
const TPartSeed kParts[] = {
    {"ドームテント 2人用", 12800},  {"ドームテント 4人用", 13800},   {"Tarp Shelter TS-3", 12800},
    {"寝袋 冬用", 9800},            {"Sleeping Mat SM-2", 6800},      {"折りたたみチェア", 4980},
    {"Folding Table FT-90", 8900},  {"LEDランタン", 5480},            {"Headlamp HL-300", 3980},
    {"シングルバーナー", 7800},     {"Gas Cartridge 250g", 480},      {"チタンクッカーセット", 9800},
    {"ステンレスマグ 450ml", 2480}, {"Water Filter WF-1", 6200},      {"登山用ザック 30L", 9980},
    {"登山用ザック 45L", 13200},    {"Trekking Pole TP-2", 8400},     {"レインジャケット", 8900},
    {"Rain Pants RP-1", 9800},      {"フリースジャケット", 7980},     {"Merino Socks MS-3", 1980},
    {"トレッキングシューズ", 12980}, {"Dry Bag 20L", 2980},           {"救急セット", 3480},
    {"Compass CP-10", 4280},        {"クーラーボックス 25L", 13800},  {"焚き火台", 11800},
    {"Fire Starter FS-5", 1680},    {"ハンモック", 6980},             {"Insect Repellent 100ml", 980},
};

std::string Pad(int v, int width) {
  std::string s = std::to_string(v);
  return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
std::string DateText(int days) {
  days += 719468;
  const int era = days / 146097;
  const int doe = days - era * 146097;
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int d = doy - (153 * mp + 2) / 5 + 1;
  const int m = mp < 10 ? mp + 3 : mp - 9;
  const int y = yoe + era * 400 + (m <= 2);
  return std::to_string(y) + "-" + Pad(m, 2) + "-" + Pad(d, 2);
}

constexpr int kFirstSaleDay = 20179;  // 2025-04-01
constexpr int kSaleDays = 365;        // one business year

std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

void Exec(const String& alias, const std::string& sql) {
  TQuery q(nullptr);
  q.SetDatabaseName(alias);
  q.SQL()->SetText(FromUtf8(sql));
  q.ExecSQL();
}

// Multi-row INSERTs in batches: one statement per row would take minutes on SQLite, which
// syncs the file after each.
template <class Row, class Format>
void InsertAll(const String& alias, const std::string& table, const std::vector<Row>& rows,
               Format format) {
  constexpr size_t kBatch = 200;
  for (size_t i = 0; i < rows.size(); i += kBatch) {
    std::string sql = "INSERT INTO \"" + table + "\" VALUES ";
    for (size_t j = i; j < std::min(rows.size(), i + kBatch); ++j)
      sql += (j > i ? ",(" : "(") + format(rows[j]) + ")";
    Exec(alias, sql);
  }
}

}  // namespace

TSampleData Generate() {
  TRandom rng(20260401);
  TRandom repeats(20260402);  // which lines order a part again
  TSampleData data;

  for (size_t i = 0; i < std::size(kParts); ++i) {
    const int list = kParts[i].ListPrice;
    // Cost between 55 and 70 per cent of the list price, in tens of yen.
    const int cost = (list * rng.Between(55, 70) / 100 + 5) / 10 * 10;
    data.Parts.push_back({static_cast<int>(2001 + 7 * i), kParts[i].Description, list, cost});
  }

  std::set<std::string> companies;
  int custNo = 1221;
  int orderNo = 10001;
  for (int i = 0; i < 120; ++i) {
    TCustomer c;
    c.CustNo = custNo;
    // Wider gaps among the first numbers: a dozen customers at or below 1351, the regulars.
    custNo += custNo < 1351 ? rng.Between(8, 14) : rng.Between(3, 8);
    do {
      const std::string stem = kStems[rng.Below(std::size(kStems))];
      const std::string trade = kTrades[rng.Below(std::size(kTrades))];
      switch (rng.Below(5)) {
        case 0: case 1: c.Company = "株式会社" + stem + trade; break;
        case 2: case 3: c.Company = stem + trade + "株式会社"; break;
        default: c.Company = "有限会社" + stem + trade; break;
      }
    } while (!companies.insert(c.Company).second);
    const TPlace& place = kPlaces[rng.Below(std::size(kPlaces))];
    c.Zip = std::string(place.ZipPrefix) + "-" + Pad(rng.Between(1, 9999), 4);
    c.Addr1 = std::string(place.City) + kTowns[rng.Below(std::size(kTowns))] +
              std::to_string(rng.Between(1, 5)) + "-" + std::to_string(rng.Between(1, 28)) + "-" +
              std::to_string(rng.Between(1, 20));
    if (rng.Below(3) != 0)
      c.Addr2 = std::string(kStems[rng.Below(std::size(kStems))]) +
                kBuildings[rng.Below(std::size(kBuildings))] + " " + std::to_string(rng.Between(1, 12)) +
                "F";
    const std::string area = place.AreaCode;
    c.Phone = area.size() == 2 ? area + "-" + Pad(rng.Between(1000, 9999), 4) + "-" + Pad(rng.Below(10000), 4)
                               : area + "-" + Pad(rng.Between(100, 999), 3) + "-" + Pad(rng.Below(10000), 4);

    // Parts in the order the customer first buys them; a line either takes the next new part
    // or, now and then, orders again a part the customer bought in an earlier order on
    // another day. The draws of the main generator are the same either way (the repeats come
    // from a generator of their own), so the customers, the order dates and quantities and
    // the number of lines do not depend on the repeats.
    std::vector<int> parts(data.Parts.size());
    for (size_t k = 0; k < parts.size(); ++k) parts[k] = static_cast<int>(k);
    for (size_t k = parts.size() - 1; k > 0; --k) std::swap(parts[k], parts[rng.Below(static_cast<int>(k) + 1)]);
    struct TBought {
      int Part;
      std::string Date;
    };
    std::vector<TBought> bought;  // lines of the customer's earlier orders
    // At most as many lines as the catalogue has parts, the bound the draws were made under.
    size_t lines = 0, next = 0;
    const int orders = rng.Between(3, 8);
    for (int o = 0; o < orders && lines < parts.size(); ++o) {
      TOrder order{orderNo++, c.CustNo, DateText(kFirstSaleDay + rng.Below(kSaleDays))};
      const size_t earlier = bought.size();
      std::set<int> inOrder;
      const int count = rng.Between(2, 5);
      for (int l = 0; l < count && lines < parts.size(); ++l, ++lines) {
        // One line in four is a bulk order of ten to twenty pieces. No more: the sales of
        // the dozen regulars (Quorvik's and Munzel's grand total) then stay below
        // ¥10,000,000, whose text fits the programs' Sales columns (19-20 mm).
        const int qty = rng.Below(4) == 0 ? rng.Between(10, 20) : rng.Between(1, 9);
        // A repeat is never on a day the customer already bought the part, so the report
        // sorted by customer, part and date still has no two rows with the same key.
        std::set<int> sameDay = inOrder;
        for (size_t b = 0; b < earlier; ++b)
          if (bought[b].Date == order.SaleDate) sameDay.insert(bought[b].Part);
        std::vector<int> again;
        for (size_t b = 0; b < earlier; ++b)
          if (!sameDay.count(bought[b].Part) &&
              std::find(again.begin(), again.end(), bought[b].Part) == again.end())
            again.push_back(bought[b].Part);
        int part;
        if (!again.empty() && (next >= parts.size() || repeats.Below(5) < 2))
          part = again[repeats.Below(static_cast<int>(again.size()))];
        else if (next < parts.size())
          part = parts[next++];
        else
          continue;
        inOrder.insert(part);
        bought.push_back({part, order.SaleDate});
        data.Items.push_back({order.OrderNo, data.Parts[part].PartNo, qty});
      }
      data.Orders.push_back(order);
    }
    data.Customers.push_back(std::move(c));
  }
  return data;
}

void Load(const String& Alias, const TSampleData& Data) {
  const std::optional<TAliasParams> params = TDatabaseAliases::Find(Alias);
  const bool pg = params && (params->Driver == u"QPSQL" || params->Driver == u"postgresql");
  // PostgreSQL sorts text by the server's locale unless told otherwise; byte order is what
  // SQLite uses, and the reports must list descriptions in the same order on both.
  const std::string text = pg ? " COLLATE \"C\"" : "";
  // One transaction: both databases take DROP and CREATE TABLE inside one, so a load that
  // fails or is killed half-way leaves the old tables as they were, and a program reading
  // meanwhile sees the old rows or the new ones, never missing or half-filled tables.
  // Concurrent loads take turns: on PostgreSQL by a lock that ends with the transaction (two
  // loads interleaving their DROP and CREATE statements fail, or worse, leave both
  // halves behind); SQLite's IMMEDIATE transaction takes its write lock at once.
  Exec(Alias, pg ? "BEGIN" : "BEGIN IMMEDIATE");
  try {
    if (pg) Exec(Alias, "SELECT pg_advisory_xact_lock(hashtext('vxreport sample database'))");
    Exec(Alias, "DROP VIEW IF EXISTS customer");
    for (const char* t : {"Items.db", "Orders.db", "Parts.db", "Customer.db"})
      Exec(Alias, std::string("DROP TABLE IF EXISTS \"") + t + "\"");
    Exec(Alias, "CREATE TABLE \"Customer.db\" (CustNo INTEGER PRIMARY KEY, Company VARCHAR(60)" + text +
                    ", Zip VARCHAR(8), Addr1 VARCHAR(80)" + text + ", Addr2 VARCHAR(60)" + text +
                    ", Phone VARCHAR(20))");
    Exec(Alias, "CREATE TABLE \"Orders.db\" (OrderNo INTEGER PRIMARY KEY, CustNo INTEGER, SaleDate DATE)");
    Exec(Alias, "CREATE TABLE \"Parts.db\" (PartNo INTEGER PRIMARY KEY, Description VARCHAR(60)" + text +
                    ", ListPrice MONEY, Cost MONEY)");
    Exec(Alias, "CREATE TABLE \"Items.db\" (OrderNo INTEGER, PartNo INTEGER, Qty INTEGER)");
    Exec(Alias, "CREATE VIEW customer AS SELECT * FROM \"Customer.db\"");
    InsertAll(Alias, "Customer.db", Data.Customers, [](const TCustomer& c) {
      return std::to_string(c.CustNo) + "," + Quoted(c.Company) + "," + Quoted(c.Zip) + "," +
             Quoted(c.Addr1) + "," + Quoted(c.Addr2) + "," + Quoted(c.Phone);
    });
    InsertAll(Alias, "Orders.db", Data.Orders, [](const TOrder& o) {
      return std::to_string(o.OrderNo) + "," + std::to_string(o.CustNo) + "," + Quoted(o.SaleDate);
    });
    InsertAll(Alias, "Parts.db", Data.Parts, [](const TPart& p) {
      return std::to_string(p.PartNo) + "," + Quoted(p.Description) + "," + std::to_string(p.ListPrice) +
             "," + std::to_string(p.Cost);
    });
    InsertAll(Alias, "Items.db", Data.Items, [](const TItem& i) {
      return std::to_string(i.OrderNo) + "," + std::to_string(i.PartNo) + "," + std::to_string(i.Qty);
    });
    Exec(Alias, "COMMIT");
  } catch (...) {
    // The load's own error is the one to report; a rollback that fails as well (the
    // connection is gone) ends the transaction on the server all the same.
    try {
      Exec(Alias, "ROLLBACK");
    } catch (const std::exception&) {
    }
    throw;
  }
}

String WriteEmbedded(const String& Alias) {
  const String file = TDatabaseAliases::DefaultDatabaseFile(Alias);
  const std::string path = ToUtf8(file);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Only a plain file (or nothing) is replaced: the file is ours to write, and a link or a
  // device there was put by someone else.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw EFCreateError("Cannot write the sample database \"" + path + "\": " +
                        (S_ISLNK(st.st_mode) ? "it is a symbolic link" : "it is not a regular file"));

  // The rows are loaded into a working file of its own, which then replaces the database
  // whole through the atomic file writer, so a program never opens a half-loaded file and
  // concurrent runs never share one. The working file is named and locked as the writer's
  // own temporaries are: should this run be killed, the next save of the same file removes it.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  std::string work;
  int fd = -1;
  // Another save's clean-up may take the new file for a dead one in the moment before it is
  // locked; then it is made afresh.
  for (int attempt = 0;; ++attempt) {
    work = folder + "/.vxtmp-" + std::filesystem::path(path).filename().string() + "-XXXXXX";
    fd = ::mkostemp(work.data(), O_CLOEXEC);
    if (fd < 0)
      throw EFCreateError("Cannot create a working file in " + folder + " (" + std::strerror(errno) + ")");
    struct stat mine {}, named {};
    if (::flock(fd, LOCK_EX) != 0 || attempt == 10 ||
        (::fstat(fd, &mine) == 0 && ::lstat(work.c_str(), &named) == 0 && mine.st_ino == named.st_ino &&
         mine.st_dev == named.st_dev))
      break;
    ::close(fd);
  }
  TScopeExit dropWork([&]() noexcept {
    ::unlink(work.c_str());
    ::close(fd);
  });
  // A name of its own per run: the alias is the process's, and two threads may write at once.
  const String workAlias = u"VXSAMPLEDB_" + FromUtf8(work.substr(work.size() - 6));
  TAliasParams p;
  p.Database = FromUtf8(work);
  TDatabaseAliases::Register(workAlias, p);
  TScopeExit dropAlias([&]() noexcept {
    try {
      TDatabaseAliases::Unregister(workAlias);
    } catch (...) {
    }
  });
  // The working file is thrown away on any failure, so it needs no rollback journal beside it.
  Exec(workAlias, "PRAGMA journal_mode=OFF");
  Load(workAlias, Generate());
  TDatabaseAliases::Unregister(workAlias);
  WriteFileReplacing(path, TFileContent({}, work));
  TDatabaseAliases::CloseConnections();
  return file;
}

}  // namespace sampledb
