// A three-page report drawn through the toolkit: a header with a title and a box, a ruled
// table of anchored texts, a circle stamp, and the page number drawn when a page is composed.
// The pages are written as PDF and PNG files and printed on the current printer (the built-in
// PDF printer, whose files go to the output folder, when no print server is there).
//
//   reportdemo [--out DIR] [--printer NAME] [--no-print]
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>

#include "platform/graphics/Export.h"
#include "platform/print/BuiltinPdfPrinter.h"
#include "platform/print/CupsBackend.h"
#include "platform/print/PrintSystem.h"
#include "vxPrev/vxPrev.h"

using namespace vx;

namespace {

struct TItem {
  const char16_t* Code;
  const char16_t* Name;
  int Quantity;
  int Price;
};

// Twelve items; each page lists twelve of them, starting at a different offset.
const TItem kItems[] = {
    {u"A-1001", u"ボールペン（黒）", 120, 110},   {u"A-1002", u"ボールペン（赤）", 80, 110},
    {u"A-1101", u"シャープペンシル", 45, 450},    {u"B-2001", u"大学ノート Ａ４", 200, 180},
    {u"B-2002", u"大学ノート Ｂ５", 150, 160},    {u"B-2101", u"ルーズリーフ", 60, 320},
    {u"C-3001", u"クリアファイル", 500, 40},      {u"C-3002", u"ファイルボックス", 24, 980},
    {u"D-4001", u"付箋（黄色）", 300, 150},       {u"D-4002", u"付箋（青色）", 180, 150},
    {u"E-5001", u"ホッチキス", 30, 780},          {u"E-5002", u"ホッチキス針", 90, 120},
};

// A report whose pages are drawn entirely in DrawReport, with the page number added through
// OnBeforeView.
class TDemoReport : public TCustomvxPrev {
 public:
  explicit TDemoReport(TComponent* owner) : TCustomvxPrev(owner) {
    SetTitle(u"納品書サンプル");
    OnBeforeView = [this](TObject*, Integer page) {
      FontSize(9);
      FontColor(clBlack);
      // Centred on the paper, 100 above its lower edge, reading for example "- 2 / 3 -".
      TextOutCB(PaperWidth() / 2, PaperHeight() - 100,
                u"- " + IntToStr(page) + u" / " + IntToStr(PageCount()) + u" -");
    };
  }

  bool DrawReport() override {
    BeginReport();
    const int pages = 3;
    for (int page = 1; page <= pages; ++page) {
      // NewPage comes before every page but the first, so BeginReport's page is page 1 and three
      // pages result.
      if (page > 1) NewPage();
      DrawPage(page);
    }
    EndReport();
    return true;
  }

 private:
  void DrawPage(int page) {
    // Margins of 200 on both sides; positions are in the report's units, which main prints as 0.1
    // mm.
    const int left = 200, right = PaperWidth() - 200;
    // Header.
    FontName(u"ＭＳ Ｐ明朝");
    FontSize(20);
    FontStyle(TFontStyles{fsBold});
    TextOutCT(PaperWidth() / 2, 200, u"納　品　書");
    FontStyle(TFontStyles{});
    LineWidth(5);
    Line(PaperWidth() / 2 - 400, PaperWidth() / 2 + 400, 310, 310);
    LineWidth(0);
    FontName(u"ＭＳ Ｐゴシック");
    FontSize(10.5);
    TextOutLT(left, 400, u"株式会社 見本商事　御中");
    TextOutRT(right, 400, u"発行日 2026年12月16日");
    RectLine(right - 600, right, 480, 700);
    TextRectCC(right - 600, right, 480, 540, u"株式会社 サンプル文具");
    TextRectCC(right - 600, right, 540, 600, u"〒100-0001 東京都千代田区");
    TextRectCC(right - 600, right, 600, 660, u"TEL 03-0000-0000");
    // Approval stamp.
    PenColor(clRed);
    LineWidth(4);
    Circle(left + 150, 600, 220);
    FontColor(clRed);
    FontSize(12);
    TextOutCC(left + 150, 600, u"検印");
    PenColor(clBlack);
    FontColor(clBlack);
    LineWidth(0);
    // Table.
    const int cols[] = {left, left + 300, left + 1000, left + 1250, right};
    const char16_t* titles[] = {u"品番", u"品名", u"数量", u"金額"};
    const int rowH = 70;
    int y = 800;
    BrushColor(TColor(0xF0E0D0));
    FillRect(left, right, y, y + rowH);
    for (int c = 0; c < 4; ++c) TextRectCC(cols[c], cols[c + 1], y, y + rowH, titles[c]);
    y += rowH;
    int total = 0;
    for (int r = 0; r < 12; ++r) {
      // Page 1 starts at item 0, page 2 at item 5 and page 3 at item 10; the modulo wraps, so on
      // page 2 row 7 reads item (7 + 5) % 12 = 0.
      const TItem& it = kItems[(r + (page - 1) * 5) % std::size(kItems)];
      const int amount = it.Quantity * it.Price;
      total += amount;
      TextRectLC(cols[0] + 20, cols[1], y, y + rowH, it.Code);
      TextRectLC(cols[1] + 20, cols[2], y, y + rowH, it.Name);
      TextRectRC(cols[2], cols[3] - 20, y, y + rowH, IntToStr(it.Quantity));
      TextRectRC(cols[3], cols[4] - 20, y, y + rowH, IntToStr(amount));
      y += rowH;
      // Dotted rules go between rows and a solid one goes under the twelfth; the style is reset so
      // that later lines stay solid.
      LineStyle(r == 11 ? psSolid : psDot);
      Line(left, right, y, y);
      LineStyle(psSolid);
    }
    FontStyle(TFontStyles{fsBold});
    TextRectCC(cols[0], cols[3], y, y + rowH, u"合計");
    TextRectRC(cols[3], cols[4] - 20, y, y + rowH, IntToStr(total));
    FontStyle(TFontStyles{});
    y += rowH;
    LineWidth(3);
    // The frame runs from 800 to the final y: 800 + 70 × (title + 12 rows + total) = 1780.
    RectLine(left, right, 800, y);
    LineWidth(0);
    for (int c = 1; c < 4; ++c) Line(cols[c], cols[c], 800, y);
    // The rule under the title row, drawn after the frame.
    Line(left, right, 800 + rowH, 800 + rowH);
  }
};

// Returns the argument after the first match of name; a name given as the last argument has no
// value and yields fallback.
String Arg(int argc, char** argv, const char* name, const String& fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == name) return FromUtf8(argv[i + 1]);
  return fallback;
}

