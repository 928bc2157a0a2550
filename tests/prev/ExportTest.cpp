// Export of the recorded pages from code: PDF read back with poppler (pages, text, no
// pictures), PNG at the chosen resolution, SVG, and which pages a page set names.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <tuple>

#include "PrevFixture.h"
#include "platform/core/Exceptions.h"
#include "platform/core/QtText.h"
#include "platform/graphics/Export.h"
#include "platform/graphics/Picture.h"
#include "support/AtomicTemporaries.h"
#include "support/SmallDisk.h"

using namespace vx;

namespace {

// Five pages, each with its number in words and a ruled line; the window's overlay marks
// every composed page.
class TFivePages : public TCustomvxPrev {
 public:
  using TCustomvxPrev::TCustomvxPrev;
  // NewPage only before pages 2 to 5, so the run records exactly five pages with no blank one at
  // the end; the "Page<n>-mark" text is what the PDF checks look for once spaces are removed.
  bool DrawReport() override {
    BeginReport();
    for (int p = 1; p <= 5; ++p) {
      if (p > 1) NewPage();
      TextOut(200, 200, u"頁番号 Page" + IntToStr(p) + u"-mark");
      // The rule lies at 300 tenths of a millimetre (30 mm), the place the PNG test samples at
      // pixel row 118.
      Line(200, 1800, 300, 300);
    }
    EndReport();
    return true;
  }
};

// Only standard output is returned, decoded as UTF-8, after waiting up to 30 s; a tool that is
// missing or slow yields whatever was read, possibly nothing, so the checks fail instead of
// throwing.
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

// The count follows the six-character "Pages:" prefix; -1 when no such line appears (no file, no
// tool), which no expected count matches.
int PdfPages(const QString& pdf) {
  for (const QString& line : Tool("pdfinfo", {pdf}).split('\n'))
    if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
  return -1;
}

class ExportTest : public PrevTest {
 protected:
  // Every test starts from one finished run of the five pages.
  ExportTest() { engine_.DrawReport(); }
  String Path(const char* name) const { return FromQString(dir_.filePath(name)); }
  TMemoryPrinter& printer_ = AddExactPrinter(u"TEST LASER");  // before the engine binds
  TFivePages engine_{nullptr};
  QTemporaryDir dir_;
};

}  // namespace

TEST_F(ExportTest, PdfKeepsPagesAndTextOfTheChosenRange) {
  // The sender is the engine itself, so the handler draws onto the page being composed; the PDF
  // must hold "overlay<n>" for each page, which shows export calls the handler once per page.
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
  // pdfimages -list prints two header lines and one line per image, so two newlines or fewer means
  // no pictures at all.
  EXPECT_TRUE(Tool("pdfimages", {"-list", all}).count('\n') <= 2)
      << "lines and text are vectors, not pictures:\n" << Tool("pdfimages", {"-list", all}).toStdString();
  const QString info = Tool("pdfinfo", {all});
  // A4 in points is 595.276 x 841.89; pdfinfo may print it rounded or exact.
  EXPECT_TRUE(info.contains("595 x 842") || info.contains("595.276 x 841.89"))
      << "A4 sheets:\n" << info.toStdString();

  // The range is given high to low; three pages, 2 to 4, are expected, so the bounds are put in
  // order before use.
  engine_.ExportPdf(Path("range.pdf"), {epRange, 4, 2});
  const QString range = dir_.filePath("range.pdf");
  EXPECT_EQ(PdfPages(range), 3);
  const QString rangeText = PdfText(range);
  EXPECT_FALSE(rangeText.contains("Page1-mark"));
  EXPECT_TRUE(rangeText.contains("Page2-mark") && rangeText.contains("Page4-mark"));
  EXPECT_FALSE(rangeText.contains("Page5-mark"));

  // With epCurrent the page on show is the one exported, and the export must not move it.
  engine_.SetPageNumber(3);
  engine_.ExportPdf(Path("current.pdf"), {epCurrent});
  EXPECT_EQ(PdfPages(dir_.filePath("current.pdf")), 1);
  EXPECT_TRUE(PdfText(dir_.filePath("current.pdf")).contains("Page3-mark"));
  EXPECT_EQ(engine_.PageNumber(), 3) << "exporting leaves the page on show";
}

