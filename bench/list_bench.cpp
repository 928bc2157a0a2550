// bench_list: the list report on a long sorted dataset. N records of six columns (code,
// company, place, quantity, price, amount), grouped by company (50 companies) with a subtotal
// row per company and a grand total, 40 rows per A4 page with the title row on every page,
// IPA Gothic 9 pt, recorded and printed to a 600-dpi printer whose queue reads the job's PDF
// through. Against it, the same lines and texts drawn directly with QPainter into a QPdfWriter
// (same resolution and face) from a list prepared beforehand, with no layout logic timed.
//
// Prints per N the time of both paths and one line "ratio ... <figure>", the growth from 10,000
// to 50,000 records, the peak resident memory of each path at 50,000 records, and the page
// store's bytes per page. The targets are reported, never enforced: timings depend on the
// machine, so the exit status is 0 either way.
//
// Every measured run, of either path, is a child process forked from this one after the
// warm-up, so each starts from the same warmed process: no run inherits the heap another run
// left behind (freed memory of an earlier, larger run would otherwise serve the next one's
// allocations, and which path profits would depend on the order of the runs). The runs of
// the two paths and the two sizes alternate, so a change in the machine's load reaches them
// alike. Beside the elapsed time each run reports the processor time of its measured part,
// which a busy machine disturbs less.
//
// The report prints through this code base's own PDF writer (platform/pdf). Its lines begin
// with "ratio pdf-writer": record + print through the writer against the direct QPainter ->
// QPdfWriter path (target <= 0.3), the file sizes, the peak memory against the direct path's
// (target <= 0.8), and the writer alone on the recorded pages against a plain deflate of the
// same content streams (the floor), with the deflate levels measured on those streams.
//
//   bench_list [runs]        (default: 3 runs per N; the median counts)
//   bench_list --large [runs]  the same, after the runs of 50,000 to 1,000,000 rows over a
//                              query with the page store's memory budget (ListLargeBench.h)
#include "BenchPrinter.h"
#include "BenchUtil.h"
#include "ListLargeBench.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "platform/core/SysUtils.h"
#include "platform/graphics/Export.h"
#include "platform/data/MemDataSet.h"
#include "platform/graphics/Fonts.h"
#include "platform/print/MemoryBackend.h"
#include "platform/print/PrintSystem.h"
#include "platform/print/Printer.h"
#include "QueryWalkBench.h"
#include "vxQueryPrev/vxQueryPrev.h"

using namespace vx;

namespace {

constexpr int kCompanies = 50;
constexpr int kCols = 6;
constexpr Integer kColW[kCols] = {220, 420, 300, 220, 250, 320};
constexpr Integer kLeft = 100, kTop = 200, kBottom = 200, kCellH = 64;
constexpr int kRowsPerPage = 39;  // below the title row
constexpr double kFontPoints = 9;
constexpr int kDpi = 600;
constexpr double kTargetRatio = 1.3, kTargetGrowth = 5.5, kTargetRss = 1.5;
constexpr double kTargetBytesPerPage = 20 * 1024;
constexpr double kTargetWriterRatio = 0.3, kTargetWriterRss = 0.8;
const String kFace = u"IPAGothic";
const String kTitles[kCols] = {u"コード", u"会社名", u"所在地", u"数量", u"単価", u"金額"};

String U16(const std::string& s) { return FromUtf8(s); }

struct TRecord {
  String code, company, place;
  int64_t qty, price, amount;
};

// N records sorted by company, the companies of nearly equal size.
std::vector<TRecord> MakeRecords(int n) {
  static const String kPlaces[] = {u"東京営業所", u"大阪支店", u"名古屋センター",
                                   u"Fukuoka 倉庫", u"札幌出張所", u"横浜 Store"};
  std::vector<TRecord> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    const int company = static_cast<int>(int64_t(i) * kCompanies / n);
    char code[16];
    std::snprintf(code, sizeof code, "A-%06d", i);
    char name[32];
    std::snprintf(name, sizeof name, "株式会社 第%02d商事", company + 1);
    const int64_t qty = (i * 37L) % 2000 + 1, price = 80 + (i * 53L) % 900;
    out.push_back({U16(code), U16(name), kPlaces[(i / 3) % 6], qty, price, qty * price});
  }
  return out;
}

