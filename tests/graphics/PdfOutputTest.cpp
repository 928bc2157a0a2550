// The PDF written from recorded pages, read back by poppler and qpdf: every kind of drawing
// operation paints in the PDF what the image rendering paints; hatches and dashes keep their
// size; the file is sound, its fonts embedded as subsets and its text extractable; page boxes
// are the paper's size; the document information is filled in; and a long document is
// written without memory growing with its length.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <functional>
#include <ostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/QtText.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Export.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/PaintOp.h"
#include "platform/graphics/Picture.h"
#include "support/PdfTools.h"
#include "support/TestNames.h"

using namespace vx;

namespace {

// Pages here are recorded against a 254 dpi reference device, so that one device unit is
// 0.1 mm and the geometry below reads as millimetres times ten.
constexpr int kUnitDpi = 254;

// A recording canvas that also takes operations as they are stored, for what the drawing
// toolkit has no call for (rounded rectangles, arcs, pies, polygons, caps and joins, any
// transform) but a stored page may hold.
class TOpRecorder : public TMetafileCanvas {
 public:
  using TMetafileCanvas::TMetafileCanvas;
  // A shape in device units (0.1 mm) under transform xf, clipped to clip (device units).
  void Shape(TShapeOp s, const QTransform& xf = QTransform(),
             std::optional<QRectF> clip = std::nullopt) {
    TPaintOp op;
    op.xf = xf;
    op.clip = clip;
    op.body = std::move(s);
    Emit(std::move(op));
  }
};

// A page of w × h tenths of a millimetre recorded by draw.
TMetafile MakePage(int w, int h, const std::function<void(TOpRecorder&)>& draw) {
  TMetafile page;
  page.SetMMWidth(w * 10);
  page.SetMMHeight(h * 10);
  {
    TOpRecorder c(page, kUnitDpi, kUnitDpi);
    c.Brush().SetStyle(bsClear);
    draw(c);
  }
  return page;
}

QPen ShapePen(QColor colour, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
  QPen pen(colour, width);
  pen.setCapStyle(cap);
  pen.setJoinStyle(join);
  return pen;
}

TShapeOp PathShape(const QPainterPath& path, std::optional<QPen> pen, std::optional<QBrush> brush) {
  TShapeOp s;
  s.kind = TShapeOp::Path;
  s.path = path;
  s.pen = std::move(pen);
  s.brush = std::move(brush);
  return s;
}

void Font(TCanvas& c, const char16_t* name, int height, int escapement = 0) {
  TFont f = c.Font();
  f.SetName(name);
  f.SetHeight(height);
  f.SetEscapement(escapement);
  f.SetOrientation(escapement);
  c.SelectFont(f);
}

// A picture with smooth content: a sampling difference between two renderers (nearest pixel
// or interpolated) changes it by little, a misplaced or missing picture by much.
QImage Gradient(int w, int h, bool alpha) {
  QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int r = 255 * x / (w - 1), g = 255 * y / (h - 1), b = 160;
      const double dx = x - w / 2.0, dy = y - h / 2.0;
      const int a = alpha ? std::clamp(int(255 - 255 * std::hypot(dx / w, dy / h) * 2), 0, 255) : 255;
      img.setPixel(x, y, qRgba(r, g, b, a));
    }
  return img;
}

TBitmap Bitmap(const QImage& img) {
  TBitmap b;
  b.SetImage(img);
  return b;
}

// img as a JPEG file of quality 90, baseline or progressive.
QByteArray JpegBytes(const QImage& img, bool progressive = false) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  QImageWriter writer(&buf, "jpeg");
  writer.setQuality(90);
  writer.setProgressiveScanWrite(progressive);
  writer.write(img);
  return bytes;
}

// A picture from bytes in memory, of the format they tell (as from a database field).
TBitmap BitmapFromBytes(const QByteArray& bytes, const char* format = "") {
  TBitmap b;
  b.LoadFromBytes({reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())}, format);
  return b;
}

TBitmap JpegBitmap() { return BitmapFromBytes(JpegBytes(Gradient(64, 48, false)), "jpg"); }

// A picture from a file, the way a report's code loads one.
TBitmap BitmapFromFile(const QByteArray& bytes, const char* name) {
  QTemporaryDir dir;
  const QString file = dir.filePath(name);
  QFile f(file);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  f.close();
  TPicture pic;
  pic.LoadFromFile(FromQString(file));
  return *pic.Bitmap();
}

const char kSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="40" viewBox="0 0 60 40">
  <rect x="2" y="2" width="56" height="36" fill="#ffe080" stroke="#204080" stroke-width="2"/>
  <circle cx="20" cy="20" r="12" fill="#c03030"/>
  <path d="M34 32 L46 8 L56 32 Z" fill="#30a050" stroke="black" stroke-width="1"/>
</svg>)";

TMetafile SvgPicture() {
  QTemporaryDir dir;
  const QString file = dir.filePath("picture.svg");
  QFile f(file);
  f.open(QIODevice::WriteOnly);
  f.write(kSvg);
  f.close();
  TPicture pic;
  pic.LoadFromFile(FromQString(file));
  return *pic.Metafile();
}

// ---------------------------------------------------------------------------------------------
// Every kind of operation on a page of its own

struct TDrawCase {
  const char* What;
  void (*Draw)(TOpRecorder& c);
  // Compared at this resolution in blocks of this many pixels (0: the defaults below).
  int Dpi = 0, Block = 0;
};
// Failure messages show a case by its description, not its bytes.
void PrintTo(const TDrawCase& c, std::ostream* os) { *os << c.What; }

constexpr int kCaseW = 800, kCaseH = 500;  // 80 × 50 mm

