// Export of the recorded pages from code: PDF read back with poppler (pages, text, no
// pictures), PNG at the chosen resolution, SVG, and which pages a page set names.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "PrevFixture.h"
#include "platform/core/Exceptions.h"
#include "platform/core/QtText.h"

using namespace vx;

namespace {

// Five pages, each with its number in words and a ruled line; the window's overlay marks
// every composed page.
class TFivePages : public TCustomvxPrev {
 public:
  using TCustomvxPrev::TCustomvxPrev;
  bool DrawReport() override {
    BeginReport();
    for (int p = 1; p <= 5; ++p) {
      if (p > 1) NewPage();
      TextOut(200, 200, u"頁番号 Page" + IntToStr(p) + u"-mark");
      Line(200, 1800, 300, 300);
    }
    EndReport();
    return true;
  }
};

QString Tool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of a PDF without its spaces (the test font's even advances space Latin letters
// out, and pdftotext reads the gaps as spaces).
QString PdfText(const QString& pdf) {
  return Tool("pdftotext", {pdf, "-"}).remove(' ');
}

int PdfPages(const QString& pdf) {
  for (const QString& line : Tool("pdfinfo", {pdf}).split('\n'))
    if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
  return -1;
}

class ExportTest : public PrevTest {
 protected:
  ExportTest() { engine_.DrawReport(); }
  String Path(const char* name) const { return FromQString(dir_.filePath(name)); }
  TMemoryPrinter& printer_ = AddExactPrinter(u"TEST LASER");  // before the engine binds
  TFivePages engine_{nullptr};
  QTemporaryDir dir_;
};

}  // namespace

TEST_F(ExportTest, PdfKeepsPagesAndTextOfTheChosenRange) {
  engine_.OnBeforeView = [](TObject* s, Integer page) {
    static_cast<TCustomvxPrev*>(s)->TextOut(200, 2600, u"overlay" + IntToStr(page));
  };
  engine_.ExportPdf(Path("all.pdf"));
  const QString all = dir_.filePath("all.pdf");
  EXPECT_EQ(PdfPages(all), 5);
  const QString text = PdfText(all);
  for (int p = 1; p <= 5; ++p) {
    EXPECT_TRUE(text.contains(QString("Page%1-mark").arg(p))) << "page " << p << " in:\n"
                                                              << text.toStdString();
    EXPECT_TRUE(text.contains(QString("overlay%1").arg(p))) << "OnBeforeView's text, page " << p;
  }
  EXPECT_TRUE(text.contains(QString::fromUtf8("頁番号"))) << "Japanese text stays text";
  EXPECT_TRUE(Tool("pdfimages", {"-list", all}).count('\n') <= 2)
      << "lines and text are vectors, not pictures:\n" << Tool("pdfimages", {"-list", all}).toStdString();
  const QString info = Tool("pdfinfo", {all});
  EXPECT_TRUE(info.contains("595 x 842") || info.contains("595.276 x 841.89"))
      << "A4 sheets:\n" << info.toStdString();

  engine_.ExportPdf(Path("range.pdf"), {epRange, 4, 2});
  const QString range = dir_.filePath("range.pdf");
  EXPECT_EQ(PdfPages(range), 3);
  const QString rangeText = PdfText(range);
  EXPECT_FALSE(rangeText.contains("Page1-mark"));
  EXPECT_TRUE(rangeText.contains("Page2-mark") && rangeText.contains("Page4-mark"));
  EXPECT_FALSE(rangeText.contains("Page5-mark"));

  engine_.SetPageNumber(3);
  engine_.ExportPdf(Path("current.pdf"), {epCurrent});
  EXPECT_EQ(PdfPages(dir_.filePath("current.pdf")), 1);
  EXPECT_TRUE(PdfText(dir_.filePath("current.pdf")).contains("Page3-mark"));
  EXPECT_EQ(engine_.PageNumber(), 3) << "exporting leaves the page on show";
}

TEST_F(ExportTest, PngHasTheSizeOfThePaperAtTheChosenDpi) {
  const auto files = engine_.ExportPng(Path("page.png"), 100, {epRange, 1, 2});
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], Path("page-1.png"));
  EXPECT_EQ(files[1], Path("page-2.png"));
  for (const String& f : files) {
    QImage img(ToQString(f));
    // A4, 210 x 297 mm at 100 dpi.
    EXPECT_EQ(img.width(), 827) << ToUtf8(f);
    EXPECT_EQ(img.height(), 1169) << ToUtf8(f);
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu) << "white paper";
    EXPECT_LT(qGray(img.pixel(img.width() / 2, 118)), 200) << "the ruled line at 30 mm";
  }
  const auto single = engine_.ExportPng(Path("one.png"), 50, {epCurrent});
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0], Path("one.png")) << "a single page keeps the name as given";
  EXPECT_EQ(QImage(dir_.filePath("one.png")).width(), 413);
}

TEST_F(ExportTest, SvgWritesOneFilePerPageInTenthsOfAMillimetre) {
  const auto files = engine_.ExportSvg(Path("page.svg"), {epRange, 5, 5});
  ASSERT_EQ(files.size(), 1u);
  QFile f(ToQString(files[0]));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray svg = f.readAll();
  EXPECT_TRUE(svg.contains("viewBox=\"0 0 2100 2970\"")) << svg.left(600).toStdString();
}

TEST_F(ExportTest, PageSetsAndNothingBeforeARun) {
  EXPECT_EQ(engine_.PagesOf({}), (std::vector<Integer>{1, 2, 3, 4, 5}));
  EXPECT_EQ(engine_.PagesOf({epRange, 9, 4}), (std::vector<Integer>{4, 5}));
  EXPECT_EQ(engine_.PagesOf({epRange, 0, 0}), (std::vector<Integer>{1}));
  engine_.SetPageNumber(2);
  EXPECT_EQ(engine_.PagesOf({epCurrent}), (std::vector<Integer>{2}));

  TFivePages fresh(nullptr);
  EXPECT_TRUE(fresh.PagesOf({}).empty());
  fresh.ExportPdf(Path("none.pdf"));
  EXPECT_FALSE(QFile::exists(dir_.filePath("none.pdf"))) << "nothing to write before a run";
  EXPECT_THROW(engine_.ExportPdf(u"/nonexistent-folder/x.pdf"), EFCreateError);
}