std::unique_ptr<TMemDataSet> MakeDataSet(const std::vector<TRecord>& records) {
  auto ds = std::make_unique<TMemDataSet>(nullptr);
  ds->SetName(u"Query1");
  ds->AddColumn(u"Code", ftString, 10);
  ds->AddColumn(u"Company", ftString, 30);
  ds->AddColumn(u"Place", ftString, 20);
  ds->AddColumn(u"Qty", ftInteger);
  ds->AddColumn(u"Price", ftCurrency);
  ds->AddColumn(u"Amount", ftCurrency);
  for (const TRecord& r : records)
    ds->AppendRow({r.code, r.company, r.place, r.qty, double(r.price), double(r.amount)});
  return ds;
}

class TBenchReport : public TvxQueryPrev {
 public:
  using TvxQueryPrev::TvxQueryPrev;
  double RecordMs = 0;
  bool DrawReport() override {
    QElapsedTimer t;
    t.start();
    const bool r = TvxQueryPrev::DrawReport();
    RecordMs = t.nsecsElapsed() / 1e6;
    return r;
  }
};

void SetUpReport(TvxQueryPrev& report, TDataSet& ds) {
  report.SetTitle(u"bench_list");
  report.SetLeftMargin(kLeft);
  report.SetRightMargin(100);
  report.SetTopMargin(kTop);
  report.SetBottomMargin(kBottom);
  report.SetCellHeight(kCellH);
  const char16_t* fields[kCols] = {u"Code", u"Company", u"Place", u"Qty", u"Price", u"Amount"};
  for (int i = 0; i < kCols; ++i) {
    TvxQueryColumn& c = *report.Columns()->Add();
    c.SetFieldName(fields[i]);  // no dataset yet: the name only
    c.SetWidth(kColW[i]);
    c.SetTitleCaption(kTitles[i]);
    c.SetTitleAlignment(taCenter);
    c.SetAlignment(i >= 3 ? taRightJustify : taLeftJustify);
    for (TFont* f : {&c.Font(), &c.TitleFont()}) {
      f->SetName(kFace);
      f->SetSize(9);
    }
  }
  report.Columns()->Items(1)->SetGrouping(true);
  report.Columns()->Items(1)->SetGroupSumCaption(u"%s 計");
  report.Columns()->Items(3)->SetSumPrint(true);
  report.Columns()->Items(5)->SetSumPrint(true);
  report.TotalCaptionFont().SetName(kFace);
  report.TotalCaptionFont().SetSize(9);
  report.SetTotalPrint(true);
  report.SetDataSet(&ds);
}

struct TReportRun {
  double recordMs = 0, totalMs = 0, cpuMs = 0, storeBytesPerPage = 0;
  int pages = 0;
  size_t pdfBytes = 0;
};

// Processor time of this process so far (all its threads), in milliseconds.
double CpuMs() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

TReportRun ThroughReport(const std::vector<TRecord>& records, TMemoryPrintBackend& backend) {
  auto ds = MakeDataSet(records);
  TBenchReport report(nullptr);
  SetUpReport(report, *ds);
  backend.Jobs.clear();
  QElapsedTimer t;
  const double cpu0 = CpuMs();
  t.start();
  report.Print();  // records the report, then prints every page
  TReportRun run;
  run.totalMs = t.nsecsElapsed() / 1e6;
  run.cpuMs = CpuMs() - cpu0;
  run.recordMs = report.RecordMs;
  size_t store = 0;
  for (const auto& page : report.Pages()) store += page->ContentBytes();
  run.pages = static_cast<int>(report.Pages().size());
  run.storeBytesPerPage = double(store) / std::max(1, run.pages);
  if (!backend.Jobs.empty()) run.pdfBytes = backend.Jobs.back().PdfSize;
  return run;
}

// The direct path's input: per page, the rows as texts with their kind, prepared untimed.
struct TDirectRow {
  enum Kind { Title, Data, Total } kind;
  String texts[kCols];
};
using TDirectPages = std::vector<std::vector<TDirectRow>>;

String Money(int64_t v) { return CurrToStrF(v * 10000, ffCurrency, 0); }

TDirectPages PrepareDirect(const std::vector<TRecord>& records) {
  std::vector<TDirectRow> rows;
  int64_t qty = 0, amount = 0, allQty = 0, allAmount = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const TRecord& r = records[i];
    rows.push_back({TDirectRow::Data, {r.code, r.company, r.place, IntToStr(r.qty), Money(r.price), Money(r.amount)}});
    qty += r.qty;
    amount += r.amount;
    if (i + 1 == records.size() || records[i + 1].company != r.company) {
      rows.push_back({TDirectRow::Total, {r.company + u" 計", u"", u"", IntToStr(qty), u"", Money(amount)}});
      allQty += qty;
      allAmount += amount;
      qty = amount = 0;
    }
  }
  rows.push_back({TDirectRow::Total, {u"総計", u"", u"", IntToStr(allQty), u"", Money(allAmount)}});
  TDirectPages pages;
  const TDirectRow title{TDirectRow::Title, {kTitles[0], kTitles[1], kTitles[2], kTitles[3], kTitles[4], kTitles[5]}};
  for (size_t i = 0; i < rows.size(); i += kRowsPerPage) {
    std::vector<TDirectRow> page{title};
    for (size_t j = i; j < std::min(rows.size(), i + kRowsPerPage); ++j) page.push_back(rows[j]);
    pages.push_back(std::move(page));
  }
  return pages;
}