const TDrawCase kDrawCases[] = {
    {"lines of several widths",
     [](TOpRecorder& c) {
       const int widths[] = {0, 1, 3, 6, 12};
       for (int i = 0; i < 5; ++i) {
         c.Pen().SetWidth(widths[i]);
         c.MoveTo(50, 50 + 40 * i);
         c.LineTo(750, 50 + 40 * i);  // horizontal
         c.MoveTo(100 + 60 * i, 260);
         c.LineTo(100 + 60 * i, 460);  // vertical
         c.MoveTo(450 + 40 * i, 260);
         c.LineTo(550 + 40 * i, 460);  // slanted
       }
     }},
    {"polylines with round caps and joins",
     [](TOpRecorder& c) {
       c.Pen().SetWidth(25);
       c.Pen().SetColor(clNavy);
       const TPoint zig[] = {{60, 400}, {200, 100}, {340, 400}, {480, 100}, {620, 400}, {740, 250}};
       c.Polyline(zig);
     }},
    {"flat caps and mitred joins",
     [](TOpRecorder& c) {
       QPainterPath p;
       p.moveTo(60, 400), p.lineTo(200, 100), p.lineTo(340, 400), p.lineTo(480, 150);
       c.Shape(PathShape(p, ShapePen(Qt::darkRed, 30, Qt::FlatCap, Qt::MiterJoin), std::nullopt));
       QPainterPath q;
       q.moveTo(560, 100), q.lineTo(740, 100), q.lineTo(560, 420);
       c.Shape(PathShape(q, ShapePen(Qt::black, 20, Qt::FlatCap, Qt::MiterJoin), std::nullopt));
     }},
    {"square caps and bevelled joins",
     [](TOpRecorder& c) {
       QPainterPath p;
       p.moveTo(80, 400), p.lineTo(220, 100), p.lineTo(360, 400), p.lineTo(500, 150);
       c.Shape(PathShape(p, ShapePen(Qt::darkGreen, 30, Qt::SquareCap, Qt::BevelJoin), std::nullopt));
       QPainterPath q;
       q.moveTo(580, 120), q.lineTo(720, 120);
       c.Shape(PathShape(q, ShapePen(Qt::blue, 40, Qt::SquareCap, Qt::BevelJoin), std::nullopt));
     }},
    {"dashed and dotted hair lines",
     [](TOpRecorder& c) {
       const TPenStyle styles[] = {psDash, psDot, psDashDot, psDashDotDot};
       c.Pen().SetWidth(0);
       for (int i = 0; i < 4; ++i) {
         c.Pen().SetStyle(styles[i]);
         c.MoveTo(50, 60 + 100 * i);
         c.LineTo(750, 60 + 100 * i);
         c.MoveTo(650 + 25 * i, 80);
         c.LineTo(650 + 25 * i, 470);
       }
     }},
    {"rectangles outlined and filled",
     [](TOpRecorder& c) {
       c.Pen().SetWidth(8);
       c.Brush().SetStyle(bsSolid);
       c.Brush().SetColor(clYellow);
       c.Rectangle(50, 50, 350, 250);
       c.Pen().SetStyle(psInsideFrame);
       c.Pen().SetWidth(30);
       c.Pen().SetColor(clMaroon);
       c.Brush().SetColor(clAqua);
       c.Rectangle(420, 50, 750, 250);
       c.Brush().SetStyle(bsClear);
       c.Pen().SetStyle(psSolid);
       c.Pen().SetWidth(2);
       c.Pen().SetColor(clBlack);
       c.Rectangle(50, 300, 750, 460);
       c.Brush().SetStyle(bsSolid);
       c.Brush().SetColor(clGreen);
       c.FrameRect(Rect(100, 330, 700, 430));
     }},
    {"rounded rectangles",
     [](TOpRecorder& c) {
       QPainterPath p;
       p.addRoundedRect(QRectF(50, 50, 320, 200), 40, 40);
       c.Shape(PathShape(p, ShapePen(Qt::black, 6, Qt::RoundCap, Qt::RoundJoin), QBrush(QColor(250, 200, 120))));
       QPainterPath q;
       q.addRoundedRect(QRectF(420, 60, 330, 380), 90, 60);
       c.Shape(PathShape(q, ShapePen(Qt::darkBlue, 12, Qt::RoundCap, Qt::RoundJoin), std::nullopt));
     }},
    {"ellipses and circles",
     [](TOpRecorder& c) {
       c.Pen().SetWidth(6);
       c.Brush().SetStyle(bsSolid);
       c.Brush().SetColor(clFuchsia);
       c.Ellipse(50, 50, 450, 300);
       c.Brush().SetStyle(bsClear);
       c.Pen().SetWidth(15);
       c.Pen().SetColor(clBlue);
       c.Ellipse(500, 150, 750, 400);
       c.Pen().SetWidth(0);
       c.Ellipse(100, 330, 250, 480);
     }},
    {"arcs",
     [](TOpRecorder& c) {
       QPainterPath p;
       p.arcMoveTo(QRectF(60, 60, 300, 300), 20);
       p.arcTo(QRectF(60, 60, 300, 300), 20, 230);
       c.Shape(PathShape(p, ShapePen(Qt::black, 12, Qt::FlatCap, Qt::RoundJoin), std::nullopt));
       QPainterPath q;
       q.arcMoveTo(QRectF(420, 80, 320, 360), 180);
       q.arcTo(QRectF(420, 80, 320, 360), 180, -270);
       c.Shape(PathShape(q, ShapePen(Qt::red, 4, Qt::RoundCap, Qt::RoundJoin), std::nullopt));
     }},
    {"pies",
     [](TOpRecorder& c) {
       const QRectF box(80, 50, 400, 400);
       const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
       const double spans[] = {100, 80, 120, 60};
       double start = 30;
       for (int i = 0; i < 4; ++i) {
         QPainterPath p;
         p.moveTo(box.center());
         p.arcTo(box, start, spans[i]);
         p.closeSubpath();
         c.Shape(PathShape(p, ShapePen(Qt::black, 4, Qt::RoundCap, Qt::RoundJoin), QBrush(colours[i])));
         start += spans[i];
       }
       QPainterPath chord;
       chord.arcMoveTo(QRectF(520, 100, 240, 300), 60);
       chord.arcTo(QRectF(520, 100, 240, 300), 60, 200);
       chord.closeSubpath();
       c.Shape(PathShape(chord, std::nullopt, QBrush(Qt::darkCyan)));
     }},
    {"polygons with winding and even odd fill",
     [](TOpRecorder& c) {
       auto star = [](double cx, double cy, double r) {
         QPolygonF poly;
         for (int i = 0; i < 5; ++i) {
           const double a = M_PI / 2 + i * 4 * M_PI / 5;
           poly << QPointF(cx + r * std::cos(a), cy - r * std::sin(a));
         }
         return poly;
       };
       QPainterPath winding;
       winding.setFillRule(Qt::WindingFill);
       winding.addPolygon(star(200, 260, 190));
       winding.closeSubpath();
       c.Shape(PathShape(winding, ShapePen(Qt::black, 4, Qt::RoundCap, Qt::MiterJoin), QBrush(Qt::darkMagenta)));
       QPainterPath evenOdd;
       evenOdd.setFillRule(Qt::OddEvenFill);
       evenOdd.addPolygon(star(590, 260, 190));
       evenOdd.closeSubpath();
       c.Shape(PathShape(evenOdd, ShapePen(Qt::black, 4, Qt::RoundCap, Qt::MiterJoin), QBrush(Qt::darkYellow)));
     }},
    {"solid fills in colours",
     [](TOpRecorder& c) {
       const TColor colours[] = {clRed, clLime, clBlue, clYellow, clGray, clNavy, clTeal, clOlive};
       c.Brush().SetStyle(bsSolid);
       for (int i = 0; i < 8; ++i) {
         c.Brush().SetColor(colours[i]);
         c.FillRect(Rect(40 + 90 * i, 50, 120 + 90 * i, 450));
       }
     }},
    {"hatched fills over colour and on an opaque background",
     [](TOpRecorder& c) {
       c.Brush().SetStyle(bsSolid);
       c.Brush().SetColor(clSkyBlue);
       c.FillRect(Rect(40, 40, 760, 220));
       const TBrushStyle styles[] = {bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross};
       for (int i = 0; i < 6; ++i) {
         c.Brush().SetStyle(styles[i]);
         c.Brush().SetColor(clBlack);
         c.SetBkMode(TRANSPARENT);
         c.FillRect(Rect(50 + 120 * i, 60, 150 + 120 * i, 200));
         c.Brush().SetColor(clMaroon);
         c.SetBkMode(OPAQUE);
         c.SetBkColor(clYellow);
         c.FillRect(Rect(50 + 120 * i, 260, 150 + 120 * i, 450));
       }
     },
     // Hatch lines are 8 device pixels apart in an image, 1.35 mm at the PNG export's 150 dpi,
     // and 1.35 mm apart in the PDF: compared at 150 dpi in blocks of one hatch period, every
     // block holds one line of each direction whatever the pattern's phase.
     150, 8},
    {"clip rectangle",
     [](TOpRecorder& c) {
       c.IntersectClipRect(100, 100, 600, 400);
       c.Brush().SetStyle(bsSolid);
       c.Brush().SetColor(clRed);
       c.Pen().SetWidth(10);
       c.Ellipse(0, 0, 500, 500);
       c.Brush().SetColor(clBlue);
       c.Rectangle(450, 300, 800, 500);
       c.ResetClip();
       QPainterPath p;
       p.addEllipse(QRectF(500, 20, 280, 280));
       c.Shape(PathShape(p, std::nullopt, QBrush(Qt::darkGreen)), QTransform(), QRectF(560, 60, 160, 400));
     }},
    {"rotated and sheared shapes",
     [](TOpRecorder& c) {
       TShapeOp rect;
       rect.kind = TShapeOp::Rect;
       rect.rect = QRectF(-120, -60, 240, 120);
       rect.pen = ShapePen(Qt::black, 6, Qt::FlatCap, Qt::MiterJoin);
       rect.brush = QBrush(QColor(255, 140, 0));
       c.Shape(rect, QTransform().rotate(30) * QTransform::fromTranslate(200, 250));
       TShapeOp ellipse;
       ellipse.kind = TShapeOp::Ellipse;
       ellipse.rect = QRectF(-100, -50, 200, 100);
       ellipse.brush = QBrush(QColor(60, 120, 200));
       c.Shape(ellipse, QTransform(1, 0, 0.6, 1.5, 0, 0) * QTransform::fromTranslate(560, 250));
       TShapeOp line;
       line.kind = TShapeOp::Polyline;
       line.points = {QPointF(-300, 0), QPointF(300, 0)};
       line.pen = ShapePen(Qt::darkGreen, 10, Qt::FlatCap, Qt::MiterJoin);
       c.Shape(line, QTransform().rotate(-75) * QTransform::fromTranslate(400, 250));
     }},
    {"opaque image",
     [](TOpRecorder& c) {
       c.StretchDraw(Rect(50, 50, 450, 350), Bitmap(Gradient(80, 60, false)));
       c.StretchDraw(Rect(500, 100, 750, 450), Bitmap(Gradient(40, 60, false)));
     }},
    {"image with alpha over colour",
     [](TOpRecorder& c) {
       c.Brush().SetStyle(bsSolid);
       c.Brush().SetColor(clGreen);
       c.FillRect(Rect(300, 100, 500, 400));
       c.StretchDraw(Rect(100, 50, 700, 450), Bitmap(Gradient(90, 60, true)));
     }},
    {"JPEG picture",
     [](TOpRecorder& c) { c.StretchDraw(Rect(100, 50, 700, 450), JpegBitmap()); }},
    {"nested recorded page",
     [](TOpRecorder& c) {
       TMetafile inner = MakePage(300, 200, [](TOpRecorder& n) {
         n.Pen().SetWidth(8);
         n.Brush().SetStyle(bsSolid);
         n.Brush().SetColor(clYellow);
         n.Rectangle(10, 10, 290, 190);
         n.Brush().SetColor(clRed);
         n.Ellipse(40, 40, 160, 160);
         n.Pen().SetWidth(0);
         n.MoveTo(180, 30);
         n.LineTo(280, 170);
       });
       c.Draw(40, 40, inner);
       c.StretchDraw(Rect(400, 60, 760, 460), inner);
     }},
    {"SVG picture",
     [](TOpRecorder& c) {
       const TMetafile svg = SvgPicture();
       c.StretchDraw(Rect(50, 50, 450, 317), svg);
       c.StretchDraw(Rect(500, 100, 740, 460), svg);
     }},
    {"horizontal Japanese text",
     [](TOpRecorder& c) {
       Font(c, u"ＭＳ ゴシック", -50);
       c.TextOut(50, 50, u"売上一覧（全角）ＡＢＣ１２３");
       Font(c, u"ＭＳ 明朝", -40);
       c.TextOut(50, 180, u"半角 abc123 ｶﾀｶﾅ ¥1,234");
       c.Font().SetColor(clRed);
       Font(c, u"ＭＳ Ｐゴシック", -80);
       c.TextOut(50, 300, u"合計 ￥5,678");
     }},
    {"vertical Japanese text",
     [](TOpRecorder& c) {
       Font(c, u"@ＭＳ 明朝", -50, 2700);
       c.TextOut(300, 20, u"縦書き（テスト）ー。");
       Font(c, u"@ＭＳ ゴシック", -40, 2700);
       c.TextOut(550, 40, u"数字123とＡＢＣ");
     }},
    {"rotated Japanese text",
     [](TOpRecorder& c) {
       Font(c, u"ＭＳ ゴシック", -45, 900);
       c.TextOut(100, 460, u"回転九十度");
       Font(c, u"ＭＳ 明朝", -45, 450);
       c.TextOut(250, 400, u"斜め四十五度");
       Font(c, u"ＭＳ ゴシック", -45, 1800);
       c.TextOut(750, 120, u"逆さま文字");
     }},
};

