// pagesample: records one sample report page through the recording canvas, the way the
// preview engine records its pages (0.1 mm logical units, anisotropic mapping against a
// printer-resolution reference device), and writes it as PDF and PNG.
//
//   pagesample [output-directory] [--dpi N]
//
// Prints the paths written. Useful to check fonts, the Japanese face substitution and the
// placement of lines and text on a machine without a printer.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Export.h"
#include "platform/graphics/Metafile.h"

using namespace vx;

namespace {

constexpr int kPaperW = 2100, kPaperH = 2970;  // A4 in 0.1 mm
// Resolution the metafile canvas records against; the drawing stays in 0.1 mm units whatever it
// is, since MapPage scales logical units to device units.
constexpr int kRefDpi = 600;

// Maps the whole A4 page, 2100 by 2970 logical units, onto the metafile's device size. It clips 50
// units (5 mm) in from each edge and clears the brush, so later shapes stay unfilled until a brush
// style is set.
void MapPage(TCanvas& c, const TMetafile& mf) {
  c.SetMapMode(MM_ANISOTROPIC);
  c.SetWindowExtEx(kPaperW, kPaperH);
  c.SetViewportExtEx(mf.Width(), mf.Height());
  c.IntersectClipRect(50, 50, kPaperW - 50, kPaperH - 50);
  c.Brush().SetStyle(bsClear);
}

void DrawSample(TCanvas& c) {
  c.Font().SetName(u"ＭＳ Ｐゴシック");
  // A negative height asks for the character height without internal leading, here 64 units, 6.4
  // mm.
  c.Font().SetHeight(-64);
  c.TextOut(150, 120, u"売上一覧表　サンプルページ");

  c.Font().SetHeight(-37);
  c.Font().SetName(u"ＭＳ 明朝");
  c.TextOut(150, 230, u"明朝体: 東京都千代田区丸の内１－２－３　（株）見本商事");
  c.Font().SetName(u"MS Gothic");
  c.TextOut(150, 290, u"ゴシック体 (fixed): 0123456789 ABCabc 「かぎ括弧」。、");
  c.Font().SetName(u"Meiryo");
  c.TextOut(150, 350, u"メイリオ → Noto Sans CJK JP: 漢字かなカナ Latin");

  // A ruled table: 0.1 mm logical units, pen width 0 = the thinnest device line.
  c.Pen().SetWidth(0);
  c.Pen().SetColor(clBlack);
  // Eight rows of 60 units make the table 480 units tall, from 450 to 930; the five column edges
  // bound four columns.
  const int left = 150, right = 1950, top = 450, rowH = 60;
  const char16_t* heads[] = {u"品番", u"品名", u"数量", u"金額"};
  const int cols[] = {150, 450, 1250, 1550, 1950};
  // Only the heading row is filled silver; the brush goes back to clear before the rules are
  // drawn.
  c.Brush().SetColor(clSilver);
  c.FillRect(Rect(left, top, right, top + rowH));
  c.Brush().SetStyle(bsClear);
  // Nine horizontal rules, r from 0 to 8, bound the eight rows.
  for (int r = 0; r <= 8; ++r) {
    c.MoveTo(left, top + r * rowH);
    c.LineTo(right, top + r * rowH);
  }
  for (int x : cols) {
    c.MoveTo(x, top);
    c.LineTo(x, top + 8 * rowH);
  }
  c.Font().SetName(u"ＭＳ Ｐゴシック");
  c.Font().SetHeight(-31);
  for (int i = 0; i < 4; ++i) {
    TRect r = Rect(cols[i], top, cols[i + 1], top + rowH);
    c.DrawText(heads[i], r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
  // Rows 1 to 7 hold data below the heading row. Left-aligned cells start 15 units (1.5 mm) in
  // from their left edge, and right-aligned ones end 15 units before their right edge.
  for (int row = 1; row < 8; ++row) {
    const int y = top + row * rowH;
    String no = u"A-" + IntToStr(1000 + row);
    TRect r0 = Rect(cols[0] + 15, y, cols[1], y + rowH);
    c.DrawText(no, r0, DT_SINGLELINE | DT_LEFT | DT_VCENTER);
    TRect r1 = Rect(cols[1] + 15, y, cols[2], y + rowH);
    c.DrawText(u"ボールベアリング　型式" + IntToStr(row), r1, DT_SINGLELINE | DT_VCENTER);
    TRect r2 = Rect(cols[2], y, cols[3] - 15, y + rowH);
    c.DrawText(IntToStr(row * 12), r2, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
    TRect r3 = Rect(cols[3], y, cols[4] - 15, y + rowH);
    // Row 7, for example, shows 7 * 123456 = 864192.
    c.DrawText(u"¥" + IntToStr(row * 123456), r3, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
  }

  // Pens and brushes.
  c.Pen().SetWidth(5);
  c.Pen().SetColor(clNavy);
  c.Brush().SetColor(clAqua);
  c.Rectangle(150, 1000, 650, 1300);
  // The ellipse gets a red diagonal-cross hatch, outlined by the navy 0.5 mm pen.
  c.Brush().SetStyle(bsDiagCross);
  c.Brush().SetColor(clRed);
  c.Ellipse(750, 1000, 1150, 1300);
  c.Pen().SetWidth(0);
  // A thin dotted line; pen style and brush are reset afterwards, so the text below is drawn with
  // a solid pen and no fill.
  c.Pen().SetStyle(psDot);
  c.Pen().SetColor(clGray);
  c.MoveTo(1250, 1000);
  c.LineTo(1950, 1300);
  c.Pen().SetStyle(psSolid);
  c.Brush().SetStyle(bsClear);

  // Rotated, narrowed and vertical text (derived fonts).
  c.Font().SetName(u"ＭＳ Ｐゴシック");
  c.Font().SetHeight(-50);
  c.Font().SetColor(clMaroon);
  TFont rotated = c.Font();
  // Escapement is in tenths of a degree: 300 is 30 degrees and 2700 is 270.
  rotated.SetEscapement(300);
  c.SelectFont(rotated);
  c.TextOut(200, 1650, u"30度回転したテキスト");
  TFont narrow = c.Font();
  // Half the average character width of the font selected at this point, the rotated one, narrows
  // the glyphs.
  narrow.SetWidth(c.GetTextMetrics().tmAveCharWidth / 2);
  c.SelectFont(narrow);
  c.TextOut(900, 1450, u"半分の幅に縮めたテキスト");
  TFont vertical = c.Font();
  // An @ before the face name asks for the vertical form of that face.
  vertical.SetName(u"@ＭＳ 明朝");
  vertical.SetEscapement(2700);
  c.SelectFont(vertical);
  c.TextOut(1900, 1450, u"縦書き「日本語」です。ＡＢ12");
  c.DeselectFont();

  c.Font().SetColor(clBlack);
  c.Font().SetHeight(-37);
  c.Font().SetStyle({fsBold, fsUnderline});
  c.TextOut(150, 2500, u"太字・下線 Bold underline");
  c.Font().SetStyle(fsItalic);
  c.TextOut(150, 2580, u"斜体 Italic text");
  c.Font().SetStyle({});
  TRect prefix = Rect(150, 2660, 1000, 2720);
  // Without a no-prefix flag, DrawText takes & as the mark for an underlined letter and && as a
  // literal ampersand.
  c.DrawText(u"&File && prefix", prefix, DT_SINGLELINE | DT_LEFT);
  // The border follows the clip rectangle's 5 mm margin and, drawn last with a clear brush, covers
  // nothing.
  c.Rectangle(50, 50, kPaperW - 50, kPaperH - 50);
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform lets the tool run without a display; the last argument, 0, keeps a
  // platform already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  std::string dir = ".";
  int dpi = 100;
  // Any argument that is not an option becomes the output directory, the last one winning. A --dpi
  // value that atoi cannot read gives 0 and is refused below.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--dpi" && i + 1 < argc)
      dpi = std::atoi(argv[++i]);
    else if (a == "-h" || a == "--help") {
      std::puts("usage: pagesample [output-directory] [--dpi N]");
      return 0;
    } else
      dir = a;
  }
  if (dpi <= 0 || dpi > 1200) {
    std::fprintf(stderr, "pagesample: dpi must be 1..1200\n");
    return 2;
  }
  try {
    TMetafile page;
    // The metafile's size takes the paper size times ten, 21000 by 29700 for A4.
    page.SetMMWidth(kPaperW * 10);
    page.SetMMHeight(kPaperH * 10);
    {
      // The canvas is destroyed at the end of this block, before the page is exported.
      TMetafileCanvas canvas(page, kRefDpi, kRefDpi);
      MapPage(canvas, page);
      DrawSample(canvas);
    }
    const String base = FromUtf8(dir) + u"/pagesample";
    ExportPdf({page}, base + u".pdf", u"pagesample");
    std::printf("%s\n", ToUtf8(base + u".pdf").c_str());
    // ExportPng returns the paths it wrote, each printed on its own line.
    for (const String& p : ExportPng({page}, base + u".png", dpi))
      std::printf("%s\n", ToUtf8(p).c_str());
  } catch (const Exception& e) {
    std::fprintf(stderr, "pagesample: %s\n", e.what());
    return 1;
  }
  return 0;
}
