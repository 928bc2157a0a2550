/*
 * Builds a temporary SQLite table of Rows generated sales rows, registers it under an alias, and
 * measures walking every row through the library's query layer. Each measurement runs in its own
 * forked child. One child only opens a connection; the other also reads each field's display text
 * of every row and times that walk. The parent prints rows per second, the walk child's peak RSS
 * minus the first child's, and that figure's ratio to the size of the same rows as UTF-8 CSV. The
 * alias is registered before either child forks and unregistered after both have finished.
 */
#include "QueryWalkBench.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/data/Database.h"
#include "platform/data/Query.h"

using namespace vx;

namespace {

const char* const kPlaces[] = {"東京都千代田区", "大阪府大阪市北区", "札幌市中央区", "福岡市博多区",
                               "名古屋市中村区", "横浜市西区", "仙台市青葉区", "那覇市"};

// Writes the table and gives the size in bytes of the same rows as UTF-8 CSV.
int64_t BuildDatabase(const QString& file, int64_t rows) {
  int64_t csv = 0;
  {
    // The connection lives in this block so that every QSqlDatabase copy is gone before
    // removeDatabase runs.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "walk-bench-build");
    db.setDatabaseName(file);
    if (!db.open()) {
      std::fprintf(stderr, "walk: cannot create %s: %s\n", qPrintable(file), qPrintable(db.lastError().text()));
      return -1;
    }
    QSqlQuery q(db);
    // The file is temporary, so journaling and syncing are switched off to speed up the bulk
    // insert.
    q.exec("PRAGMA journal_mode=OFF");
    q.exec("PRAGMA synchronous=OFF");
    q.exec("CREATE TABLE \"Sales.db\" (\"Code\" INTEGER, \"Name\" VARCHAR(30), \"Place\" VARCHAR(20), "
           "\"Quantity\" INTEGER, \"Price\" NUMERIC(10,2), \"Amount\" NUMERIC(12,2))");
    db.transaction();
    q.prepare("INSERT INTO \"Sales.db\" VALUES (?, ?, ?, ?, ?, ?)");
    for (int64_t i = 0; i < rows; ++i) {
      const qint64 code = 100000 + i;
      const QString name = QStringLiteral("商品 %1").arg(i % 5000);
      const QString place = QString::fromUtf8(kPlaces[i % 8]);
      const int qty = static_cast<int>(i % 97 + 1);
      // For i = 3: price = 111 / 100 + 10 = 11.11, qty = 4 and amount = 44.44.
      const double price = static_cast<double>((i * 37) % 100000) / 100.0 + 10;
      const double amount = price * qty;
      q.bindValue(0, code);
      q.bindValue(1, name);
      q.bindValue(2, place);
      q.bindValue(3, qty);
      q.bindValue(4, price);
      q.bindValue(5, amount);
      if (!q.exec()) {
        std::fprintf(stderr, "walk: insert failed: %s\n", qPrintable(q.lastError().text()));
        return -1;
      }
      // The byte count matches a CSV line with no quoting: each value's text, 5 commas and a
      // newline. Doubles use 15 significant digits.
      csv += QByteArray::number(code).size() + name.toUtf8().size() + place.toUtf8().size() +
             QByteArray::number(qty).size() + QByteArray::number(price, 'g', 15).size() +
             QByteArray::number(amount, 'g', 15).size() + 5 /* commas */ + 1 /* newline */;
    }
    db.commit();
    db.close();
  }
  QSqlDatabase::removeDatabase("walk-bench-build");
  return csv;
}

// Sent through the pipe as raw bytes, so it must stay a plain struct. Parent and child share its
// layout because they are the same forked image.
struct TChildResult {
  double Seconds = 0;
  int64_t Rows = 0;
  int64_t Chars = 0;
};

// Runs Work in a child; gives the child's peak RSS in KB (-1 on failure) and its report.
template <class F>
long InChild(F Work, TChildResult& result) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    TChildResult r;
    int status = 0;
    // If Work throws, r stays all zero and the exit status becomes 1.
    try {
      r = Work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "walk: %s\n", e.what());
      status = 1;
    }
    // _exit skips the atexit handlers and static destructors inherited from the parent.
    if (::write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) status = 1;
    ::_exit(status);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return -1;
  }
  TChildResult r;
  // The parent closed its write end, so a child that dies before writing gives a short read, not a
  // hang.
  const bool got = ::read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  result = r;
  return usage.ru_maxrss;
}

}  // namespace

void RunQueryWalkBenchmark(int64_t Rows) {
  QTemporaryDir dir;
  if (!dir.isValid()) {
    std::fprintf(stderr, "walk: no temporary folder\n");
    return;
  }
  const QString file = dir.path() + "/walk.sqlite";
  const int64_t csv = BuildDatabase(file, Rows);
  if (csv < 0) return;
  TAliasParams params;
  params.Database = file.toStdU16String();
  TDatabaseAliases::Register(u"WALKBENCH", params);

  // Both children connect, so connection setup cost cancels out in the RSS difference.
  auto connect = [] {
    TQuery q(nullptr);
    q.SetDatabaseName(u"WALKBENCH");
    q.SQL()->SetText(u"SELECT 1");
    q.Open();
    q.Close();
  };
  TChildResult base, walk;
  const long baseKb = InChild([&] { connect(); return TChildResult{}; }, base);
  const long walkKb = InChild(
      [&] {
        connect();
        TChildResult r;
        const auto t0 = std::chrono::steady_clock::now();
        TQuery q(nullptr);
        q.SetDatabaseName(u"WALKBENCH");
        q.SQL()->SetText(u"SELECT * FROM \"Sales.db\"");
        q.Open();
        q.First();
        while (!q.Eof()) {
          for (int i = 0; i < q.FieldCount(); ++i) r.Chars += static_cast<int64_t>(q.Fields(i)->DisplayText().size());
          ++r.Rows;
          q.Next();
        }
        r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return r;
      },
      walk);
  TDatabaseAliases::Unregister(u"WALKBENCH");
  // A short walk, such as one ended early by Eof, is treated as a failure just like a crashed
  // child.
  if (baseKb < 0 || walkKb < 0 || walk.Rows != Rows) {
    std::fprintf(stderr, "walk: the walk failed (%lld of %lld rows)\n",
                 static_cast<long long>(walk.Rows), static_cast<long long>(Rows));
    return;
  }
  // The difference is clamped at zero in case the walk child peaked below the baseline.
  const double peakMb = static_cast<double>(std::max(0L, walkKb - baseKb)) / 1024.0;
  const double csvMb = static_cast<double>(csv) / (1024.0 * 1024.0);
  std::printf("walk rows=%lld rows_per_s=%.0f peak_rss_mb=%.1f csv_mb=%.1f rss_to_csv=%.2f\n",
              static_cast<long long>(Rows), walk.Seconds > 0 ? Rows / walk.Seconds : 0.0, peakMb,
              csvMb, csvMb > 0 ? peakMb / csvMb : 0.0);
  std::fflush(stdout);
}
