// bench_longcell: a list report whose one company name is very long. 200 records of three
// columns grouped by company with subtotals, IPA Gothic 9 pt, recorded and printed to an
// in-memory PDF printer; the company name of one record (a group of its own) is N
// characters. Prints per N the time
// of the run (recording and printing), the peak resident memory and the page store's bytes,
// each run in a child process forked from this warmed one. Nothing is enforced: the figures
// are to be read side by side (a name of ten million characters against one of twenty).
//
//   bench_longcell [N ...]   (default: 20 10000 10000000)
#include "BenchPrinter.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/data/MemDataSet.h"
#include "vxQueryPrev/vxQueryPrev.h"

using namespace vx;

namespace {

struct TResult {
  double ms = 0;
  long maxRssKb = 0;
  double storeBytes = 0;
  int pages = 0;
};

TResult RunOnce(size_t n, TBenchPrinter& printer) {
  auto ds = std::make_unique<TMemDataSet>(nullptr);
  ds->SetName(u"Query1");
  ds->AddColumn(u"Company", ftString);
  ds->AddColumn(u"Part", ftString);
  ds->AddColumn(u"Qty", ftInteger);
  String longName(n, u'社');
  for (int i = 0; i < 200; ++i) {
    const String company = i == 100 ? longName : i < 100 ? String(u"株式会社 第一商事") : String(u"第二物産");
    ds->AppendRow({company, String(u"部品 ") + IntToStr(i % 7), int64_t(i * 3 + 1)});
  }
  longName = String();
  TvxQueryPrev report(nullptr);
  report.SetTitle(u"bench_longcell");
  report.SetLeftMargin(100);
  report.SetRightMargin(100);
  report.SetTopMargin(200);
  report.SetBottomMargin(200);
  report.SetCellHeight(64);
  const char16_t* fields[] = {u"Company", u"Part", u"Qty"};
  const Integer widths[] = {600, 400, 200};
  for (int i = 0; i < 3; ++i) {
    TvxQueryColumn& c = *report.Columns()->Add();
    c.SetFieldName(fields[i]);
    c.SetWidth(widths[i]);
    c.SetAlignment(i == 2 ? taRightJustify : taLeftJustify);
    for (TFont* f : {&c.Font(), &c.TitleFont()}) {
      f->SetName(u"IPAGothic");
      f->SetSize(9);
    }
  }
  report.Columns()->Items(0)->SetGrouping(true);
  report.Columns()->Items(0)->SetGroupSumCaption(u"%s 計");
  report.Columns()->Items(2)->SetSumPrint(true);
  report.SetTotalPrint(true);
  report.SetDataSet(ds.get());
  printer.Backend().Jobs.clear();
  QElapsedTimer t;
  t.start();
  report.Print();
  TResult r;
  r.ms = t.nsecsElapsed() / 1e6;
  for (const auto& page : report.Pages()) r.storeBytes += double(page->ContentBytes());
  r.pages = int(report.Pages().size());
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  r.maxRssKb = u.ru_maxrss;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TBenchPrinter printer;
  std::vector<size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(size_t(std::strtoull(argv[i], nullptr, 10)));
  if (sizes.empty()) sizes = {20, 10000, 10000000};
  RunOnce(20, printer);  // warm-up: fonts, faces, the print path
  std::printf("%12s %10s %12s %6s %14s\n", "name chars", "run ms", "peak RSS MB", "pages",
              "store bytes");
  for (size_t n : sizes) {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const TResult r = RunOnce(n, printer);
      if (write(fds[1], &r, sizeof r) != ssize_t(sizeof r)) _exit(1);
      _exit(0);
    }
    close(fds[1]);
    TResult r;
    const bool ok = read(fds[0], &r, sizeof r) == ssize_t(sizeof r);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ok) {
      std::printf("%12zu failed\n", n);
      continue;
    }
    std::printf("%12zu %10.0f %12.1f %6d %14.0f\n", n, r.ms, r.maxRssKb / 1024.0, r.pages,
                r.storeBytes);
  }
  return 0;
}