TEST_F(ExportTest, PngHasTheSizeOfThePaperAtTheChosenDpi) {
  // With more than one page, "-<n>" is put before the extension of the given name, and the names
  // are returned in page order.
  const auto files = engine_.ExportPng(Path("page.png"), 100, {epRange, 1, 2});
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], Path("page-1.png"));
  EXPECT_EQ(files[1], Path("page-2.png"));
  for (const String& f : files) {
    QImage img(ToQString(f));
    // A4, 210 x 297 mm at 100 dpi.
    EXPECT_EQ(img.width(), 827) << ToUtf8(f);
    // 210 / 25.4 × 100 = 826.8 rounds to 827 and 297 / 25.4 × 100 = 1169.3 rounds to 1169.
    EXPECT_EQ(img.height(), 1169) << ToUtf8(f);
    // The alpha byte is masked off so only the colour is compared.
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu) << "white paper";
    // 30 mm at 100 dpi is 30 / 25.4 × 100 = 118.1 pixels; a grey below 200 means ink, not paper.
    EXPECT_LT(qGray(img.pixel(img.width() / 2, 118)), 200) << "the ruled line at 30 mm";
  }
  const auto single = engine_.ExportPng(Path("one.png"), 50, {epCurrent});
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0], Path("one.png")) << "a single page keeps the name as given";
  // 210 / 25.4 × 50 = 413.4, rounded to 413.
  EXPECT_EQ(QImage(dir_.filePath("one.png")).width(), 413);
}

TEST_F(ExportTest, SvgWritesOneFilePerPageInTenthsOfAMillimetre) {
  const auto files = engine_.ExportSvg(Path("page.svg"), {epRange, 5, 5});
  ASSERT_EQ(files.size(), 1u);
  QFile f(ToQString(files[0]));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray svg = f.readAll();
  // A4 in tenths of a millimetre is 2100 by 2970.
  EXPECT_TRUE(svg.contains("viewBox=\"0 0 2100 2970\"")) << svg.left(600).toStdString();
}

TEST_F(ExportTest, PageSetsAndNothingBeforeARun) {
  // An empty set means every page; a range past the end is cut to the last page (9 to 4 gives 4
  // and 5), and 0 to 0 still gives page 1.
  EXPECT_EQ(engine_.PagesOf({}), (std::vector<Integer>{1, 2, 3, 4, 5}));
  EXPECT_EQ(engine_.PagesOf({epRange, 9, 4}), (std::vector<Integer>{4, 5}));
  EXPECT_EQ(engine_.PagesOf({epRange, 0, 0}), (std::vector<Integer>{1}));
  engine_.SetPageNumber(2);
  EXPECT_EQ(engine_.PagesOf({epCurrent}), (std::vector<Integer>{2}));

  // This engine never ran, so it has no pages: the export must neither write a file nor throw,
  // while a folder that is not there must raise EFCreateError.
  TFivePages fresh(nullptr);
  EXPECT_TRUE(fresh.PagesOf({}).empty());
  fresh.ExportPdf(Path("none.pdf"));
  EXPECT_FALSE(QFile::exists(dir_.filePath("none.pdf"))) << "nothing to write before a run";
  EXPECT_THROW(engine_.ExportPdf(u"/nonexistent-folder/x.pdf"), EFCreateError);
}

// ---------------------------------------------------------------------------------------------
// Every exported file goes through the atomic writer: what is at the path and is no regular
// file is refused and left as it is, and a failed write names the system's reason.