struct TDirectRun {
  double ms = 0, cpuMs = 0;
  size_t pages = 0, pdfBytes = 0;
};

TDirectRun Direct(const TDirectPages& pages) {
  QElapsedTimer t;
  const double cpu0 = CpuMs();
  t.start();
  QTemporaryFile file;
  file.open();
  {
    QPdfWriter writer(&file);
    writer.setResolution(kDpi);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    const double k = kDpi / 254.0;
    QFont font(QString::fromStdU16String(ResolveFontFamily(kFace)));
    font.setPixelSize(TCustomvxPrev::Roundoff(kFontPoints * 254 / 72));
    Integer right = kLeft;
    for (Integer w : kColW) right += w;
    const QPen thick(Qt::black, 4), thin(Qt::black, 2);
    bool first = true;
    for (const auto& page : pages) {
      if (!first) writer.newPage();
      first = false;
      p.resetTransform();
      p.scale(k, k);
      p.setFont(font);
      Integer y = kTop;
      for (const TDirectRow& row : page) {
        p.setPen(row.kind == TDirectRow::Title ? thick : thin);
        p.drawLine(kLeft, y, right, y);
        p.drawLine(kLeft, y + kCellH, right, y + kCellH);
        Integer x = kLeft;
        for (int c = 0; c < kCols; ++c) {
          p.drawLine(x, y, x, y + kCellH);
          const QString text = QString::fromStdU16String(row.texts[c]);
          if (!text.isEmpty()) {
            const Qt::Alignment a = row.kind == TDirectRow::Title ? Qt::AlignHCenter
                                    : c >= 3                      ? Qt::AlignRight
                                                                  : Qt::AlignLeft;
            p.drawText(QRectF(x + 8, y, kColW[c] - 16, kCellH), a | Qt::AlignVCenter, text);
          }
          x += kColW[c];
        }
        p.drawLine(right, y, right, y + kCellH);
        y += kCellH;
      }
    }
  }
  TDirectRun run;
  run.ms = t.nsecsElapsed() / 1e6;
  run.cpuMs = CpuMs() - cpu0;
  run.pages = pages.size();
  run.pdfBytes = size_t(file.size());
  return run;
}

// The writer alone: the report recorded and printed as in ThroughReport, then its recorded
// pages written to PDF once more, timed; and the floor, the same content streams (every
// deflated stream of that file, inflated again) deflated in one thread at the writer's level.
// Beside it, the deflate levels and zlib on those streams, which chose the writer's level.
struct TWriterRun {
  double writerMs = 0, floorMs = 0;
  size_t pdfBytes = 0, streamBytes = 0;
  static constexpr int kLevels = 4;
  static constexpr int kLevel[kLevels] = {1, 3, 6, 9};
  double levelMs[kLevels] = {}, zlibMs = 0;
  size_t levelBytes[kLevels] = {}, zlibBytes = 0;
};

std::vector<std::vector<uint8_t>> InflatedStreams(const std::vector<uint8_t>& pdf) {
  std::vector<std::vector<uint8_t>> out;
  const std::string_view text(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  const std::string_view key = "/Filter /FlateDecode>>\nstream\n";
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    const size_t len = text.rfind("/Length ", at);
    if (len == std::string_view::npos) break;
    const size_t n = std::strtoull(text.data() + len + 8, nullptr, 10);
    const uint8_t* data = pdf.data() + at + key.size();
    if (at + key.size() + n > pdf.size()) break;
    std::vector<uint8_t> raw(std::max<size_t>(n * 8, 4096));
    for (;;) {
      size_t got = 0;
      const auto r = libdeflate_zlib_decompress(d, data, n, raw.data(), raw.size(), &got);
      if (r == LIBDEFLATE_INSUFFICIENT_SPACE) {
        raw.resize(raw.size() * 2);
        continue;
      }
      raw.resize(r == LIBDEFLATE_SUCCESS ? got : 0);
      break;
    }
    out.push_back(std::move(raw));
  }
  libdeflate_free_decompressor(d);
  return out;
}

