// One recorded page played at two scales and into a PDF lands at the same paper positions,
// and text measures the same on every canvas. Uses the installed fonts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Export.h"
#include "platform/graphics/FontFace.h"
#include "platform/graphics/Fonts.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/PainterCanvas.h"

using namespace vx;

namespace {

// The page size in logical units of 0.1 mm (210 × 297 mm); every region and position below uses
// the same unit.
constexpr int kW = 2100, kH = 2970;

// An anisotropic map stretches the kW × kH window over whatever viewport the device has, so 0.1 mm
// coordinates land on the same paper spot at any resolution. The clear brush keeps text from
// painting a background box that would add ink to the measured regions.
void MapPaper(TCanvas& c, int viewW, int viewH) {
  c.SetMapMode(MM_ANISOTROPIC);
  c.SetWindowExtEx(kW, kH);
  c.SetViewportExtEx(viewW, viewH);
  c.Brush().SetStyle(bsClear);
}

TMetafile RecordPage() {
  TMetafile page;
  page.SetMMWidth(kW * 10);
  page.SetMMHeight(kH * 10);
  // Declared after the size is set, so the canvas records onto a page of that size.
  TMetafileCanvas c(page, 600, 600);
  MapPaper(c, page.Width(), page.Height());
  c.Pen().SetWidth(3);
  c.MoveTo(500, 300);
  c.LineTo(500, 1300);  // vertical rule at x = 50 mm
  c.MoveTo(700, 1234);
  c.LineTo(1900, 1234);  // horizontal rule at y = 123.4 mm
  // Only the rules and the glyph ink are measured; font height -50 is 5 mm in these units.
  c.Font().SetName(u"ＭＳ Ｐゴシック");
  c.Font().SetHeight(-50);
  c.TextOut(300, 1500, u"Sample");
  c.TextOut(300, 1800, u"日本語テキスト");
  return page;
}

// Bounding box of the dark pixels inside region (pixels).
QRect InkBox(const QImage& img, const QRect& region) {
  // Sentinels: if no pixel is darker than 140, r stays -1 and the result is an empty QRect. The
  // box built from two corner points is inclusive, so its width is r - l + 1.
  int l = INT_MAX, t = INT_MAX, r = -1, b = -1;
  QRect area = region.intersected(img.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(img.pixel(x, y)) < 140) {
        l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
      }
  return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// Region of the page in 0.1 mm, as pixels at dpi.
QRect Px(int x1, int y1, int x2, int y2, double dpi) {
  // 254 tenths of a millimetre make an inch. At 100 dpi, x = 500 becomes int(196.85) = 196; at 250
  // dpi it becomes 492. The result is truncated, not rounded.
  auto p = [dpi](int v) { return int(v * dpi / 254.0); };
  return QRect(QPoint(p(x1), p(y1)), QPoint(p(x2), p(y2)));
}

// Darkness-weighted centre of the ink inside region, in 0.1 mm: a sub-pixel position that
// does not depend on where anti-aliasing crosses a threshold.
QPointF InkCentre(const QImage& img, const QRect& region, double dpi) {
  double sx = 0, sy = 0, sw = 0;
  QRect area = region.intersected(img.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      // White paper weighs 0 and black weighs 255, so grey anti-aliased edges count in proportion
      // to their darkness.
      const double w = 255 - qGray(img.pixel(x, y));
      sx += w * (x + 0.5), sy += w * (y + 0.5), sw += w;
    }
  // With no ink, a point far off the page makes every position check fail instead of reading as
  // the origin.
  if (sw == 0) return QPointF(-1e9, -1e9);
  return QPointF(sx / sw, sy / sw) * (254.0 / dpi);
}

void ExpectSamePlace(const QPointF& a, const QPointF& b, double tolerance, const char* what) {
  EXPECT_NEAR(a.x(), b.x(), tolerance) << what;
  EXPECT_NEAR(a.y(), b.y(), tolerance) << what;
}

struct Regions {
  const char* name;
  int x1, y1, x2, y2;
};
// Each box surrounds one item drawn by RecordPage, with room for its stroke or glyph extent; for
// example, the vertical rule at x = 500 sits in 400..600.
const Regions kRegions[] = {{"vertical rule", 400, 300, 600, 1300},
                            {"horizontal rule", 700, 1180, 1900, 1300},
                            {"latin text", 250, 1450, 1200, 1650},
                            {"japanese text", 250, 1750, 1500, 1950}};

}  // namespace

TEST(CrossDevice, PlayedAtOneAndTwoAndAHalfTimesLandsOnTheSamePaperPositions) {
  TMetafile page = RecordPage();
  const double dpi1 = 100, dpi25 = 250;
  QImage one = RenderPage(page, dpi1);
  QImage big = RenderPage(page, dpi25);
  // At 100 dpi one pixel is 2.54 tenths of a millimetre, the coarsest resolution compared.
  const double onePixel = 254.0 / dpi1;  // tolerance: one device pixel at 1x, in 0.1 mm
  for (const Regions& r : kRegions) {
    QPointF a = InkCentre(one, Px(r.x1, r.y1, r.x2, r.y2, dpi1), dpi1);
    QPointF b = InkCentre(big, Px(r.x1, r.y1, r.x2, r.y2, dpi25), dpi25);
    ExpectSamePlace(a, b, onePixel, r.name);
    QRect inkOne = InkBox(one, Px(r.x1, r.y1, r.x2, r.y2, dpi1));
    QRect inkBig = InkBox(big, Px(r.x1, r.y1, r.x2, r.y2, dpi25));
    // Widths are compared in inches (pixels / dpi) so the two resolutions share a unit, allowing
    // two pixels at 1x.
    EXPECT_NEAR(inkOne.width() / dpi1, inkBig.width() / dpi25, 2 / dpi1) << r.name;
  }
  // And where the page put them: the rule's centre at 50 mm.
  EXPECT_NEAR(InkCentre(big, Px(400, 300, 600, 1300, dpi25), dpi25).x(), 500, 254.0 / dpi25);
  // The horizontal rule's centre must be at 123.4 mm to within one pixel at 250 dpi, about 0.1 mm.
  EXPECT_NEAR(InkCentre(big, Px(700, 1180, 1900, 1300, dpi25), dpi25).y(), 1234, 254.0 / dpi25);
  QRect text = InkBox(big, Px(250, 1450, 1200, 1650, dpi25));
  // A looser tolerance of 1 mm, because the glyph's ink begins after its side bearing, not exactly
  // at x = 300.
  EXPECT_NEAR(text.left() * 254.0 / dpi25, 300, 10);  // "S" starts just right of its origin
}

TEST(CrossDevice, PdfTextAndRulesMatchTheImage) {
  // Both poppler tools must be on the PATH; `command -v` through the shell checks this without
  // running them.
  if (QProcess::execute("sh", {"-c", "command -v pdftoppm >/dev/null && command -v pdftotext >/dev/null"}) != 0)
    GTEST_SKIP() << "poppler-utils not installed";
  TMetafile page = RecordPage();
  QTemporaryDir dir;
  const QString pdf = dir.filePath("page.pdf");
  ExportPdf({page}, pdf.toStdU16String());
  const double dpi = 100;
  // pdftoppm rasterises at the same 100 dpi as RenderPage, and with -singlefile it writes "page"
  // plus ".png".
  ASSERT_EQ(QProcess::execute("pdftoppm", {"-r", "100", "-png", "-singlefile", pdf,
                                           dir.filePath("page")}), 0);
  QImage fromPdf(dir.filePath("page.png"));
  ASSERT_FALSE(fromPdf.isNull());
  QImage ours = RenderPage(page, dpi);
  for (const Regions& r : kRegions) {
    QPointF a = InkCentre(ours, Px(r.x1, r.y1, r.x2, r.y2, dpi), dpi);
    QPointF b = InkCentre(fromPdf, Px(r.x1, r.y1, r.x2, r.y2, dpi), dpi);
    ExpectSamePlace(a, b, 254.0 / dpi, r.name);
  }

  // The PDF keeps the text as text, starting at its reference point.
  const QString html = dir.filePath("page.html");
  // With -bbox, pdftotext writes XHTML that gives each word's box in PDF points. It matches
  // "Sample" only if the PDF stores the text as text, not as outlines.
  ASSERT_EQ(QProcess::execute("pdftotext", {"-bbox", pdf, html}), 0);
  QFile f(html);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  QRegularExpression word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">Sample</word>)re");
  QRegularExpressionMatch m = word.match(text);
  ASSERT_TRUE(m.hasMatch()) << text.toStdString();
  // Points to 0.1 mm: there are 72 points and 254 tenths of a millimetre per inch.
  const double xMinMm = m.captured(1).toDouble() / 72.0 * 254.0;
  EXPECT_NEAR(xMinMm, 300, 254.0 / dpi);
  TMetafile probe;
  // A separate canvas with the same face and height measures the word for comparison with the PDF
  // box width.
  TMetafileCanvas c(probe);
  c.Font().SetName(u"ＭＳ Ｐゴシック");
  c.Font().SetHeight(-50);
  const double widthMm = (m.captured(3).toDouble() - m.captured(1).toDouble()) / 72.0 * 254.0;
  EXPECT_NEAR(widthMm, c.TextWidth(u"Sample"), 254.0 / dpi);
  EXPECT_TRUE(text.contains(QString::fromUtf16(u"日本語テキスト")));
}

