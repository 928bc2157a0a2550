// Report runs, the page store, page composition and printing.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "PrevFixture.h"
#include "platform/graphics/Export.h"

using namespace vx;

namespace {

// An engine whose report is a fixed number of pages, each with its number as text.
class TPagesPrev : public TCustomvxPrev {
 public:
  using TCustomvxPrev::TCustomvxPrev;
  int Pages = 1;
  int Runs = 0;
  bool WindowShown = false;
  bool WindowVisible() const override { return WindowShown; }
  bool DrawReport() override {
    ++Runs;
    BeginReport();
    for (int p = 1; p <= Pages; ++p) {
      if (p > 1) NewPage();
      TextOut(200, 200, IntToStr(p));
    }
    EndReport();
    return true;
  }
};

// Renders the first page of a PDF to an image with poppler (20 dpi unless asked otherwise).
QImage RenderPdf(const std::vector<uint8_t>& pdf, int dpi = 20) {
  QTemporaryDir dir;
  QString in = dir.filePath("job.pdf");
  QFile f(in);
  f.open(QIODevice::WriteOnly);
  f.write(reinterpret_cast<const char*>(pdf.data()), static_cast<qint64>(pdf.size()));
  f.close();
  QProcess::execute("pdftoppm", {"-r", QString::number(dpi), "-f", "1", "-l", "1", "-png", "-singlefile", in,
                                 dir.filePath("page")});
  return QImage(dir.filePath("page.png"));
}

int PdfPageCount(const std::vector<uint8_t>& pdf) {
  QByteArray data(reinterpret_cast<const char*>(pdf.data()), static_cast<qsizetype>(pdf.size()));
  return static_cast<int>(data.count("/Type /Page\n") + data.count("/Type /Page>>") +
                          data.count("/Type /Page "));
}

bool HasColour(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
  return false;
}

}  // namespace

TEST_F(PrevTest, BeginAndEndAloneGiveOnePage) {
  AddExactPrinter(u"TEST LASER");
  TCustomvxPrev engine(nullptr);
  EXPECT_EQ(engine.GetMetaImage(1), nullptr);  // nothing before any run
  engine.BeginReport();
  ASSERT_NE(engine.Canvas(), nullptr);
  engine.EndReport();
  EXPECT_EQ(engine.Canvas(), nullptr);
  EXPECT_EQ(engine.PageCount(), 1);
  EXPECT_EQ(engine.PrintFromPage(), 1);
  EXPECT_EQ(engine.PrintToPage(), 1);
  EXPECT_EQ(engine.Pages().size(), 1u);
}

TEST_F(PrevTest, MetaImageClampsThePageNumber) {
  AddExactPrinter(u"TEST LASER");
  TPagesPrev engine(nullptr);
  engine.Pages = 5;
  engine.DrawReport();
  std::vector<int> seen;
  engine.OnBeforeView = [&](TObject*, Integer page) { seen.push_back(page); };
  for (int asked : {0, 3, 99}) ASSERT_NE(engine.GetMetaImage(asked), nullptr);
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(engine.PageNumber(), 1);
}

TEST_F(PrevTest, PrintRangeRules) {
  AddExactPrinter(u"TEST LASER");
  struct Case { int from, to, first, last; };
  const Case cases[] = {{3, 0, 1, 3}, {7, 9, 5, 5}, {0, 0, 1, 5}, {4, 2, 2, 4}};
  for (const Case& c : cases) {
    TPagesPrev engine(nullptr);
    engine.Pages = 5;
    engine.DrawReport();
    engine.WindowShown = true;  // as from the preview window: no redraw, the range stands
    engine.SetPrintFromPage(c.from);
    engine.SetPrintToPage(c.to);
    std::vector<int> printed;
    engine.OnPrint = [&](TObject*, Integer page) { printed.push_back(page); };
    backend_->Jobs.clear();
    engine.Print();
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.front(), c.first) << c.from << "/" << c.to;
    EXPECT_EQ(printed.back(), c.last) << c.from << "/" << c.to;
    EXPECT_EQ(engine.Runs, 1);
    ASSERT_EQ(backend_->Jobs.size(), 1u);
    EXPECT_EQ(PdfPageCount(backend_->Jobs[0].Job.PdfData), c.last - c.first + 1);
  }
}

