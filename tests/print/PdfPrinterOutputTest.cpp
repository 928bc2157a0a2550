// The file a job printed on the built-in PDF printer becomes, read back by poppler and qpdf:
// sound, its page boxes the paper's size to a hundredth of a millimetre, its document
// information naming the job, its fonts embedded as subsets and its text extractable.
#include <gtest/gtest.h>

#include <QDateTime>
#include <ostream>

#include "platform/graphics/Canvas.h"
#include "platform/print/BuiltinPdfPrinter.h"
#include "platform/print/DevMode.h"
#include "platform/print/Printer.h"
#include "support/PdfTools.h"
#include "support/TestNames.h"
#include "support/TestPrintSystem.h"

using namespace vx;

namespace {

// One paper for a job, with the same units as the device mode; PrintTo shows `What` in test
// listings.
struct TJobPaper {
  const char* What;
  int Paper;          // device-mode paper number; DMPAPER_USER for a size of its own
  int Width, Height;  // the paper, portrait, 0.1 mm
  bool Landscape;
};
void PrintTo(const TJobPaper& c, std::ostream* os) { *os << c.What; }

class PdfPrinterOutput : public ::testing::Test {
 protected:
  // The test is skipped when the PDF tools it reads back with are missing. The raw pointer is
  // taken before the backend moves into the print system, which owns it from then on.
  void SetUp() override {
    const QString missing = MissingPdfTools();
    if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
    auto backend = std::make_unique<TBuiltinPdfPrinter>();
    pdf_ = backend.get();
    ps_ = std::make_unique<TTestPrintSystem>(std::move(backend));
    pdf_->SetOutputFolder(ps_->Dir() + "/out");
  }
  // Destroying the print system destroys the backend too, so pdf_ must not be used after TearDown.
  void TearDown() override { ps_.reset(); }