// Playback keeps the pen of glyph runs from run to run while their colour stays the same:
// texts in changing colours, with rules in another colour between them, each show in their
// own colour only.
TEST(CrossDevice, EveryTextAndRuleIsPlayedInItsOwnColour) {
  struct Row {
    TColor text;
    QColor want;
  };
  // Two red rows in succession and then changes of colour test both a kept colour and a changed
  // one between runs. Each row also follows a rule drawn with the lime pen.
  const Row rows[] = {{clRed, Qt::red}, {clRed, Qt::red}, {clBlue, Qt::blue},
                      {clBlack, Qt::black}, {clRed, Qt::red}, {clBlue, Qt::blue}};
  TMetafile page;
  page.SetMMWidth(kW * 10);
  page.SetMMHeight(kH * 10);
  {
    // The canvas is scoped so it is destroyed, finishing the recording, before RenderPage reads
    // the page.
    TMetafileCanvas c(page, 600, 600);
    MapPaper(c, page.Width(), page.Height());
    c.Font().SetName(u"ＭＳ ゴシック");
    c.Font().SetHeight(-80);
    c.Pen().SetColor(clLime);
    c.Pen().SetWidth(6);
    for (int i = 0; i < int(std::size(rows)); ++i) {
      c.Font().SetColor(rows[i].text);
      // Row i has its text cell from y = 200 + 150i and its rule at 300 + 150i. The count regions
      // below are cut to those bands.
      c.TextOut(300, 200 + 150 * i, u"■■■");
      c.MoveTo(300, 300 + 150 * i);
      c.LineTo(1500, 300 + 150 * i);
    }
  }
  const double dpi = 100;
  const QImage img = RenderPage(page, dpi);
  auto count = [&](const QRect& region, QColor colour) {
    int n = 0;
    QRect area = region.intersected(img.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor p = img.pixelColor(x, y);
        // A pixel counts as the colour when every channel is within 40, which lets anti-aliased
        // edges partly match.
        n += std::abs(p.red() - colour.red()) < 40 && std::abs(p.green() - colour.green()) < 40 &&
             std::abs(p.blue() - colour.blue()) < 40;
      }
    return n;
  };
  for (int i = 0; i < int(std::size(rows)); ++i) {
    const QRect text = Px(300, 200 + 150 * i, 700, 280 + 150 * i, dpi);
    const QRect rule = Px(800, 290 + 150 * i, 1400, 310 + 150 * i, dpi);
    for (QColor c : {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::black)}) {
      if (c == rows[i].want)
        EXPECT_GT(count(text, c), 100) << "row " << i << ": its text in " << c.name().toStdString();
      else
        EXPECT_EQ(count(text, c), 0) << "row " << i << ": ink of " << c.name().toStdString();
    }
    // The rule is drawn with clLime and counted against Qt::green.
    EXPECT_GT(count(rule, Qt::green), 20) << "row " << i << ": the rule in green";
  }
}