namespace {

// Each case writes one file by its own route, so both parameterised suites below run against every
// route.
struct TWriterCase {
  const char* name;
  const char* file;  // one file, whichever writer
  std::function<void(TCustomvxPrev&, const String&)> write;
};

const TWriterCase kWriters[] = {
    {"Pdf", "out.pdf", [](TCustomvxPrev& e, const String& f) { e.ExportPdf(f); }},
    {"Png", "out.png", [](TCustomvxPrev& e, const String& f) { e.ExportPng(f, 30, {epCurrent}); }},
    {"Svg", "out.svg", [](TCustomvxPrev& e, const String& f) { e.ExportSvg(f, {epCurrent}); }},
    {"BitmapSave", "out.png",
     [](TCustomvxPrev&, const String& f) {
       // This case needs no engine: it saves a plain 40 x 30 bitmap.
       TBitmap bitmap;
       bitmap.SetSize(40, 30);
       bitmap.SaveToFile(f);
     }},
};

struct TNodeCase {
  const char* name;
  mode_t type;  // S_IFIFO or S_IFCHR
};

const TNodeCase kNodes[] = {{"Fifo", S_IFIFO}, {"CharacterDevice", S_IFCHR}};

// Gives the parameters readable names in test output instead of raw bytes.
void PrintTo(const TWriterCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const TNodeCase& c, std::ostream* os) { *os << c.name; }

// Only EFCreateError is caught; any other exception leaves the call and fails the test, and no
// exception at all gives "(nothing)", which matches no expected reason.
std::string WhatItRaised(const std::function<void()>& call) {
  try {
    call();
  } catch (const EFCreateError& e) {
    return e.what();
  }
  return "(nothing)";
}

class ExportRefuses : public ExportTest,
                      public ::testing::WithParamInterface<std::tuple<TWriterCase, TNodeCase>> {};

TEST_P(ExportRefuses, AnythingThatIsNotARegularFileAndLeavesItAlone) {
  const auto& [writer, node] = GetParam();
  const std::string path = dir_.filePath(writer.file).toStdString();
  // Making a device node usually needs privilege, so failing here skips the case instead of
  // failing it.
  if (node.type == S_IFCHR) {
    // A private copy of /dev/null, so that a writer that replaced it would harm nothing.
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
      GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  } else {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
  }
  // The writer aims at the node and must refuse it by raising an error that contains "not a
  // regular file".
  const std::string raised = WhatItRaised([&] { writer.write(engine_, FromUtf8(path)); });
  EXPECT_NE(raised.find("not a regular file"), std::string::npos)
      << writer.name << " onto a " << node.name << " raised: " << raised;
  struct stat st {};
  // lstat, not stat, so the check sees what sits at the path itself, even when it is a link put in
  // place of the node.
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IFMT, node.type) << "the " << node.name << " at " << path
                                            << " was replaced by " << writer.name;
  // No temporary file of the writer may be left in the folder after the refusal.
  EXPECT_TRUE(AtomicTemporaries(dir_.path().toStdString()).empty());
}

// Every writer meets every node: 4 × 2 = 8 cases, named like "Pdf_Fifo".
INSTANTIATE_TEST_SUITE_P(
    WritersAndNodes, ExportRefuses, ::testing::Combine(::testing::ValuesIn(kWriters), ::testing::ValuesIn(kNodes)),
    [](const ::testing::TestParamInfo<std::tuple<TWriterCase, TNodeCase>>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

class ExportOnAFullDisk : public ExportTest, public ::testing::WithParamInterface<TWriterCase> {};

TEST_P(ExportOnAFullDisk, SaysWhyAndLeavesNoTemporary) {
  TSmallDisk disk(TSmallDisk::Full);
  // Where the full disk cannot be set up, the reason is reported and the case skipped.
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  const std::string path = disk.Folder() + "/" + GetParam().file;
  const std::string raised = WhatItRaised([&] { GetParam().write(engine_, FromUtf8(path)); });
  // The message must carry the system's own text for ENOSPC and also the path of the file.
  EXPECT_NE(raised.find(std::strerror(ENOSPC)), std::string::npos)
      << GetParam().name << " on a full disk raised: " << raised;
  EXPECT_NE(raised.find(path), std::string::npos) << "the message names the file: " << raised;
  EXPECT_TRUE(AtomicTemporaries(disk.Folder()).empty());
  // A failed write leaves neither a temporary file nor the target behind.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

INSTANTIATE_TEST_SUITE_P(Writers, ExportOnAFullDisk, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<TWriterCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

TEST_F(ExportTest, PdfTellsItsProgressPageByPage) {
  std::vector<TMetafile> pages;
  // Each recorded page is copied out of the engine, so the free ExportPdf works from the copies
  // alone.
  for (const auto& page : engine_.Pages()) pages.push_back(*page);
  std::vector<std::pair<size_t, size_t>> told;
  ExportPdf(pages, Path("progress.pdf"), u"", [&](size_t done, size_t total) { told.emplace_back(done, total); });
  // One call after each page, counting from 1 to the total, never one with 0 done.
  const std::vector<std::pair<size_t, size_t>> expected = {{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}};
  EXPECT_EQ(told, expected);
  EXPECT_EQ(PdfPages(dir_.filePath("progress.pdf")), 5);
}