TEST_F(PrevTest, PrintWithoutWindowDrawsFirstAndTitlesTheJob) {
  AddExactPrinter(u"TEST LASER");
  TPagesPrev engine(nullptr);
  engine.Pages = 2;
  engine.SetTitle(u"売上一覧");
  engine.Print();
  EXPECT_EQ(engine.Runs, 1);
  ASSERT_EQ(backend_->Jobs.size(), 1u);
  EXPECT_EQ(backend_->Jobs[0].Job.Title, u"売上一覧");
  EXPECT_EQ(PdfPageCount(backend_->Jobs[0].Job.PdfData), 2);
  EXPECT_FALSE(engine.Printing());
}

// A page that fails ends the job without handing half a document to the printer, and the
// engine, the cursor and the printer canvas are back as they were.
TEST_F(PrevTest, FailedPageEndsTheJobAndRestoresEverything) {
  AddExactPrinter(u"TEST LASER");
  TPagesPrev engine(nullptr);
  engine.Pages = 3;
  engine.OnPrint = [](TObject*, Integer page) {
    if (page == 2) throw EPrinterError("paper jam");
  };
  EXPECT_THROW(engine.Print(), EPrinterError);
  EXPECT_FALSE(engine.Printing());
  EXPECT_FALSE(Printer().Printing());
  EXPECT_EQ(Printer().Canvas().MapMode(), MM_TEXT);
  EXPECT_EQ(Screen::Cursor(), crDefault);
  EXPECT_TRUE(backend_->Jobs.empty());
  engine.OnPrint = nullptr;
  engine.Print();  // the next job runs normally
  EXPECT_EQ(backend_->Jobs.size(), 1u);
}

TEST_F(PrevTest, PrintMessages) {
  {
    TCustomvxPrev engine(nullptr);  // no printer, nothing drawn
    engine.Print();
  }
  AddExactPrinter(u"TEST LASER");
  {
    TCustomvxPrev engine(nullptr);  // the engine's own DrawReport draws nothing
    engine.Print();
  }
  ASSERT_EQ(handler_.Messages.size(), 2u);
  EXPECT_EQ(handler_.Messages[0].Text, u"Canvasへの描画コードが見つかりません．　　");
  EXPECT_EQ(handler_.Messages[1].Text, u"Canvasへの描画コードが見つかりません．　　");
  EXPECT_EQ(handler_.Messages[1].Caption, u"印刷プレビュー制御コンポーネント");
  EXPECT_EQ(handler_.Messages[1].Icon, TMsgIcon::Warning);
  EXPECT_TRUE(backend_->Jobs.empty());
}

TEST_F(PrevTest, PrintWithoutPrinterSaysSo) {
  TPagesPrev engine(nullptr);
  engine.Print();
  ASSERT_EQ(handler_.Messages.size(), 1u);
  EXPECT_EQ(handler_.Messages[0].Text, u"プリンタがインストールされていないので印刷できません．　　");
  EXPECT_EQ(handler_.Messages[0].Caption, u" 印刷");
  EXPECT_EQ(handler_.Messages[0].Icon, TMsgIcon::Information);
}

TEST_F(PrevTest, AcrobatPrinterSeesCtrlPressedDuringTheJob) {
  AddExactPrinter(u"Acrobat Writer");
  TPagesPrev engine(nullptr);
  std::vector<bool> pressed;
  engine.OnPrint = [&](TObject*, Integer) { pressed.push_back((GetKeyState(VK_CONTROL) & 0x8000) != 0); };
  engine.Print();
  EXPECT_EQ(pressed, std::vector<bool>{true});
  EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);
}