TEST(CrossDevice, TextExtentIsTheSameOnEveryCanvas) {
  const String samples[] = {u"Sample text 123", u"日本語のテキスト（全角）", u"Wide WWW iii"};
  TMetafile page;
  page.SetMMWidth(kW * 10);
  page.SetMMHeight(kH * 10);
  TMetafileCanvas recording(page, 600, 600);
  MapPaper(recording, page.Width(), page.Height());

  // 794 × 1123 pixels is the page at about 96 dpi. The PDF and unattached viewports below are the
  // same page at 1200 and 600 dpi (9921 × 14031 and 4961 × 7016).
  QImage screen(794, 1123, QImage::Format_RGB32);
  QPainter screenPainter(&screen);
  TPainterCanvas onScreen(&screenPainter);
  MapPaper(onScreen, 794, 1123);

  QTemporaryDir dir;
  QPdfWriter writer(dir.filePath("x.pdf"));
  writer.setResolution(1200);
  QPainter pdfPainter(&writer);
  TPainterCanvas onPdf(&pdfPainter);
  MapPaper(onPdf, 9921, 14031);

  TPainterCanvas unattached;  // a printer canvas outside a document measures too
  MapPaper(unattached, 4961, 7016);

  // The same face and height go to each of the four canvases before any of them measures.
  for (TCanvas* c : std::initializer_list<TCanvas*>{&recording, &onScreen, &onPdf, &unattached}) {
    c->Font().SetName(u"ＭＳ 明朝");
    c->Font().SetHeight(-37);
  }
  for (const String& s : samples) {
    const TSize expected = recording.TextExtent(s);
    EXPECT_GT(expected.cx, 0);
    EXPECT_EQ(onScreen.TextExtent(s), expected);
    EXPECT_EQ(onPdf.TextExtent(s), expected);
    EXPECT_EQ(unattached.TextExtent(s), expected);
  }
  // With height -37, the recorded metrics report a cell height equal to that em.
  EXPECT_EQ(recording.GetTextMetrics().tmHeight, 37);  // desktop face: the em is the cell
  // Both painters are ended before the image and the writer go out of scope.
  screenPainter.end();
  pdfPainter.end();
}