// Deflates every stream at level in this thread; gives the milliseconds, adds up the bytes.
double DeflateAll(const std::vector<std::vector<uint8_t>>& streams, int level, size_t& bytes) {
  QElapsedTimer t;
  t.start();
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  std::vector<uint8_t> buf;
  bytes = 0;
  for (const auto& s : streams) {
    buf.resize(libdeflate_zlib_compress_bound(c, s.size()));
    bytes += libdeflate_zlib_compress(c, s.data(), s.size(), buf.data(), buf.size());
  }
  libdeflate_free_compressor(c);
  return t.nsecsElapsed() / 1e6;
}

TWriterRun WriterAlone(const std::vector<TRecord>& records) {
  auto ds = MakeDataSet(records);
  TBenchReport report(nullptr);
  SetUpReport(report, *ds);
  report.Print();
  std::vector<TMetafile> pages;
  for (const auto& page : report.Pages()) pages.push_back(*page);
  TWriterRun run;
  QElapsedTimer t;
  t.start();
  const std::vector<uint8_t> pdf = PdfData(pages, u"bench_list");
  run.writerMs = t.nsecsElapsed() / 1e6;
  run.pdfBytes = pdf.size();
  const auto streams = InflatedStreams(pdf);
  for (const auto& s : streams) run.streamBytes += s.size();
  size_t ignored = 0;
  run.floorMs = DeflateAll(streams, 1, ignored);
  for (int i = 0; i < TWriterRun::kLevels; ++i)
    run.levelMs[i] = DeflateAll(streams, TWriterRun::kLevel[i], run.levelBytes[i]);
  t.restart();
  std::vector<uint8_t> buf;
  for (const auto& s : streams) {
    uLongf n = compressBound(uLong(s.size()));
    buf.resize(n);
    compress2(buf.data(), &n, s.data(), uLong(s.size()), 6);
    run.zlibBytes += n;
  }
  run.zlibMs = t.nsecsElapsed() / 1e6;
  return run;
}

// Runs f in a child process and gives its peak resident set in kilobytes.
template <class F> long PeakRssKb(F f) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    f();
    _exit(0);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
}

