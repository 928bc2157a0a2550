#include "ListLargeBench.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <vector>

#include "BenchUtil.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/core/QtText.h"

using namespace vx;

namespace {

constexpr int kLargeCompanies = 50;
const char* const kLargePlaces[] = {"東京営業所", "大阪支店", "名古屋センター", "Fukuoka 倉庫",
                                    "札幌出張所", "横浜 Store"};

// The table of bench_list's records (code, company, place, quantity, price, amount), sorted by
// company; the first N rows of it are the records of a run of N.
bool BuildTable(const QString& file, int rows) {
  QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "large-list-build");
  db.setDatabaseName(file);
  if (!db.open()) {
    std::fprintf(stderr, "large: cannot create %s: %s\n", qPrintable(file), qPrintable(db.lastError().text()));
    return false;
  }
  QSqlQuery q(db);
  q.exec("PRAGMA journal_mode=OFF");
  q.exec("PRAGMA synchronous=OFF");
  q.exec("CREATE TABLE Sales (Code VARCHAR(10), Company VARCHAR(30), Place VARCHAR(20), "
         "Qty INTEGER, Price NUMERIC(10,2), Amount NUMERIC(12,2))");
  db.transaction();
  q.prepare("INSERT INTO Sales VALUES (?, ?, ?, ?, ?, ?)");
  for (int i = 0; i < rows; ++i) {
    const int company = static_cast<int>(int64_t(i) * kLargeCompanies / rows);
    const int64_t qty = (i * 37L) % 2000 + 1, price = 80 + (i * 53L) % 900;
    q.bindValue(0, QString::asprintf("A-%07d", i));
    q.bindValue(1, QString::fromUtf8("株式会社 第%1商事").arg(company + 1, 2, 10, QChar('0')));
    q.bindValue(2, QString::fromUtf8(kLargePlaces[(i / 3) % 6]));
    q.bindValue(3, qint64(qty));
    q.bindValue(4, double(price));
    q.bindValue(5, double(qty * price));
    if (!q.exec()) {
      std::fprintf(stderr, "large: insert failed: %s\n", qPrintable(q.lastError().text()));
      return false;
    }
  }
  db.commit();
  db.close();
  return true;
}

struct TLargeRun {
  double ms = 0, cpuMs = 0;
  int pages = 0, spilled = 0;
  uint64_t pdfBytes = 0;
  long peakKb = 0;
};

double ProcessCpuMs() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Runs f in a child process; its result comes back through a pipe and its peak resident set
// from wait4. A zero result when the child fails.
template <class F> TLargeRun InLargeChild(F f) {
  static_assert(std::is_trivially_copyable_v<TLargeRun>);
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    TLargeRun r{};
    try {
      r = f();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "large: %s\n", e.what());
      _exit(1);
    }
    _exit(write(fds[1], &r, sizeof r) == ssize_t(sizeof r) ? 0 : 1);
  }
  close(fds[1]);
  TLargeRun r{};
  const bool got = pid > 0 && read(fds[0], &r, sizeof r) == ssize_t(sizeof r);
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  if (pid > 0) wait4(pid, &status, 0, &usage);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  r.peakKb = usage.ru_maxrss;
  return r;
}

String SelectFirst(int rows) {
  return u"SELECT Code, Company, Place, Qty, Price, Amount FROM Sales LIMIT " + IntToStr(rows);
}

// Records the report over the first rows of the table and writes it as a PDF file (the
// engine's export, which streams the file page by page; printing rewrites the whole job's
// PDF in memory to correct its page box, which at these sizes would outweigh the pages).
// budgetMb < 0 leaves the engine's default.
TLargeRun RecordAndExport(const TListBenchSetUp& setUp, int rows, int budgetMb,
                          const QString& pdf) {
  TQuery query(nullptr);
  query.SetName(u"Query1");
  query.SetDatabaseName(u"LARGELIST");
  query.SQL()->SetText(SelectFirst(rows));
  TvxQueryPrev report(nullptr);
  if (budgetMb >= 0) report.SetPageBudgetMB(budgetMb);
  setUp(report, query);
  QElapsedTimer t;
  const double cpu0 = ProcessCpuMs();
  t.start();
  report.DrawReport();
  report.ExportPdf(FromQString(pdf));
  TLargeRun r;
  r.ms = t.nsecsElapsed() / 1e6;
  r.cpuMs = ProcessCpuMs() - cpu0;
  r.pages = report.PageCount();
  r.spilled = report.SpilledPageCount();
  struct stat st {};
  r.pdfBytes = ::stat(pdf.toLocal8Bit().constData(), &st) == 0 ? uint64_t(st.st_size) : 0;
  ::unlink(pdf.toLocal8Bit().constData());
  return r;
}

// What the dataset alone takes: the same query opened and walked to its end.
TLargeRun WalkOnly(int rows) {
  TQuery query(nullptr);
  query.SetDatabaseName(u"LARGELIST");
  query.SQL()->SetText(SelectFirst(rows));
  query.Open();
  TLargeRun r;
  for (query.First(); !query.Eof(); query.Next()) ++r.pages;
  return r;
}