TEST(Fonts, DesktopFaceNamesMapToInstalledJapaneseFonts) {
  struct Case { const char16_t* face; const char16_t* family; };
  // Full-width and half-width "P", English names and a vertical "@" face all resolve to the face
  // without the prefix.
  const Case cases[] = {{u"ＭＳ Ｐゴシック", u"IPAPGothic"}, {u"ＭＳ Pゴシック", u"IPAPGothic"},
                        {u"MS PGothic", u"IPAPGothic"},     {u"ＭＳ ゴシック", u"IPAGothic"},
                        {u"MS Gothic", u"IPAGothic"},       {u"ＭＳ 明朝", u"IPAMincho"},
                        {u"ＭＳ Ｐ明朝", u"IPAPMincho"},     {u"MS Mincho", u"IPAMincho"},
                        {u"メイリオ", u"Noto Sans CJK JP"},  {u"Yu Gothic", u"Noto Sans CJK JP"},
                        {u"@ＭＳ 明朝", u"IPAMincho"}};
  for (const Case& c : cases) EXPECT_EQ(ResolveFontFamily(c.face), String(c.family)) << ToUtf8(c.face);
}

TEST(Fonts, MissingGlyphsFallBackToAFontThatHasThem) {
  TFont font;
  font.SetName(u"ＭＳ Ｐゴシック");
  TGlyphMapping map;
  // Hangul is not in the IPA faces; the Noto CJK faces have it.
  FontEngine()->MapGlyphs(TFontKey::Of(font), u"日한", false, map);
  ASSERT_EQ(map.glyphs.size(), 2u);
  // Face 0 is the requested font itself, and glyph index 0 would be the missing-glyph box.
  EXPECT_EQ(map.glyphs[0].face, 0);
  EXPECT_NE(map.glyphs[0].index, 0u);
  // A face above 0 means the character came from a fallback font.
  ASSERT_GT(map.glyphs[1].face, 0);
  EXPECT_NE(map.glyphs[1].index, 0u);
  std::vector<double> adv;
  FontEngine()->Advances(TFontKey::Of(font), u"日한", adv);
  // The fallback glyph must also get a real width, not a zero or narrow advance.
  EXPECT_GT(adv[1], 0.5);
}