TEST_F(PrevTest, DrawingStateCarriesOverToTheNextPage) {
  AddExactPrinter(u"TEST LASER");
  TCustomvxPrev engine(nullptr);
  engine.BeginReport();
  EXPECT_EQ(engine.Canvas()->Font().Height(), -37);
  engine.FontStyle(TFontStyles{fsBold});
  engine.FontHeight(-50);
  engine.PenColor(clRed);
  engine.PenWidth(7);
  engine.BrushColor(clBlue);
  engine.NewPage();
  TCanvas& c = *engine.Canvas();
  EXPECT_TRUE(c.Font().Style().Contains(fsBold));
  EXPECT_EQ(c.Font().Height(), -50);
  EXPECT_EQ(c.Pen().Color(), clRed);
  EXPECT_EQ(c.Pen().Width(), 7);
  EXPECT_EQ(c.Brush().Color(), clBlue);
  EXPECT_EQ(c.Brush().Style(), bsClear);  // every page starts with a clear brush
  engine.EndReport();
  EXPECT_EQ(engine.PageCount(), 2);
}

// The paper colour, the tractor marks and what OnNoPrintDraw draws are for the screen only;
// what OnBeforeView draws is part of the page everywhere. Checked on the printed PDF itself.
TEST_F(PrevTest, PrintedPagesShowOnlyTheOverlay) {
  TMemoryPrinter& p = AddExactPrinter(u"TEST LASER");
  p.Caps.Bins.push_back({300, u"トラクタフィーダ", "Tractor"});
  p.Caps.DefaultBin = 300;
  ResetPrinter();
  TPagesPrev engine(nullptr);
  engine.SetPaperColor(clYellow);
  engine.OnNoPrintDraw = [&](TObject*, Integer) {
    engine.BrushColor(clRed);
    engine.FillRect(300, 900, 300, 900);
  };
  engine.OnBeforeView = [&](TObject*, Integer) {
    engine.BrushColor(clBlue);
    engine.FillRect(1000, 1600, 1000, 1600);
  };
  engine.DrawReport();

  int holes = 0;
  for (const TPaintOp* op : OpsOf<TShapeOp>(*engine.GetMetaImage(1)))
    holes += std::get<TShapeOp>(op->body).kind == TShapeOp::Ellipse;
  EXPECT_EQ(holes, 2 * 25);  // two holes a row; rows from 4 mm every 12.7 mm, the last past the edge
  QImage screen = RenderPage(*engine.GetMetaImage(1), 20, clNone);
  EXPECT_TRUE(HasColour(screen, qRgb(255, 255, 0)));
  EXPECT_TRUE(HasColour(screen, qRgb(255, 0, 0)));
  EXPECT_TRUE(HasColour(screen, qRgb(0, 0, 255)));

  engine.Print();
  ASSERT_EQ(backend_->Jobs.size(), 1u);
  QImage printed = RenderPdf(backend_->Jobs[0].Job.PdfData);
  ASSERT_FALSE(printed.isNull());
  EXPECT_TRUE(HasColour(printed, qRgb(0, 0, 255)));
  EXPECT_FALSE(HasColour(printed, qRgb(255, 255, 0)));
  EXPECT_FALSE(HasColour(printed, qRgb(255, 0, 0)));
}

// On a printer with unprintable strips the printed page still puts every mark at its paper
// position: rendered at 254 dpi, one pixel of the printed PDF is one tenth of a millimetre.
TEST_F(PrevTest, PrintedMarksLandAtTheirPaperPosition) {
  TMemoryPrinter& p = AddExactPrinter(u"TEST LASER");
  for (TPaper& paper : p.Caps.Papers)
    paper.MarginLeft = paper.MarginTop = paper.MarginRight = paper.MarginBottom = 100;
  p.Caps.Resolutions = {{300, 300, "300dpi"}};
  ResetPrinter();
  TCustomvxPrev engine(nullptr);
  engine.BeginReport();
  engine.BrushColor(clBlack);
  engine.FillRect(500, 700, 400, 600);
  engine.EndReport();
  engine.Print();
  ASSERT_EQ(backend_->Jobs.size(), 1u);
  QImage page = RenderPdf(backend_->Jobs[0].Job.PdfData, 254);
  // 210.0 mm is 2100 pixels; the renderer rounds a fraction of a point upwards.
  ASSERT_NEAR(page.width(), 2100, 1);
  auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
  EXPECT_TRUE(dark(503, 403));
  EXPECT_TRUE(dark(696, 596));
  EXPECT_FALSE(dark(496, 500));
  EXPECT_FALSE(dark(704, 500));
  EXPECT_FALSE(dark(600, 396));
  EXPECT_FALSE(dark(600, 604));
}