// How far apart two renderings of a page are, compared block by block: each image is reduced
// to the mean colour of every block × block square, and the worst difference of one channel
// between the two reductions is taken. A shape that is missing, in another colour or shifted
// by a good part of a block changes a block's mean by much; anti-aliasing, which only moves
// ink between neighbouring pixels at an edge, changes it by little.
struct TBlockDiff {
  double Worst = 0;  // 0..255
  int X = 0, Y = 0;  // the worst block's top-left pixel
};

TBlockDiff CompareByBlocks(const QImage& a, const QImage& b, int block) {
  TBlockDiff d;
  const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
  for (int by = 0; by + block <= h; by += block)
    for (int bx = 0; bx + block <= w; bx += block) {
      double sa[3] = {0, 0, 0}, sb[3] = {0, 0, 0};
      for (int y = by; y < by + block; ++y)
        for (int x = bx; x < bx + block; ++x) {
          const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
          sa[0] += qRed(pa), sa[1] += qGreen(pa), sa[2] += qBlue(pa);
          sb[0] += qRed(pb), sb[1] += qGreen(pb), sb[2] += qBlue(pb);
        }
      for (int ch = 0; ch < 3; ++ch) {
        const double diff = std::abs(sa[ch] - sb[ch]) / (block * block);
        if (diff > d.Worst) d = {diff, bx, by};
      }
    }
  return d;
}

// Rendered at 200 dpi and compared in blocks of 10 pixels (1.27 mm). Where both renderers are
// right the worst block of a page differs by 6 to 28 of 255 (text, whose edges poppler and Qt
// smooth differently, and clip edges, which one renderer puts on the pixel grid, are the
// worst), and 40 for hatches. A fault moves a block's mean by more than the bound of 45: an
// edge half a pixel out of place costs 13, one shifted by 0.25 mm 50, a missing 0.3 mm line
// 60 and more, a shape in another colour or a bevel for a mitre 100 and more. A hair line of
// a single pixel is below what blocks can tell; hair lines are measured on their own below.
constexpr int kCompareDpi = 200, kBlock = 10;
constexpr double kBlockTolerance = 45;

class PdfOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir_ = new QTemporaryDir; }
  static void TearDownTestSuite() {
    // After a failure the files stay for a look: the PDFs and, for a drawing that differs,
    // both renderings side by side.
    const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    if (suite && suite->Failed()) {
      dir_->setAutoRemove(false);
      std::printf("PDF files of the failed tests kept in %s\n", qPrintable(dir_->path()));
    }
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    const QString missing = MissingPdfTools();
    if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
  }
  static QString Path(const std::string& name) { return dir_->filePath(QString::fromStdString(name)); }
  // Exports the pages and runs the check every written file must pass.
  static QString Write(const std::vector<TMetafile>& pages, const std::string& name,
                       const String& title = u"test") {
    const QString pdf = Path(name + ".pdf");
    ExportPdf(pages, FromQString(pdf), title);
    EXPECT_EQ(PdfProblems(pdf), "") << name << ".pdf: expected a sound file";
    return pdf;
  }
  static QTemporaryDir* dir_;
};
QTemporaryDir* PdfOutput::dir_ = nullptr;

class PdfDrawing : public PdfOutput, public ::testing::WithParamInterface<TDrawCase> {};