  // Selects the built-in printer with the paper and orientation.
  void Select(const TJobPaper& c) {
    // Edits the selected printer's device mode in place through its locked handle, then merges it
    // back into the same buffer before unlocking.
    Printer().SetPrinter(kBuiltinPdfPrinterName, u"", u"", 0);
    String device, driver, port;
    HGLOBAL h = 0;
    Printer().GetPrinter(device, driver, port, h);
    uint8_t* p = GlobalLock(h);
    TDevModeEdit e(p, GlobalSize(h));
    e.SetPaperSize(static_cast<int16_t>(c.Paper));
    // Width and length are only written for a paper of its own; a numbered paper takes its size
    // from the driver.
    if (c.Paper == DMPAPER_USER) {
      e.SetPaperWidth(static_cast<int16_t>(c.Width));
      e.SetPaperLength(static_cast<int16_t>(c.Height));
    }
    e.SetOrientation(c.Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
    ASSERT_EQ(ps_->System().DocumentProperties(device, p, GlobalSize(h), p, GlobalSize(h),
                                               DM_IN_BUFFER | DM_OUT_BUFFER),
              1);
    GlobalUnlock(h);
  }

  // Prints pages with a line of Japanese text each; returns the file the job became.
  QString PrintJob(StringView title, int pages) {
    Printer().SetTitle(title);
    Printer().BeginDoc();
    for (int p = 1; p <= pages; ++p) {
      // NewPage only before the second and later pages; BeginDoc has already opened the first.
      if (p > 1) Printer().NewPage();
      TCanvas& c = Printer().Canvas();
      c.Font().SetName(u"ＭＳ 明朝");
      c.Font().SetHeight(-120);
      c.TextOut(300, 300, u"印刷頁" + IntToStr(p) + u"（全角）");
      c.MoveTo(300, 600);
      c.LineTo(2000, 600);
    }
    Printer().EndDoc();
    const QString file = QString::fromStdString(pdf_->LastFile());
    // Every job's file is checked for soundness, whichever test printed it.
    EXPECT_EQ(PdfProblems(file), "") << file.toStdString() << ": expected a sound file";
    return file;
  }

  TBuiltinPdfPrinter* pdf_ = nullptr;
  std::unique_ptr<TTestPrintSystem> ps_;
};

class PdfPrinterPageBox : public PdfPrinterOutput, public ::testing::WithParamInterface<TJobPaper> {};

TEST_P(PdfPrinterPageBox, IsThePapersSizeToAHundredthOfAMillimetre) {
  const TJobPaper& c = GetParam();
  Select(c);
  const std::vector<TPdfPageBox> boxes = PdfPageBoxes(PrintJob(u"page box", 2));
  ASSERT_EQ(boxes.size(), 2u) << c.What << ": pages pdfinfo reads";
  // Landscape swaps the sheet's sides: A4 landscape should read 297.0 by 210.0 mm.
  const double wantW = (c.Landscape ? c.Height : c.Width) / 10.0;
  const double wantH = (c.Landscape ? c.Width : c.Height) / 10.0;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const TPdfPageBox& b = boxes[i];
    // A page turned by 90 or 270 degrees keeps its media box unturned, so its sides are swapped
    // before the comparison. The crop box is compared with the media box as stored, without the
    // swap.
    const bool turned = b.Rotate % 180 != 0;
    const double w = PtToMm(turned ? b.MediaH : b.MediaW), h = PtToMm(turned ? b.MediaW : b.MediaH);
    EXPECT_NEAR(w, wantW, 0.01) << c.What << ", page " << i + 1 << ": width of the sheet in mm";
    EXPECT_NEAR(h, wantH, 0.01) << c.What << ", page " << i + 1 << ": height of the sheet in mm";
    EXPECT_NEAR(PtToMm(b.CropW), PtToMm(b.MediaW), 0.01) << c.What << ": the crop box is the media box";
    EXPECT_NEAR(PtToMm(b.CropH), PtToMm(b.MediaH), 0.01) << c.What << ": the crop box is the media box";
  }
}

INSTANTIATE_TEST_SUITE_P(Papers, PdfPrinterPageBox,
                         ::testing::Values(TJobPaper{"A4", DMPAPER_A4, 2100, 2970, false},
                                           TJobPaper{"B5", DMPAPER_B5, 1820, 2570, false},
                                           TJobPaper{"A4 landscape", DMPAPER_A4, 2100, 2970, true},
                                           TJobPaper{"user paper 200 x 100", DMPAPER_USER, 2000, 1000, false}),
                         ByWhat());

TEST_F(PdfPrinterOutput, NamesTheJobAndKeepsItsText) {
  Select({"A4", DMPAPER_A4, 2100, 2970, false});
  // The file's creation date must fall between 3 seconds before the job and 2 seconds after it.
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
  const QString file = PrintJob(u"請求書 2026年12月", 2);
  const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(2);

  std::map<QString, QString> info = PdfInfo(file);
  EXPECT_EQ(info["Title"].toStdString(), "請求書 2026年12月") << "Title: the job's title";
  EXPECT_FALSE(info["Creator"].isEmpty()) << "Creator: expected the program that made the file";
  const QDateTime made = PdfIsoDate(info["CreationDate"]);
  ASSERT_TRUE(made.isValid()) << "CreationDate: got \"" << info["CreationDate"].toStdString() << "\"";
  EXPECT_GE(made.toUTC(), before.addSecs(-1)) << "CreationDate " << info["CreationDate"].toStdString();
  EXPECT_LE(made.toUTC(), after) << "CreationDate " << info["CreationDate"].toStdString();

  // The text is read back one page at a time, so each page must give its own line with its own
  // page number.
  const std::vector<QString> texts = PdfPageTexts(file);
  ASSERT_EQ(texts.size(), 2u) << "pages of text";
  EXPECT_EQ(texts[0].toStdString(), "印刷頁1（全角）") << "page 1: the text pdftotext gives back";
  EXPECT_EQ(texts[1].toStdString(), "印刷頁2（全角）") << "page 2: the text pdftotext gives back";
}

TEST_F(PdfPrinterOutput, EmbedsItsFontsAsSubsets) {
  Select({"B5", DMPAPER_B5, 1820, 2570, false});
  const std::vector<TPdfFontRow> fonts = PdfFonts(PrintJob(u"fonts", 2));
  ASSERT_FALSE(fonts.empty()) << "pdffonts lists no font";
  // Every font pdffonts lists must be embedded, a subset, and mapped to Unicode; the text check
  // depends on that map.
  for (const TPdfFontRow& f : fonts) {
    EXPECT_TRUE(f.Embedded) << "font " << f.Name << " (" << f.Type << "): expected embedded";
    EXPECT_TRUE(f.Subset) << "font " << f.Name << " (" << f.Type << "): expected a subset";
    EXPECT_TRUE(f.Unicode) << "font " << f.Name << ": expected a Unicode map";
  }
}

}  // namespace
