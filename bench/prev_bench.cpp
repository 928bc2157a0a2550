// bench_prev: the preview engine on a long report. A run records N A4 pages (default 500),
// each a grid of 40 rows × 6 columns of anchored texts (Japanese and ASCII) with its rules,
// through the engine's drawing toolkit, and prints them all to a 600-dpi printer that keeps
// the job's PDF in memory. Against it, the same lines and texts are drawn directly with
// QPainter into a PDF (QPdfWriter, same resolution, same font). Prints the pages recorded per
// second, the bytes a stored page holds, and the ratio of the medians of several runs made
// side by side in this process. The targets are reported, never enforced: timings depend on
// the machine, so the exit status is 0 either way.
//
//   bench_prev [runs] [pages]        (defaults: 3 runs, 500 pages)
#include "BenchPrinter.h"
#include "BenchUtil.h"
#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/Fonts.h"
#include "platform/print/MemoryBackend.h"
#include "platform/print/PrintSystem.h"
#include "platform/print/Printer.h"
#include "vxPrev/vxPrev.h"

using namespace vx;

namespace {

constexpr int kRows = 40, kCols = 6;
constexpr int kLeft = 150, kTop = 250, kRowH = 60;  // tenths of a millimetre
constexpr int kColW[kCols] = {250, 450, 330, 250, 280, 240};
constexpr double kFontPoints = 9;
constexpr int kDpi = 600;
constexpr double kTargetRatio = 1.5;
constexpr double kTargetBytesPerPage = 20 * 1024;

// How a cell's text is anchored: left or right in the cell rectangle (TextRectLC/RC), or
// at a point on the row's middle line (TextOutLC).
enum TAnchor { aRectLeft, aRectRight, aPointLeft };

struct TCell {
  int x1, x2, y1, y2;
  TAnchor anchor;
  String text;
};

String U16(const std::string& ascii) { return String(ascii.begin(), ascii.end()); }

String Grouped(long v) {
  const std::string digits = std::to_string(v);
  String out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += u',';
    out += char16_t(digits[i]);
  }
  return out;
}

// The cells of one row of one page: codes, product names, places, quantities, amounts and
// dates, so glyph runs vary in length and mix kana, kanji, full-width and ASCII.
std::vector<TCell> RowCells(int page, int row) {
  static const String kNames[] = {u"特選ボールペン（黒）", u"ＯＡ用紙Ａ４　５００枚",
                                  u"ステープラー針 No.10", u"付箋紙 75x75mm 黄",
                                  u"クリアファイル A4 透明", u"油性マーカー 太字 赤",
                                  u"電卓 12桁 ソーラー", u"封筒 長形3号 100枚"};
  static const String kPlaces[] = {u"東京営業所", u"大阪支店", u"名古屋センター",
                                   u"Fukuoka 倉庫", u"札幌出張所", u"横浜 Store"};
  const int serial = page * kRows + row;
  const long qty = (serial * 37L) % 2000 + 1;
  const long price = 80 + (serial * 53L) % 900;
  char date[16];
  std::snprintf(date, sizeof date, "2024/%02d/%02d", serial % 12 + 1, serial % 28 + 1);
  char code[16];
  std::snprintf(code, sizeof code, "A-%06d", serial);
  const String texts[kCols] = {U16(code),
                               kNames[serial % 8] + u" " + Grouped(serial % 97),
                               kPlaces[(serial / 3) % 6],
                               Grouped(qty),
                               Grouped(qty * price) + u"円",
                               U16(date)};
  const TAnchor anchors[kCols] = {aRectLeft, aRectLeft, aPointLeft, aRectRight, aRectRight,
                                  aPointLeft};
  std::vector<TCell> cells;
  int x = kLeft;
  const int y = kTop + row * kRowH;
  for (int c = 0; c < kCols; ++c) {
    cells.push_back({x + 15, x + kColW[c] - 15, y, y + kRowH, anchors[c], texts[c]});
    x += kColW[c];
  }
  return cells;
}

int GridRight() {
  int x = kLeft;
  for (int w : kColW) x += w;
  return x;
}

// The report: per page, a rule above each row, six anchored texts, the bottom rule and the
// column rules. Times its own recording and remembers what the page store held at the end.
class TGridPrev : public TCustomvxPrev {
 public:
  using TCustomvxPrev::TCustomvxPrev;
  int PagesToDraw = 500;
  double RecordMs = 0;
  size_t HeapBytes = 0;  // malloc's count of what the run's pages took

  bool DrawReport() override {
    QElapsedTimer t;
    t.start();
    BeginReport();  // drops the previous run's pages
    const size_t before = mallinfo2().uordblks;
    for (int p = 0; p < PagesToDraw; ++p) {
      if (p > 0) NewPage();
      FontName(u"ＭＳ Ｐゴシック");
      FontSize(kFontPoints);
      PenWidth(1);
      for (int r = 0; r < kRows; ++r) {
        const int y = kTop + r * kRowH;
        Line(kLeft, GridRight(), y, y);
        for (const TCell& c : RowCells(p, r)) {
          switch (c.anchor) {
            case aRectLeft: TextRectLC(c.x1, c.x2, c.y1, c.y2, c.text); break;
            case aRectRight: TextRectRC(c.x1, c.x2, c.y1, c.y2, c.text); break;
            case aPointLeft: TextOutLC(c.x1, (c.y1 + c.y2) / 2, c.text); break;
          }
        }
      }
      const int bottom = kTop + kRows * kRowH;
      Line(kLeft, GridRight(), bottom, bottom);
      for (int c = 0, x = kLeft; c <= kCols; ++c) {
        Line(x, x, kTop, bottom);
        if (c < kCols) x += kColW[c];
      }
    }
    EndReport();
    const size_t after = mallinfo2().uordblks;
    HeapBytes = after > before ? after - before : 0;
    RecordMs = t.nsecsElapsed() / 1e6;
    return true;
  }
};

