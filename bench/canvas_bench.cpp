// bench_canvas: the cost of going through a recorded page. Records a page of 2,000 text
// cells and 4,000 lines and plays it into a PDF, against drawing the same lines and texts
// directly with QPainter into a PDF; prints the ratio of the medians of several runs made
// side by side in this process.
//
//   bench_canvas [runs]
#include "BenchUtil.h"
#include <QBuffer>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Export.h"
#include "platform/graphics/Metafile.h"

using namespace vx;

namespace {

constexpr int kW = 2100, kH = 2970;  // A4, 0.1 mm
constexpr int kRows = 100, kCols = 20;
constexpr int kRes = 600;

struct Cell {
  int x, y;
  QString text;
};

// 100 rows of 20 cells give 2,000 cells, from x 100 to 1,905 and y 100 to 2,773. Odd columns take
// Japanese text and even ones ASCII, each numbered r * 20 + c; cell (0, 5), for example, reads
// 品名5.
std::vector<Cell> Cells() {
  std::vector<Cell> cells;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c)
      cells.push_back({100 + c * 95, 100 + r * 27,
                       (c % 2 ? QString::fromUtf16(u"品名%1") : QString("R%1C")).arg(r * kCols + c)});
  return cells;
}

struct Line {
  int x1, y1, x2, y2;
};

std::vector<Line> Lines() {
  std::vector<Line> lines;
  for (int i = 0; i < 2000; ++i) lines.push_back({100, 100 + i, 2000, 100 + i});
  // For i from 1,900 to 1,999 the x repeats 100 to 199, so these 100 vertical lines are drawn
  // twice.
  for (int i = 0; i < 2000; ++i) lines.push_back({100 + i % 1900, 100, 100 + i % 1900, 2800});
  return lines;
}

// Zero margins put the painter's origin at the page's corner. Ending the painter before the writer
// goes finishes the PDF into the buffer, inside the caller's timing.
void WritePdf(QBuffer& out, const std::function<void(QPainter&, QPdfWriter&)>& draw) {
  QPdfWriter writer(&out);
  writer.setResolution(kRes);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter(&writer);
  draw(painter, writer);
  painter.end();
}

double ThroughRecording(const std::vector<Cell>& cells, const std::vector<Line>& lines) {
  QElapsedTimer t;
  t.start();
  TMetafile page;
  // The page's size is ten times the 0.1 mm figures, so 21,000 by 29,700 for A4.
  page.SetMMWidth(kW * 10);
  page.SetMMHeight(kH * 10);
  {
    // The canvas lives only in this block, so its recording is over before PlayMetafile reads the
    // page.
    TMetafileCanvas c(page, kRes, kRes);
    // The anisotropic map stretches the kW by kH logical units onto the page's device extent, so
    // the drawing coordinates stay in 0.1 mm.
    c.SetMapMode(MM_ANISOTROPIC);
    c.SetWindowExtEx(kW, kH);
    c.SetViewportExtEx(page.Width(), page.Height());
    c.Brush().SetStyle(bsClear);
    c.Pen().SetWidth(0);
    c.Font().SetName(u"ＭＳ Ｐゴシック");
    c.Font().SetHeight(-25);
    for (const Line& l : lines) {
      c.MoveTo(l.x1, l.y1);
      c.LineTo(l.x2, l.y2);
    }
    for (const Cell& cell : cells) c.TextOut(cell.x, cell.y, cell.text.toStdU16String());
  }
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  WritePdf(out, [&](QPainter& p, QPdfWriter& w) {
    // k is device pixels per 0.1 mm: 600 / 254 ≈ 2.362, so the target is about 4,961 by 7,016
    // pixels.
    const double k = w.resolution() / 254.0;
    PlayMetafile(p, page, QRectF(0, 0, kW * k, kH * k));
  });
  return t.nsecsElapsed() / 1e6;
}

double Direct(const std::vector<Cell>& cells, const std::vector<Line>& lines) {
  QElapsedTimer t;
  t.start();
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  WritePdf(out, [&](QPainter& p, QPdfWriter& w) {
    // The same scale lets the direct path use the same 0.1 mm coordinates.
    p.scale(w.resolution() / 254.0, w.resolution() / 254.0);
    p.setPen(QPen(Qt::black, 0));
    QFont font("IPAPGothic");
    font.setPixelSize(25);
    p.setFont(font);
    for (const Line& l : lines) p.drawLine(l.x1, l.y1, l.x2, l.y2);
    // QPainter places this text by its baseline, so y moves down 22 of the font's 25 units to
    // bring the text's top near the cell's y.
    for (const Cell& cell : cells) p.drawText(QPointF(cell.x, cell.y + 22), cell.text);
  });
  return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps any platform the caller has already set.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  // A count that does not parse gives 0, so at least 3 runs are made.
  const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;
  const std::vector<Cell> cells = Cells();
  const std::vector<Line> lines = Lines();
  ThroughRecording(cells, lines);  // warm the font caches of both paths
  Direct(cells, lines);
  std::vector<double> recorded, direct;
  // Interleaving the two paths lets a change in the machine's load reach both alike.
  for (int i = 0; i < runs; ++i) {
    recorded.push_back(ThroughRecording(cells, lines));
    direct.push_back(Direct(cells, lines));
  }
  const double r = Median(recorded), d = Median(direct);
  std::printf("page: %zu text cells, %zu lines, %d runs\n", cells.size(), lines.size(), runs);
  std::printf("record + play into PDF: %.1f ms (median)\n", r);
  std::printf("direct QPainter into PDF: %.1f ms (median)\n", d);
  std::printf("ratio: %.2f (target <= 1.30)\n", r / d);
  return 0;
}