TEST_P(PdfDrawing, PaintsWhatTheImageRenderingPaints) {
  const TDrawCase& c = GetParam();
  const int dpi = c.Dpi ? c.Dpi : kCompareDpi, block = c.Block ? c.Block : kBlock;
  const TMetafile page = MakePage(kCaseW, kCaseH, c.Draw);
  ASSERT_FALSE(page.Empty()) << c.What << ": nothing recorded";
  const std::string name = CaseName(c.What, 0);
  const QString pdf = Write({page}, name);
  const QImage fromPdf = PdfPageImage(pdf, 1, dpi, Path(name));
  ASSERT_FALSE(fromPdf.isNull()) << c.What << ": pdftoppm could not render the page";
  const QImage image = RenderPage(page, dpi).convertToFormat(QImage::Format_RGB32);
  EXPECT_LE(std::abs(fromPdf.width() - image.width()), 1) << c.What << ": page width in pixels";
  EXPECT_LE(std::abs(fromPdf.height() - image.height()), 1) << c.What << ": page height in pixels";
  const TBlockDiff d = CompareByBlocks(fromPdf, image, block);
  EXPECT_LE(d.Worst, kBlockTolerance)
      << c.What << ": the PDF differs from the image rendering by " << d.Worst
      << " (of 255; expected at most " << kBlockTolerance << ") in the block at "
      << d.X * 25.4 / dpi << " × " << d.Y * 25.4 / dpi << " mm";
  if (d.Worst > kBlockTolerance) {
    fromPdf.save(Path(name + "-pdf.png"));
    image.save(Path(name + "-image.png"));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, PdfDrawing, ::testing::ValuesIn(kDrawCases), ByWhat());

// ---------------------------------------------------------------------------------------------
// Hatch pitch and dash lengths, measured on their own: an averaged comparison cannot tell a
// hatch from the flat tint of one drawn too fine, nor a dash pattern from a scaled one.

// Darkness (0..255) along one axis: for each pixel from..to along x (or y), the darkest
// pixel across the band band0..band1 of rows (or columns), so that a hair line is found
// whichever row its anti-aliasing puts most of it in.
std::vector<double> Profile(const QImage& img, bool alongX, int from, int to, int band0, int band1) {
  std::vector<double> p;
  for (int i = from; i < to; ++i) {
    double darkest = 0;
    for (int j = band0; j < band1; ++j)
      darkest = std::max(darkest, 255.0 - qGray(alongX ? img.pixel(i, j) : img.pixel(j, i)));
    p.push_back(darkest);
  }
  return p;
}

// The runs of a profile on either side of half its contrast, as alternating lengths in
// pixels beginning with a run of ink: (ink, gap, ink, gap, ...). The partial runs at both
// ends are left out. Empty when the profile has no contrast to speak of (a flat tint).
std::vector<double> Runs(const std::vector<double>& p) {
  if (p.size() < 2) return {};
  const auto [lo, hi] = std::minmax_element(p.begin(), p.end());
  if (*hi - *lo < 40) return {};
  const double mid = (*lo + *hi) / 2;
  // Where the profile crosses the midpoint, interpolated between pixel centres.
  std::vector<double> crossings;
  const bool startsInInk = p[0] > mid;
  for (size_t i = 1; i < p.size(); ++i)
    if ((p[i] > mid) != (p[i - 1] > mid))
      crossings.push_back(i - 1 + (mid - p[i - 1]) / (p[i] - p[i - 1]));
  // Between crossings k and k + 1 the profile is in ink when k is even and it started on paper.
  std::vector<double> runs;
  for (size_t k = startsInInk ? 1 : 0; k + 1 < crossings.size(); ++k)
    runs.push_back(crossings[k + 1] - crossings[k]);
  if (runs.size() % 2) runs.pop_back();  // whole (ink, gap) pairs
  return runs;
}

// The distance between the centres of neighbouring ink runs, median over the profile, in
// pixels; 0 when fewer than three runs of ink were found.
double Pitch(const std::vector<double>& p) {
  const std::vector<double> runs = Runs(p);
  std::vector<double> periods;
  for (size_t i = 0; i + 2 < runs.size(); i += 2)
    periods.push_back((runs[i] + runs[i + 2]) / 2 + runs[i + 1]);
  if (periods.size() < 2) return 0;
  std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
  return periods[periods.size() / 2];
}

struct THatchCase {
  const char* What;
  TBrushStyle Style;
  bool AlongX;  // the lines cross a horizontal scan (vertical and slanted lines)
};
void PrintTo(const THatchCase& c, std::ostream* os) { *os << c.What; }

class PdfHatch : public PdfOutput, public ::testing::WithParamInterface<THatchCase> {};

// The PNG export's resolution, at which the screen and PNG hatch pitch of 8 pixels is 1.35 mm.
constexpr int kHatchDpi = 150;
constexpr double kHatchPitchMm = 8 * 25.4 / kHatchDpi;

TEST_P(PdfHatch, PitchIsTheImagesPitch) {
  const THatchCase& c = GetParam();
  const TMetafile page = MakePage(400, 300, [&](TOpRecorder& r) {
    r.Brush().SetStyle(c.Style);
    r.Brush().SetColor(clBlack);
    r.SetBkMode(TRANSPARENT);
    r.FillRect(Rect(20, 20, 380, 280));
  });
  const std::string name = "hatch-" + CaseName(c.What, 0);
  const QString pdf = Write({page}, name);
  const QImage fromPdf = PdfPageImage(pdf, 1, kHatchDpi, Path(name));
  ASSERT_FALSE(fromPdf.isNull());
  const QImage image = RenderPage(page, kHatchDpi);
  // One row (or column) through the middle of the filled area, away from its edges; the
  // pitch is the distance between lines along it (for slanted lines too).
  const int a0 = int(60 * kHatchDpi / 254.0), a1 = int(340 * kHatchDpi / 254.0);
  const int b0 = int(150 * kHatchDpi / 254.0), b1 = b0 + 1;
  const int to = c.AlongX ? a1 : int(260 * kHatchDpi / 254.0);
  const double mm = 25.4 / kHatchDpi;
  const double imagePitch = Pitch(Profile(image, c.AlongX, a0, to, b0, b1)) * mm;
  const double pdfPitch = Pitch(Profile(fromPdf, c.AlongX, a0, to, b0, b1)) * mm;
  EXPECT_NEAR(imagePitch, kHatchPitchMm, 0.1)
      << c.What << ": hatch pitch of the image rendering, mm (0 = no lines found)";
  EXPECT_NEAR(pdfPitch, imagePitch, 0.1)
      << c.What << ": hatch pitch in the PDF, mm (0 = no lines found), expected the image's";
}

INSTANTIATE_TEST_SUITE_P(
    Hatches, PdfHatch,
    ::testing::Values(THatchCase{"horizontal lines", bsHorizontal, false},
                      THatchCase{"vertical lines", bsVertical, true},
                      THatchCase{"cross hatch across", bsCross, true},
                      THatchCase{"cross hatch down", bsCross, false},
                      THatchCase{"forward diagonal", bsFDiagonal, true},
                      THatchCase{"backward diagonal", bsBDiagonal, true}),
    ByWhat());

struct TDashCase {
  const char* What;
  TPenStyle Style;
  std::vector<double> Pattern;  // ink, gap, ... in mm
};
void PrintTo(const TDashCase& c, std::ostream* os) { *os << c.What; }

class PdfDash : public PdfOutput, public ::testing::WithParamInterface<TDashCase> {};

// Dash lengths at 600 dpi (0.042 mm a pixel): each run of ink and of gap along a dashed hair
// line is matched, in order, against the pattern, within two pixels. Poppler draws a line of
// no width without anti-aliasing, each dash widened to the whole pixels it touches, which
// makes a dash up to two pixels longer and a gap as much shorter.
constexpr int kDashDpi = 600;

// Where runs differ from the pattern (cyclic, starting at the entry that best fits the first
// run), as "run i: got x mm, expected y mm"; empty when they all fit.
std::string PatternMismatch(const std::vector<double>& runsPx, const std::vector<double>& pattern,
                            double tolerancePx) {
  const double px = 25.4 / kDashDpi;
  if (runsPx.size() < 2 * pattern.size())
    return "found " + std::to_string(runsPx.size()) + " runs, expected a dash pattern";
  size_t phase = 0;
  for (size_t k = 0; k < pattern.size(); k += 2)
    if (std::abs(runsPx[0] * px - pattern[k]) < std::abs(runsPx[0] * px - pattern[phase])) phase = k;
  std::string out;
  for (size_t i = 0; i < runsPx.size(); ++i) {
    const double want = pattern[(phase + i) % pattern.size()];
    if (std::abs(runsPx[i] * px - want) > tolerancePx * px)
      out += "run " + std::to_string(i) + ": got " + std::to_string(runsPx[i] * px) +
             " mm, expected " + std::to_string(want) + " mm; ";
  }
  return out;
}

TEST_P(PdfDash, RunsHaveThePatternsLengths) {
  const TDashCase& c = GetParam();
  const TMetafile page = MakePage(800, 100, [&](TOpRecorder& r) {
    r.Pen().SetWidth(0);
    r.Pen().SetStyle(c.Style);
    r.MoveTo(50, 50);
    r.LineTo(750, 50);
  });
  const std::string name = "dash-" + CaseName(c.What, 0);
  const QString pdf = Write({page}, name);
  const QImage fromPdf = PdfPageImage(pdf, 1, kDashDpi, Path(name));
  ASSERT_FALSE(fromPdf.isNull());
  const QImage image = RenderPage(page, kDashDpi);
  const int y = int(50 * kDashDpi / 254.0);
  const int x0 = int(60 * kDashDpi / 254.0), x1 = int(740 * kDashDpi / 254.0);
  EXPECT_EQ(PatternMismatch(Runs(Profile(image, true, x0, x1, y - 3, y + 4)), c.Pattern, 2), "")
      << c.What << ": dash lengths of the image rendering";
  EXPECT_EQ(PatternMismatch(Runs(Profile(fromPdf, true, x0, x1, y - 3, y + 4)), c.Pattern, 2), "")
      << c.What << ": dash lengths in the PDF";
}

// Hair-line patterns count pixels of the recording device: 18 on and 6 off for a dash, and so
// on; here a recording pixel is 0.1 mm.
INSTANTIATE_TEST_SUITE_P(
    Dashes, PdfDash,
    ::testing::Values(TDashCase{"dash", psDash, {1.8, 0.6}},
                      TDashCase{"dot", psDot, {0.3, 0.3}},
                      TDashCase{"dash dot", psDashDot, {0.9, 0.6, 0.3, 0.6}},
                      TDashCase{"dash dot dot", psDashDotDot, {0.9, 0.3, 0.3, 0.3, 0.3, 0.3}}),
    ByWhat());

// ---------------------------------------------------------------------------------------------
// Fonts and text

struct TTextCase {
  const char* What;
  const char16_t* Face;
  int Escapement;
  const char16_t* Text;
};
void PrintTo(const TTextCase& c, std::ostream* os) { *os << c.What; }

class PdfText : public PdfOutput, public ::testing::WithParamInterface<TTextCase> {};

// The case's text alone on a page of its own.
TMetafile TextPage(const TTextCase& c) {
  return MakePage(1000, 1000, [&](TOpRecorder& r) {
    Font(r, c.Face, -50, c.Escapement);
    // Horizontal text from the top left, a column down from the top, turned text up from
    // the bottom.
    r.TextOut(c.Escapement == 0 ? 50 : 500, c.Escapement == 900 ? 950 : 50, c.Text);
  });
}

const TTextCase kTextCases[] = {
    {"horizontal Japanese", u"ＭＳ 明朝", 0, u"売上一覧表（令和八年）です。"},
    {"half width and full width", u"ＭＳ ゴシック", 0, u"abc123ｱｲｳ ＡＢＣ１２３アイウ"},
    {"yen sign and full width yen sign", u"ＭＳ Ｐゴシック", 0, u"¥1,234 ￥5,678"},
    {"vertical Japanese with punctuation", u"@ＭＳ 明朝", 2700, u"縦書き（テスト）ー。"},
    {"vertical long vowel mark and brackets", u"@ＭＳ ゴシック", 2700, u"コーヒー「特選」、"},
    {"vertical full width yen sign", u"@ＭＳ 明朝", 2700, u"合計￥５００円"},
    {"rotated Japanese", u"ＭＳ ゴシック", 900, u"回転した文字ＡＢＣ"},
};

TEST_P(PdfText, IsExtractedAsDrawn) {
  const TTextCase& c = GetParam();
  const QString pdf = Write({TextPage(c)}, "text-" + CaseName(c.What, 0));
  const std::vector<QString> texts = PdfPageTexts(pdf);
  ASSERT_EQ(texts.size(), 1u) << c.What << ": pages of text";
  QString want = QString::fromStdU16String(c.Text);
  want.remove(' ');
  EXPECT_EQ(texts[0].toStdString(), want.toStdString()) << c.What << ": the text pdftotext gives back";
}

INSTANTIATE_TEST_SUITE_P(Texts, PdfText, ::testing::ValuesIn(kTextCases), ByWhat());

// Every face the texts above use, horizontal and vertical, is embedded once as a subset with
// a Unicode map.
TEST_F(PdfOutput, FontsAreEmbeddedOnceAsSubsets) {
  std::vector<TMetafile> pages;
  for (const TTextCase& c : kTextCases) pages.push_back(TextPage(c));
  const std::vector<TPdfFontRow> fonts = PdfFonts(Write(pages, "fonts"));
  ASSERT_FALSE(fonts.empty()) << "pdffonts lists no font";
  std::map<std::string, int> faces;  // the face's name without its subset tag
  for (const TPdfFontRow& f : fonts) {
    EXPECT_TRUE(f.Embedded) << "font " << f.Name << " (" << f.Type << "): expected embedded";
    EXPECT_TRUE(f.Subset) << "font " << f.Name << " (" << f.Type << "): expected a subset";
    EXPECT_TRUE(f.Unicode) << "font " << f.Name << ": expected a Unicode map";
    const size_t plus = f.Name.find('+');
    ++faces[plus == 6 ? f.Name.substr(7) : f.Name];
  }
  // Three faces: the Gothic, the proportional Gothic and the Mincho; vertical writing draws
  // with the same faces and makes no font of its own.
  EXPECT_LE(faces.size(), 3u) << "faces embedded: expected each face once";
  for (const auto& [face, count] : faces)
    EXPECT_EQ(count, 1) << face << ": expected embedded once, found " << count << " times";
}

// ---------------------------------------------------------------------------------------------
// Page boxes and document information

struct TPaperCase {
  const char* What;
  int W, H;  // 0.1 mm
};
void PrintTo(const TPaperCase& c, std::ostream* os) { *os << c.What; }

class PdfPageBox : public PdfOutput, public ::testing::WithParamInterface<TPaperCase> {};

TEST_P(PdfPageBox, IsThePapersSizeToAHundredthOfAMillimetre) {
  const TPaperCase& c = GetParam();
  const TMetafile page = MakePage(c.W, c.H, [](TOpRecorder& r) {
    r.MoveTo(100, 100);
    r.LineTo(200, 200);
  });
  const QString pdf = Write({page, page}, "box-" + CaseName(c.What, 0));
  const std::vector<TPdfPageBox> boxes = PdfPageBoxes(pdf);
  ASSERT_EQ(boxes.size(), 2u) << c.What << ": pages pdfinfo reads";
  for (size_t i = 0; i < boxes.size(); ++i) {
    const TPdfPageBox& b = boxes[i];
    const bool turned = b.Rotate % 180 != 0;
    const double w = PtToMm(turned ? b.MediaH : b.MediaW), h = PtToMm(turned ? b.MediaW : b.MediaH);
    EXPECT_NEAR(w, c.W / 10.0, 0.01) << c.What << ", page " << i + 1 << ": width in mm";
    EXPECT_NEAR(h, c.H / 10.0, 0.01) << c.What << ", page " << i + 1 << ": height in mm";
    EXPECT_NEAR(PtToMm(b.CropW), PtToMm(b.MediaW), 0.01) << c.What << ": the crop box is the media box";
    EXPECT_NEAR(PtToMm(b.CropH), PtToMm(b.MediaH), 0.01) << c.What << ": the crop box is the media box";
  }
}

INSTANTIATE_TEST_SUITE_P(Papers, PdfPageBox,
                         ::testing::Values(TPaperCase{"A4", 2100, 2970}, TPaperCase{"B5", 1820, 2570},
                                           TPaperCase{"A4 landscape", 2970, 2100},
                                           TPaperCase{"user paper 200 x 100", 2000, 1000}),
                         ByWhat());

TEST_F(PdfOutput, EachPageHasItsOwnBox) {
  const TPaperCase papers[] = {{"A4", 2100, 2970}, {"user paper", 2000, 1000}, {"B5", 1820, 2570}};
  std::vector<TMetafile> pages;
  for (const TPaperCase& p : papers) pages.push_back(MakePage(p.W, p.H, [](TOpRecorder& r) { r.LineTo(50, 50); }));
  const std::vector<TPdfPageBox> boxes = PdfPageBoxes(Write(pages, "mixed-papers"));
  ASSERT_EQ(boxes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(PtToMm(boxes[i].MediaW), papers[i].W / 10.0, 0.01) << "page " << i + 1 << " (" << papers[i].What << ")";
    EXPECT_NEAR(PtToMm(boxes[i].MediaH), papers[i].H / 10.0, 0.01) << "page " << i + 1 << " (" << papers[i].What << ")";
  }
}

TEST_F(PdfOutput, DocumentInformationNamesTitleCreatorAndDate) {
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
  const QString pdf = Write({MakePage(1000, 1000, [](TOpRecorder& r) { r.LineTo(50, 50); })},
                            "info", u"月次売上 (2026)");
  const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(2);
  std::map<QString, QString> info = PdfInfo(pdf);
  EXPECT_EQ(info["Title"].toStdString(), "月次売上 (2026)") << "Title: the export's title";
  EXPECT_FALSE(info["Creator"].isEmpty()) << "Creator: expected the program that made the file";
  ASSERT_TRUE(info.count("CreationDate")) << "CreationDate: expected one";
  const QDateTime made = PdfIsoDate(info["CreationDate"]);
  ASSERT_TRUE(made.isValid()) << "CreationDate: " << info["CreationDate"].toStdString();
  // The PDF date has whole seconds; its zone may be given or not (then read as local time).
  EXPECT_GE(made.toUTC(), before.addSecs(-1)) << "CreationDate " << info["CreationDate"].toStdString();
  EXPECT_LE(made.toUTC(), after) << "CreationDate " << info["CreationDate"].toStdString();
}

// ---------------------------------------------------------------------------------------------
// Pictures: a JPEG kept as it is, an alpha channel as a soft mask, one picture drawn on many
// pages stored once.

// The pictures of the three pages as pdfimages lists them.
struct TPictureRow { int Page, W, H; QString Type, Colour, Enc, Object; };
struct TPictureList { std::vector<TPictureRow> Rows; std::string Listing; };

TPictureList PicturesWritten(const QString& pdf) {
  // page num type width height color comp bpc enc interp object ID ...
  const TToolRun list = RunTool("pdfimages", {"-list", pdf});
  EXPECT_EQ(list.Exit, 0) << list.Err.toStdString();
  TPictureList out;
  out.Listing = list.Out.toStdString();
  for (const QString& line : QString::fromUtf8(list.Out).split('\n').mid(2)) {
    const QStringList w = line.split(' ', Qt::SkipEmptyParts);
    if (w.size() >= 12)
      out.Rows.push_back({w[0].toInt(), w[3].toInt(), w[4].toInt(), w[2], w[5], w[8], w[10] + " " + w[11]});
  }
  return out;
}

// The JPEG file of the picture pages.
const QByteArray& PhotoJpeg() {
  static const QByteArray bytes = JpegBytes(Gradient(64, 48, false));
  return bytes;
}

// A logo on every page; a photo loaded from a JPEG file on the first page, and the same file
// loaded again on the third; a picture with alpha on the second.
std::vector<TMetafile> PicturePages() {
  const TBitmap jpeg = BitmapFromFile(PhotoJpeg(), "photo.jpg"),
                jpegAgain = BitmapFromFile(PhotoJpeg(), "photo.jpeg"),
                alpha = Bitmap(Gradient(40, 30, true)), logo = Bitmap(Gradient(30, 30, false));
  std::vector<TMetafile> pages;
  for (int p = 0; p < 3; ++p)
    pages.push_back(MakePage(800, 500, [&](TOpRecorder& r) {
      r.StretchDraw(Rect(20, 20, 120, 120), logo);
      if (p == 0) r.StretchDraw(Rect(200, 20, 500, 250), jpeg);
      if (p == 1) r.StretchDraw(Rect(200, 20, 500, 250), alpha);
      if (p == 2) r.StretchDraw(Rect(300, 120, 600, 350), jpegAgain);
    }));
  return pages;
}

TEST_F(PdfOutput, PicturesKeepTheirAlphaAndAreStoredOnce) {
  const TPictureList list = PicturesWritten(Write(PicturePages(), "pictures"));
  std::set<QString> logoObjects;
  bool alphaMasked = false;
  for (const TPictureRow& r : list.Rows) {
    if (r.W == 30 && r.H == 30 && r.Type == "image") logoObjects.insert(r.Object);
    if (r.W == 40 && r.H == 30 && r.Type == "smask") alphaMasked = true;
  }
  EXPECT_TRUE(alphaMasked) << "the picture with alpha: expected a soft mask\n" << list.Listing;
  EXPECT_EQ(logoObjects.size(), 1u) << "the logo on three pages: expected one image object\n"
                                    << list.Listing;
}

// The photo's file goes into the PDF byte for byte, once for the two pages that show it.
TEST_F(PdfOutput, JpegPicturesAreStoredAsTheyCame) {
  const QString pdf = Write(PicturePages(), "pictures-jpeg");
  const TPictureList list = PicturesWritten(pdf);
  bool jpegKept = false;
  std::set<QString> jpegObjects;
  for (const TPictureRow& r : list.Rows)
    if (r.W == 64 && r.H == 48 && r.Type == "image") {
      jpegKept = r.Enc == "jpeg";
      jpegObjects.insert(r.Object);
    }
  EXPECT_TRUE(jpegKept) << "the JPEG picture: expected stored as JPEG (enc jpeg)\n" << list.Listing;
  EXPECT_EQ(jpegObjects.size(), 1u)
      << "the same JPEG file loaded twice, on two pages: expected one image object\n" << list.Listing;
  // pdfimages -j writes a JPEG stream out as it is stored.
  QTemporaryDir out;
  const TToolRun dump = RunTool("pdfimages", {"-j", "-f", "1", "-l", "1", pdf, out.filePath("p")});
  ASSERT_EQ(dump.Exit, 0) << dump.Err.toStdString();
  const QStringList jpegs = QDir(out.path()).entryList({"*.jpg"});
  ASSERT_EQ(jpegs.size(), 1) << "page 1: expected one JPEG stream, found " << jpegs.join(", ").toStdString();
  QFile stored(out.filePath(jpegs[0]));
  stored.open(QIODevice::ReadOnly);
  EXPECT_TRUE(stored.readAll() == PhotoJpeg())
      << "page 1: expected the photo's file byte for byte (" << PhotoJpeg().size() << " bytes)";
}

// A CMYK JPEG as Adobe's programs write it (with their marker, inks stored inverted): light
// tints of cyan growing to the right and of magenta growing downwards over 12 % yellow and 8 %
// black, 24 × 16 pixels. Made with libjpeg.
const char kCmykJpeg[] =
    "\xff\xd8\xff\xee\x00\x0e\x41\x64\x6f\x62\x65\x00\x64\x00\x00\x00\x00\x00\xff\xdb\x00\x43\x00\x03"
    "\x02\x02\x03\x02\x02\x03\x03\x03\x03\x04\x03\x03\x04\x05\x08\x05\x05\x04\x04\x05\x0a\x07\x07\x06"
    "\x08\x0c\x0a\x0c\x0c\x0b\x0a\x0b\x0b\x0d\x0e\x12\x10\x0d\x0e\x11\x0e\x0b\x0b\x10\x16\x10\x11\x13"
    "\x14\x15\x15\x15\x0c\x0f\x17\x18\x16\x14\x18\x12\x14\x15\x14\xff\xc0\x00\x14\x08\x00\x10\x00\x18"
    "\x04\x43\x11\x00\x4d\x11\x00\x59\x11\x00\x4b\x11\x00\xff\xc4\x00\x1f\x00\x00\x01\x05\x01\x01\x01"
    "\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\xff\xc4"
    "\x00\xb5\x10\x00\x02\x01\x03\x03\x02\x04\x03\x05\x05\x04\x04\x00\x00\x01\x7d\x01\x02\x03\x00\x04"
    "\x11\x05\x12\x21\x31\x41\x06\x13\x51\x61\x07\x22\x71\x14\x32\x81\x91\xa1\x08\x23\x42\xb1\xc1\x15"
    "\x52\xd1\xf0\x24\x33\x62\x72\x82\x09\x0a\x16\x17\x18\x19\x1a\x25\x26\x27\x28\x29\x2a\x34\x35\x36"
    "\x37\x38\x39\x3a\x43\x44\x45\x46\x47\x48\x49\x4a\x53\x54\x55\x56\x57\x58\x59\x5a\x63\x64\x65\x66"
    "\x67\x68\x69\x6a\x73\x74\x75\x76\x77\x78\x79\x7a\x83\x84\x85\x86\x87\x88\x89\x8a\x92\x93\x94\x95"
    "\x96\x97\x98\x99\x9a\xa2\xa3\xa4\xa5\xa6\xa7\xa8\xa9\xaa\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9\xba\xc2"
    "\xc3\xc4\xc5\xc6\xc7\xc8\xc9\xca\xd2\xd3\xd4\xd5\xd6\xd7\xd8\xd9\xda\xe1\xe2\xe3\xe4\xe5\xe6\xe7"
    "\xe8\xe9\xea\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9\xfa\xff\xda\x00\x0e\x04\x43\x00\x4d\x00\x59\x00"
    "\x4b\x00\x00\x3f\x00\xfd\x2b\xf1\x3f\xf1\xd7\xe8\xaf\xfc\x27\xbf\xf4\xd2\xbf\x40\xeb\xf4\x76\xbc"
    "\x8f\xc5\x1f\xc7\xf8\xd1\xff\x00\x09\xef\xfd\x34\xa2\x8a\xf2\x2f\x14\x7f\x1d\x1f\xf0\x9e\xff\x00"
    "\xd3\x4a\x28\xaf\xae\x7c\x4f\xfc\x75\xf3\x8f\xfc\x27\xbf\xf4\xd3\xf5\xa2\x8a\xf2\x3f\x14\x7f\x1f"
    "\xe3\x47\xfc\x27\xbf\xf4\xd3\xf5\xa2\x8a\xf2\x2f\x14\x7f\x1d\x1f\xf0\x9e\xff\x00\xd3\x4f\xd6\x8a"
    "\x2b\xff\xd9";

// An arithmetic-coded JPEG (a coding many PDF readers cannot decode): the gradient of the
// picture pages, 24 × 16 pixels. Made with libjpeg.
const char kArithmeticJpeg[] =
    "\xff\xd8\xff\xe0\x00\x10\x4a\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xdb\x00\x43"
    "\x00\x03\x02\x02\x03\x02\x02\x03\x03\x03\x03\x04\x03\x03\x04\x05\x08\x05\x05\x04\x04\x05\x0a\x07"
    "\x07\x06\x08\x0c\x0a\x0c\x0c\x0b\x0a\x0b\x0b\x0d\x0e\x12\x10\x0d\x0e\x11\x0e\x0b\x0b\x10\x16\x10"
    "\x11\x13\x14\x15\x15\x15\x0c\x0f\x17\x18\x16\x14\x18\x12\x14\x15\x14\xff\xdb\x00\x43\x01\x03\x04"
    "\x04\x05\x04\x05\x09\x05\x05\x09\x14\x0d\x0b\x0d\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14"
    "\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14"
    "\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\xff\xc9\x00\x11\x08\x00\x10\x00\x18\x03"
    "\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xcc\x00\x0a\x00\x10\x10\x05\x01\x10\x11\x05\xff\xda\x00"
    "\x0c\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00\xff\x00\xdd\xda\xaf\xf5\x11\x09\x27\xdc\x1e\xf1\xc3"
    "\x97\x78\xe2\x0c\xee\x29\x38\x11\xed\xed\x81\x4a\xd5\x41\x22\xa2\x09\xf8\x10\x19\xc3\xdf\x1a\x98"
    "\x75\x63\x8e\xb9\x53\x89\x21\xc8\x25\x49\xb8\x52\x6b\x2a\xe1\x87\x14\xf8\x1f\x2a\x43\xca\x43\xc6"
    "\x72\x38\xd0\x84\x58\x93\xff\xd9";

QByteArray WithOrientation(QByteArray jpeg, char orientation) {
  // An Exif segment with one entry, the orientation, put right after the start marker.
  QByteArray exif("\xFF\xE1\x00\x22" "Exif\0\0" "MM\0\x2A\0\0\0\x08" "\0\x01" "\x01\x12\0\x03\0\0\0\x01\0",
                  4 + 6 + 8 + 2 + 9);
  exif += orientation;
  exif += QByteArray("\0\0" "\0\0\0\0", 6);
  return jpeg.insert(2, exif);
}

// A JPEG goes into the PDF as it came only while the picture holds the file's own pixels and a
// PDF reader shows the file as the canvas does; otherwise its samples go in. Either way the PDF
// shows what the canvas shows.
struct TJpegCase {
  const char* What;
  TBitmap (*Make)();
  const char* Enc;     // as pdfimages lists the picture: "jpeg" as it came, "image" as samples
  const char* Colour;  // "rgb", "gray" or "cmyk"
};
void PrintTo(const TJpegCase& c, std::ostream* os) { *os << c.What; }

const TJpegCase kJpegCases[] = {
    {"colour JPEG file", [] { return BitmapFromFile(JpegBytes(Gradient(64, 48, false)), "c.JPG"); },
     "jpeg", "rgb"},
    {"grey JPEG", [] {
       return BitmapFromBytes(JpegBytes(Gradient(64, 48, false).convertToFormat(QImage::Format_Grayscale8)));
     }, "jpeg", "gray"},
    {"progressive JPEG", [] { return BitmapFromBytes(JpegBytes(Gradient(64, 48, false), true), "jpeg"); },
     "jpeg", "rgb"},
    {"CMYK JPEG from Adobe programs",
     [] { return BitmapFromBytes(QByteArray(kCmykJpeg, sizeof kCmykJpeg - 1)); }, "jpeg", "cmyk"},
    {"arithmetic-coded JPEG",
     [] { return BitmapFromBytes(QByteArray(kArithmeticJpeg, sizeof kArithmeticJpeg - 1)); }, "image", "rgb"},
    {"JPEG painted on after loading", [] {
       TBitmap b = JpegBitmap();
       QImage img = b.Image();
       QPainter(&img).fillRect(0, 0, 32, 48, Qt::black);
       b.SetImage(img);
       return b;
     }, "image", "rgb"},
    {"JPEG given a new size", [] {
       TBitmap b = JpegBitmap();
       b.SetSize(64, 48);  // white
       return b;
     }, "image", "gray"},
    {"JPEG replaced by another picture", [] {
       TBitmap b = JpegBitmap();
       QImage other = Gradient(64, 48, false).mirrored(true, false);
       b.Assign(Bitmap(other));
       return b;
     }, "image", "rgb"},
    {"JPEG turned upside down by its orientation tag", [] {
       return BitmapFromBytes(WithOrientation(JpegBytes(Gradient(64, 48, false)), 3));
     }, "image", "rgb"},
};

class PdfJpeg : public PdfOutput, public ::testing::WithParamInterface<TJpegCase> {};

TEST_P(PdfJpeg, IsPassedThroughOnlyAsItCame) {
  const TJpegCase& c = GetParam();
  const TBitmap picture = c.Make();
  ASSERT_FALSE(picture.Empty()) << c.What << ": the picture did not load";
  const TMetafile page = MakePage(kCaseW, kCaseH, [&](TOpRecorder& r) {
    r.StretchDraw(Rect(50, 50, 750, 450), picture);
  });
  const std::string name = "jpeg-" + CaseName(c.What, 0);
  const QString pdf = Write({page}, name);
  const TPictureList list = PicturesWritten(pdf);
  ASSERT_EQ(list.Rows.size(), 1u) << c.What << ": expected one picture\n" << list.Listing;
  EXPECT_EQ(list.Rows[0].Enc.toStdString(), c.Enc) << c.What << ": how the picture is stored\n" << list.Listing;
  EXPECT_EQ(list.Rows[0].Colour.toStdString(), c.Colour) << c.What << ": its colour space\n" << list.Listing;
  const QImage fromPdf = PdfPageImage(pdf, 1, kCompareDpi, Path(name));
  ASSERT_FALSE(fromPdf.isNull()) << c.What << ": pdftoppm could not render the page";
  const QImage image = RenderPage(page, kCompareDpi).convertToFormat(QImage::Format_RGB32);
  const TBlockDiff d = CompareByBlocks(fromPdf, image, kBlock);
  EXPECT_LE(d.Worst, kBlockTolerance)
      << c.What << ": the PDF differs from the image rendering by " << d.Worst << " (of 255; expected at most "
      << kBlockTolerance << ") in the block at " << d.X * 25.4 / kCompareDpi << " × " << d.Y * 25.4 / kCompareDpi
      << " mm";
  if (d.Worst > kBlockTolerance) {
    fromPdf.save(Path(name + "-pdf.png"));
    image.save(Path(name + "-image.png"));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PdfJpeg, ::testing::ValuesIn(kJpegCases), ByWhat());

// ---------------------------------------------------------------------------------------------
// A long document

long RssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A picture of its own for each page (a stamp with the page's serial number, say): 32 × 32
// pixels of noise, which compresses badly, so that every page adds 2 to 3 kB to the file.
QImage PageStamp(size_t page) {
  QImage img(32, 32, QImage::Format_RGB32);
  uint32_t x = uint32_t(page) * 2654435761u + 1;
  for (int y = 0; y < 32; ++y)
    for (int i = 0; i < 32; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      img.setPixel(i, y, x & 0xFFFFFF);
    }
  return img;
}

// 5,000 pages of a list report (rules and lines of text, and a picture of its own on each)
// go to the file as they are written. Past the first 500 pages, which take the fonts, the
// caches and the allocator to their working size, the process may grow by the
// cross-reference table and page list (a few hundred kilobytes for 4,500 pages) and some
// allocator slack: a writer that streams grows by 0.3 to 0.5 MB here. One that held the
// pages' content or the file itself would grow by at least the 9 MB those 4,500 pages'
// pictures take in the file, and the bound of 6 MB sits between the two.
TEST_F(PdfOutput, FiveThousandPagesAreWrittenInFlatMemory) {
  constexpr size_t kPages = 5000, kSettled = 500;
  constexpr long kBoundKb = 6 * 1024;
  std::vector<TMetafile> pages;
  pages.reserve(kPages);
  for (size_t p = 0; p < kPages; ++p)
    pages.push_back(MakePage(2100, 2970, [&](TOpRecorder& r) {
      Font(r, u"ＭＳ ゴシック", -35);
      for (int row = 0; row < 6; ++row) {
        r.MoveTo(100, 200 + 100 * row);
        r.LineTo(2000, 200 + 100 * row);
        r.TextOut(120, 220 + 100 * row, u"明細 " + IntToStr(int(p * 6 + row)) + u" 件 ¥12,345");
      }
      r.StretchDraw(Rect(1700, 2600, 2000, 2900), Bitmap(PageStamp(p)));
    }));
  long settled = -1, peak = -1;
  size_t reports = 0;
  const QString pdf = Path("long.pdf");
  ExportPdf(pages, FromQString(pdf), u"long", [&](size_t done, size_t total) {
    ++reports;
    EXPECT_EQ(total, kPages);
    if (done == kSettled) settled = RssKb();
    if (done > kSettled) peak = std::max(peak, RssKb());
  });
  EXPECT_EQ(reports, kPages) << "progress: expected one report a page";
  ASSERT_GT(settled, 0);
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer holds freed blocks back (up to 256 MB) before reusing them, so the size
  // of the process says nothing of what the writer keeps; the build without it measures it.
  (void)peak;
#else
  EXPECT_LT(peak - settled, kBoundKb) << "RSS grew from " << settled << " kB at page " << kSettled
                                      << " to " << peak << " kB (expected under " << kBoundKb
                                      << " kB of growth)";
#endif
  // Every structure of this file is one the shorter files show and get fully checked; here
  // the readers take the cross-reference table and page tree whole and the pages at both
  // ends, which keeps the check to a second where reading 5,000 pages would take half a minute.
  EXPECT_EQ(PdfProblems(pdf, 2), "") << "long.pdf: expected a sound file";
  const std::map<QString, QString> info = PdfInfo(pdf);
  EXPECT_EQ(info.count("Pages") ? info.at("Pages").toInt() : 0, int(kPages)) << "pages in the file";
  const TToolRun last = RunTool("pdftotext", {"-f", "5000", "-l", "5000", "-enc", "UTF-8", pdf, "-"});
  EXPECT_TRUE(QString::fromUtf8(last.Out).contains(QString::fromUtf16(u"明細 29999 件")))
      << "the last page: expected its own last line, got " << last.Out.toStdString();
}

}  // namespace