struct TEngineRun {
  double recordMs, totalMs, storeBytesPerPage, heapBytesPerPage;
  size_t pdfBytes;
};

TEngineRun ThroughEngine(TGridPrev& engine, TMemoryPrintBackend& backend) {
  backend.Jobs.clear();
  QElapsedTimer t;
  t.start();
  engine.Print();  // draws the report afresh, then prints every page
  const double total = t.nsecsElapsed() / 1e6;
  size_t store = 0;
  for (const auto& page : engine.Pages()) store += page->ContentBytes();
  const double pages = std::max<size_t>(1, engine.Pages().size());
  const size_t pdf = backend.Jobs.empty() ? 0 : backend.Jobs.back().Job.PdfData.size();
  return {engine.RecordMs, total, store / pages, engine.HeapBytes / pages, pdf};
}

// The same rules and texts straight into a PDF: a QPainter scaled to tenths of a millimetre,
// the family the report's face resolves to, at the same em height.
std::pair<double, size_t> Direct(int pages) {
  QElapsedTimer t;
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
    QFont font(QString::fromStdU16String(ResolveFontFamily(u"ＭＳ Ｐゴシック")));
    font.setPixelSize(TCustomvxPrev::Roundoff(kFontPoints * 254 / 72));
    for (int page = 0; page < pages; ++page) {
      if (page > 0) writer.newPage();
      p.resetTransform();
      p.scale(k, k);
      p.setFont(font);
      p.setPen(QPen(Qt::black, 1));
      const int right = GridRight();
      for (int r = 0; r < kRows; ++r) {
        const int y = kTop + r * kRowH;
        p.drawLine(kLeft, y, right, y);
        for (const TCell& c : RowCells(page, r)) {
          const QString text = QString::fromStdU16String(c.text);
          switch (c.anchor) {
            case aRectLeft:
              p.drawText(QRectF(c.x1, c.y1, c.x2 - c.x1, c.y2 - c.y1),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
              break;
            case aRectRight:
              p.drawText(QRectF(c.x1, c.y1, c.x2 - c.x1, c.y2 - c.y1),
                         Qt::AlignRight | Qt::AlignVCenter, text);
              break;
            case aPointLeft:
              p.drawText(QRectF(c.x1, c.y1, 10000, c.y2 - c.y1), Qt::AlignLeft | Qt::AlignVCenter,
                         text);
              break;
          }
        }
      }
      const int bottom = kTop + kRows * kRowH;
      p.drawLine(kLeft, bottom, right, bottom);
      for (int c = 0, x = kLeft; c <= kCols; ++c) {
        p.drawLine(x, kTop, x, bottom);
        if (c < kCols) x += kColW[c];
      }
    }
  }
  const double ms = t.nsecsElapsed() / 1e6;
  return {ms, size_t(file.size())};
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int pages = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;

  TBenchPrinter printer;
  TMemoryPrintBackend& backend = printer.Backend();

  TGridPrev engine(nullptr);
  engine.SetTitle(u"bench_prev");
  // Warm the font and face caches of both paths before anything is timed.
  engine.PagesToDraw = 2;
  ThroughEngine(engine, backend);
  Direct(2);

  engine.PagesToDraw = pages;
  std::vector<double> record, total, direct;
  TEngineRun last{};
  size_t directPdf = 0;
  for (int i = 0; i < runs; ++i) {
    last = ThroughEngine(engine, backend);
    record.push_back(last.recordMs);
    total.push_back(last.totalMs);
    auto [ms, pdf] = Direct(pages);
    direct.push_back(ms);
    directPdf = pdf;
  }
  ResetPrinter();

  const double rec = Median(record), tot = Median(total), dir_ = Median(direct);
  const double ratio = tot / dir_;
  std::printf("report: %d A4 pages, %d rows x %d columns of texts per page, %d dpi, %d runs\n",
              pages, kRows, kCols, kDpi, runs);
  std::printf("record (DrawReport):             %9.1f ms  = %.0f pages/s\n", rec,
              pages / (rec / 1000.0));
  std::printf("record + print to PDF (Print):   %9.1f ms  (PDF %zu bytes)\n", tot, last.pdfBytes);
  std::printf("direct QPainter into PDF:        %9.1f ms  (PDF %zu bytes)\n", dir_, directPdf);
  std::printf("page store: %.0f bytes/page (ContentBytes), %.0f bytes/page (heap growth)\n",
              last.storeBytesPerPage, last.heapBytesPerPage);
  const bool ratioMet = ratio <= kTargetRatio;
  const bool bytesMet = last.storeBytesPerPage <= kTargetBytesPerPage;
  std::printf("ratio (record + print) / direct: %.2f  (target <= %.2f: %s)\n", ratio,
              kTargetRatio, ratioMet ? "met" : "MISSED");
  std::printf("bytes per stored page: %.1f KB  (target <= %.0f KB: %s)\n",
              last.storeBytesPerPage / 1024, kTargetBytesPerPage / 1024,
              bytesMet ? "met" : "MISSED");
  return 0;
}