bool Flag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == name) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // The program writes files and prints; it needs no window, so it also runs without a display.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  Application::InstallJapaneseTranslations();
  // Without --out the files go to an out folder under the current directory.
  const String out = Arg(argc, argv, "--out", FromUtf8(QDir::currentPath().toStdString() + "/out"));
  const std::string outDir = ToUtf8(out);
  // mkpath also creates any missing parent folders.
  QDir().mkpath(QString::fromStdString(outDir));

  // The built-in PDF printer writes into the output folder of this run.
  auto system = std::make_unique<TPrintSystem>();
  auto pdf = std::make_unique<TBuiltinPdfPrinter>();
  pdf->SetOutputFolder(outDir + "/printed");
  system->AddBackend(std::move(pdf));
  // Both backends go into the print system, which is installed for the whole program before the
  // report is created.
  system->AddBackend(std::make_unique<TCupsBackend>());
  SetPrintSystem(std::move(system));

  TDemoReport report(nullptr);
  report.SetName(u"DemoReport");
  const String printer = Arg(argc, argv, "--printer", String());
  // An empty --printer leaves the printer setting as the report already has it.
  if (!printer.empty()) report.vxSetPrinter()->SetPrinterName(printer);
  // The pages exist only after DrawReport, so it runs before the export loop.
  report.DrawReport();

  std::vector<TMetafile> pages;
  // Pages are numbered from 1; each metafile is copied into the vector.
  for (int p = 1; p <= report.PageCount(); ++p) pages.push_back(*report.GetMetaImage(p));
  ExportPdf(pages, out + u"/report.pdf", report.Title());
  // ExportPng returns the names of the files it wrote, which are printed below.
  std::vector<String> pngs = ExportPng(pages, out + u"/report.png", 100);

  std::printf("printer: %s\n", ToUtf8(report.vxSetPrinter()->PrinterName()).c_str());
  std::printf("paper: %d x %d (0.1 mm), %d page(s)\n", report.PaperWidth(), report.PaperHeight(),
              report.PageCount());
  std::printf("preview PDF: %s/report.pdf\n", outDir.c_str());
  for (const String& png : pngs) std::printf("preview PNG: %s\n", ToUtf8(png).c_str());
  if (!Flag(argc, argv, "--no-print")) {
    report.Print();
    std::printf("printed to \"%s\"", ToUtf8(report.vxSetPrinter()->PrinterName()).c_str());
    // For the built-in PDF printer the printed pages go to the printed folder set above, so that
    // path is shown.
    if (report.vxSetPrinter()->PrinterName() == kBuiltinPdfPrinterName)
      std::printf(": %s/printed/", outDir.c_str());
    std::printf("\n");
  }
  return 0;
}