// Runs f in a child process and gives back its result (trivially copyable) through a pipe;
// a zero-initialised value when the child fails.
template <class T, class F> T InChild(F f) {
  static_assert(std::is_trivially_copyable_v<T>);
  int fds[2];
  if (pipe(fds) != 0) return T{};
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const T result = f();
    const bool sent = write(fds[1], &result, sizeof result) == ssize_t(sizeof result);
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  T result{};
  const bool got = pid > 0 && read(fds[0], &result, sizeof result) == ssize_t(sizeof result);
  close(fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : T{};
}

// True when the arguments ask for the large runs; the flag is taken out of them.
bool TakeLargeFlag(int& argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) != "--large") continue;
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const bool large = TakeLargeFlag(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

  TBenchPrinter printer;
  TMemoryPrintBackend& backend = printer.Backend();
  // The queue reads each job through and keeps its size only, as the direct path's file stays
  // on disk: neither path's memory holds its finished PDF.
  backend.KeepPdf = false;

  {  // warm the font caches of both paths
    const auto few = MakeRecords(200);
    ThroughReport(few, backend);
    Direct(PrepareDirect(few));
  }
  // Forked from this process while it is still small, like the memory runs below.
  if (large) RunLargeListBenchmark(SetUpReport, runs);

  // Memory first, while this process is still small: a measured child starts from a copy
  // of it, and heap this process freed earlier would be reused unseen by the child.
  const long reportRss = PeakRssKb([&] {
    const auto records = MakeRecords(50000);
    ThroughReport(records, backend);
  });
  const long directRss = PeakRssKb([&] {
    const auto records = MakeRecords(50000);
    Direct(PrepareDirect(records));
  });
  std::printf("peak RSS at 50000 records: report %ld KB, direct %ld KB\n", reportRss, directRss);
  std::printf("peak RSS ratio report / direct (target <= %.1f): %.2f\n", kTargetRss,
              double(reportRss) / std::max(1L, directRss));
  std::printf("ratio pdf-writer peak RSS / QPdfWriter's at 50000 records (target <= %.1f): %.2f\n",
              kTargetWriterRss, double(reportRss) / std::max(1L, directRss));
  std::fflush(stdout);

  // Rounds of all four measurements (both paths at both sizes), so that a change in the
  // machine's load during the benchmark reaches the two sizes alike, not only the growth's
  // numerator or denominator.
  constexpr int kSizes = 2;
  const int sizes[kSizes] = {10000, 50000};
  struct TSizeRuns {
    std::vector<double> record, total, direct, reportCpu, directCpu;
    TReportRun last;
    TDirectRun lastDirect;
  } at[kSizes];
  for (int i = 0; i < runs; ++i) {
    for (int s = 0; s < kSizes; ++s) {
      const int n = sizes[s];
      TSizeRuns& r = at[s];
      r.last = InChild<TReportRun>([&] { return ThroughReport(MakeRecords(n), backend); });
      r.record.push_back(r.last.recordMs);
      r.total.push_back(r.last.totalMs);
      r.reportCpu.push_back(r.last.cpuMs);
      r.lastDirect = InChild<TDirectRun>([&] { return Direct(PrepareDirect(MakeRecords(n))); });
      r.direct.push_back(r.lastDirect.ms);
      r.directCpu.push_back(r.lastDirect.cpuMs);
      if (r.last.pages == 0 || r.lastDirect.pdfBytes == 0) {
        std::fprintf(stderr, "N = %d: a measured run failed\n", n);
        return 0;
      }
    }
  }
  double totals[kSizes], directs[kSizes], reportCpus[kSizes], directCpus[kSizes];
  double bytesPerPage = 0;
  for (int s = 0; s < kSizes; ++s) {
    const TSizeRuns& r = at[s];
    const double rec = Median(r.record), tot = Median(r.total), dir_ = Median(r.direct);
    totals[s] = tot;
    directs[s] = dir_;
    reportCpus[s] = Median(r.reportCpu);
    directCpus[s] = Median(r.directCpu);
    bytesPerPage = std::max(bytesPerPage, r.last.storeBytesPerPage);
    std::printf("N = %d: %d pages (direct %zu); record %.1f ms, record + print %.1f ms, direct %.1f ms\n",
                sizes[s], r.last.pages, r.lastDirect.pages, rec, tot, dir_);
    std::printf("  PDF bytes: report's job %zu, direct %zu\n", r.last.pdfBytes, r.lastDirect.pdfBytes);
    std::printf("  processor time: record + print %.1f ms, direct %.1f ms (ratio %.2f)\n",
                reportCpus[s], directCpus[s], reportCpus[s] / directCpus[s]);
    std::printf("ratio (record + print) / direct at N = %d (target <= %.1f): %.2f\n", sizes[s],
                kTargetRatio, tot / dir_);
    std::printf("ratio pdf-writer (record + print through the writer) / QPdfWriter at N = %d, "
                "file %zu / %zu bytes (%.2f) (target <= %.1f): %.2f\n",
                sizes[s], r.last.pdfBytes, r.lastDirect.pdfBytes,
                double(r.last.pdfBytes) / std::max<size_t>(1, r.lastDirect.pdfBytes),
                kTargetWriterRatio, tot / dir_);
  }
  std::printf("growth 50000 / 10000 records (target <= %.1f): %.2f\n", kTargetGrowth,
              totals[1] / totals[0]);
  std::printf("  for comparison: the direct path's growth %.2f; processor time growth: report %.2f, direct %.2f\n",
              directs[1] / directs[0], reportCpus[1] / reportCpus[0], directCpus[1] / directCpus[0]);

  std::printf("page store bytes per page (target <= %.0f): %.0f\n", kTargetBytesPerPage,
              bytesPerPage);
  std::fflush(stdout);

  for (int n : sizes) {
    std::vector<double> writer, floor;
    TWriterRun w;
    for (int i = 0; i < runs; ++i) {
      w = InChild<TWriterRun>([&] { return WriterAlone(MakeRecords(n)); });
      writer.push_back(w.writerMs);
      floor.push_back(w.floorMs);
    }
    std::printf("pdf-writer alone at N = %d: %zu bytes of content streams into %zu bytes of PDF; "
                "writer %.1f ms, plain deflate of the same streams %.1f ms (writer / floor %.2f)\n",
                n, w.streamBytes, w.pdfBytes, Median(writer), Median(floor),
                Median(writer) / std::max(0.001, Median(floor)));
    std::printf("  deflate of those streams:");
    for (int i = 0; i < TWriterRun::kLevels; ++i)
      std::printf(" level %d %.1f ms %zu bytes;", TWriterRun::kLevel[i], w.levelMs[i], w.levelBytes[i]);
    std::printf(" zlib level 6 %.1f ms %zu bytes\n", w.zlibMs, w.zlibBytes);
  }
  std::fflush(stdout);
  // Last: building its database grows this process, and the runs above fork from it.
  RunQueryWalkBenchmark(1000000);
  ResetPrinter();
  return 0;
}