double Mb(long kb) { return kb / 1024.0; }

}  // namespace

void RunLargeListBenchmark(const TListBenchSetUp& SetUp, int Runs) {
  constexpr int kSmall = 50000, kMid = 200000, kLarge = 1000000;
  QTemporaryDir dir;
  const QString file = dir.path() + "/large.sqlite";
  // Built in a child, so that this process stays small for the children forked after it.
  if (InLargeChild([&] {
        TLargeRun r;
        r.pages = BuildTable(file, kLarge) ? 1 : 0;
        return r;
      }).pages != 1) {
    std::fprintf(stderr, "large: the table could not be built\n");
    return;
  }
  TAliasParams params;
  params.Database = file.toStdU16String();
  TDatabaseAliases::Register(u"LARGELIST", params);

  {
    auto run = [&](int rows, int budgetMb) {
      const TLargeRun r =
          InLargeChild([&] { return RecordAndExport(SetUp, rows, budgetMb, dir.filePath("out.pdf")); });
      if (r.pages == 0) std::fprintf(stderr, "large: the run of %d rows failed\n", rows);
      return r;
    };

    // The default budget against an unlimited store, and against a budget that sends most
    // pages to disk, alternating so that the machine's load reaches them alike, and in an
    // order that turns from round to round so that none always follows the same other.
    // Elapsed and processor time: on a busy machine the latter shows the work itself.
    std::vector<double> unlimited, byDefault, tight, unlimitedCpu, byDefaultCpu, tightCpu;
    TLargeRun tightRun{}, defaultRun{};
    for (int i = 0; i < Runs; ++i) {
      for (int k = 0; k < 3; ++k) {
        switch ((i + k) % 3) {
          case 0: {
            const TLargeRun u = run(kSmall, 0);
            unlimited.push_back(u.ms);
            unlimitedCpu.push_back(u.cpuMs);
            break;
          }
          case 1:
            defaultRun = run(kSmall, -1);
            byDefault.push_back(defaultRun.ms);
            byDefaultCpu.push_back(defaultRun.cpuMs);
            break;
          default:
            tightRun = run(kSmall, 4);
            tight.push_back(tightRun.ms);
            tightCpu.push_back(tightRun.cpuMs);
        }
      }
    }
    const double u = Median(unlimited), d = Median(byDefault), s = Median(tight);
    const double uc = Median(unlimitedCpu), dc = Median(byDefaultCpu), sc = Median(tightCpu);
    std::printf("N = %d: unlimited store %.1f ms (processor %.1f), default budget %.1f ms (%.1f; "
                "%d of %d pages spilled), 4 MB budget %.1f ms (%.1f; %d spilled)\n",
                kSmall, u, uc, d, dc, defaultRun.spilled, defaultRun.pages, s, sc, tightRun.spilled);
    std::printf("ratio default budget / unlimited at N = %d (target <= 1.05): %.3f (processor %.3f)\n",
                kSmall, d / u, dc / uc);
    std::printf("ratio 4 MB budget / unlimited at N = %d (target <= 1.05): %.3f (processor %.3f)\n",
                kSmall, s / u, sc / uc);
    // The fastest run of each: what the work takes when nothing else on the machine gets in
    // its way (other load only ever adds time, and on a shared machine it comes and goes).
    auto fastest = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    std::printf("  fastest of %d: unlimited %.1f ms, default budget %.1f ms (ratio %.3f), 4 MB budget "
                "%.1f ms (ratio %.3f)\n",
                Runs, fastest(unlimited), fastest(byDefault), fastest(byDefault) / fastest(unlimited),
                fastest(tight), fastest(tight) / fastest(unlimited));
    std::fflush(stdout);

    const TLargeRun idle = InLargeChild([] { return TLargeRun{}; });
    std::printf("base-rss-mb %.1f (a child that does nothing: what every figure below starts from)\n",
                Mb(idle.peakKb));
    double ms[2] = {}, cpu[2] = {};
    const int sizes[2] = {kMid, kLarge};
    for (int k = 0; k < 2; ++k) {
      const TLargeRun walk = InLargeChild([&] { return WalkOnly(sizes[k]); });
      const TLargeRun r = run(sizes[k], -1);
      ms[k] = r.ms;
      cpu[k] = r.cpuMs;
      std::printf("N = %d: %d pages (%d spilled), record + PDF %.1f ms (processor %.1f ms), "
                  "PDF %.1f MB\n",
                  sizes[k], r.pages, r.spilled, r.ms, r.cpuMs, r.pdfBytes / 1048576.0);
      std::printf("dataset-rss-mb %d %.1f\n", sizes[k], Mb(walk.peakKb));
      std::printf("peak-rss-mb %d %.1f\n", sizes[k], Mb(r.peakKb));
      std::fflush(stdout);
    }
    std::printf("growth %.2f\n", ms[0] > 0 ? ms[1] / ms[0] : 0.0);
    std::printf("  processor time growth %.2f\n", cpu[0] > 0 ? cpu[1] / cpu[0] : 0.0);
    std::fflush(stdout);
  }
  TDatabaseAliases::Unregister(u"LARGELIST");
}
