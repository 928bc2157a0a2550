// The window's print, printer-setup and copy commands.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>

#include "WindowFixture.h"
#include "platform/core/QtText.h"
#include "platform/print/BuiltinPdfPrinter.h"

using namespace vx;

namespace {

using CommandsTest = WindowTest;

// The handler records the value CanPrint arrives with, then refuses. The refusal must stop the
// print before the print dialog, any message and any job.
TEST_F(CommandsTest, PrintButtonHandlerThatRefusesStopsBeforeAnyDialog) {
  int dialogs = 0;
  handler_.OnDialog = [&](QDialog&) { ++dialogs; };
  bool entered = false;
  prev_->OnPrintButtonClick = [&](TObject*, bool& CanPrint) {
    entered = CanPrint;
    CanPrint = false;
  };
  TScriptedPreviewWindow& w = ShowModeless();
  w.Click(PrintBtn);
  EXPECT_TRUE(entered) << "CanPrint enters True when a printer is installed";
  EXPECT_EQ(dialogs, 0);
  EXPECT_TRUE(handler_.Messages.empty());
  EXPECT_TRUE(backend_->Jobs.empty());
}

TEST_F(CommandsTest, PagesTwoToThreeOfFivePrintThoseTwoAndKeepThePageOnScreen) {
  TScriptedPreviewWindow& w = ShowModeless(5);
  // Showing page 4 first lets the test check that the dialog's page boxes start from the page on
  // screen rather than from page 1.
  ASSERT_TRUE(prev_->Display(4));
  int from = 0, to = 0, max = 0;
  // The values are read before the answers are entered, so from, to and max record what the dialog
  // offered.
  handler_.OnDialog = [&](QDialog& d) {
    from = d.findChild<QSpinBox*>("from")->value();
    to = d.findChild<QSpinBox*>("to")->value();
    max = d.findChild<QSpinBox*>("to")->maximum();
    d.findChild<QRadioButton*>("pages")->setChecked(true);
    Answer(d, "from", 2);
    Answer(d, "to", 3);
  };
  w.Click(PrintBtn);
  EXPECT_EQ(from, 4) << "the dialog opens on the page on screen";
  EXPECT_EQ(to, 4);
  EXPECT_EQ(max, 5);
  ASSERT_EQ(backend_->Jobs.size(), 1u);
  EXPECT_EQ(PdfPageCount(backend_->Jobs[0].Job.PdfData), 2);
  EXPECT_EQ(prev_->PrintFromPage(), 2);
  EXPECT_EQ(prev_->PrintToPage(), 3);
  EXPECT_EQ(prev_->PageNumber(), 4);
  EXPECT_TRUE(w.ButtonEnabled(PrintBtn)) << "the redraw enables the print button again";
  EXPECT_EQ(prev_->Runs, 1) << "printing from the window does not draw the report again";
}

// Accepting the dialog unchanged keeps "all" selected. The page boxes show page 3 but are ignored,
// and the print range becomes the whole run, 1 to 5.
TEST_F(CommandsTest, DialogAcceptedAsOfferedPrintsEveryPage) {
  TScriptedPreviewWindow& w = ShowModeless(5);
  ASSERT_TRUE(prev_->Display(3));
  int from = 0, to = 0;
  bool allChosen = false;
  handler_.OnDialog = [&](QDialog& d) {
    from = d.findChild<QSpinBox*>("from")->value();
    to = d.findChild<QSpinBox*>("to")->value();
    allChosen = d.findChild<QRadioButton*>("all")->isChecked();
  };
  w.Click(PrintBtn);
  EXPECT_EQ(from, 3) << "the boxes hold the page on screen";
  EXPECT_EQ(to, 3);
  EXPECT_TRUE(allChosen) << "the range offered is all pages";
  ASSERT_EQ(backend_->Jobs.size(), 1u);
  EXPECT_EQ(PdfPageCount(backend_->Jobs[0].Job.PdfData), 5) << "OK as offered prints the report";
  EXPECT_EQ(prev_->PrintFromPage(), 1);
  EXPECT_EQ(prev_->PrintToPage(), 5);
}

// The PDF printer is a separate backend, so its output is a file in the chosen folder, named after
// the report title, rather than a job in backend_.
TEST_F(CommandsTest, PrintToTheBuiltinPdfPrinterSaysWhereTheFileWent) {
  QTemporaryDir folder;
  auto pdf = std::make_unique<TBuiltinPdfPrinter>();
  pdf->SetOutputFolder(folder.path().toStdString());
  ps_.System().AddBackend(std::move(pdf));
  prev_->SetTitle(u"月報");
  TScriptedPreviewWindow& w = ShowModeless(2);
  handler_.OnDialog = [&](QDialog& d) {
    auto* printer = d.findChild<QComboBox*>("printer");
    printer->setCurrentIndex(printer->findData(QString::fromStdU16String(kBuiltinPdfPrinterName)));
  };
  w.Click(PrintBtn);
  const String file = FromQString(folder.filePath(QStringLiteral("月報.pdf")));
  ASSERT_TRUE(QFile::exists(ToQString(file)));
  EXPECT_EQ(w.NoticeText, u"保存しました: " + file);

  handler_.OnDialog = nullptr;  // back on the office printer: no file, no notice
  w.Click(PrintBtn);
  // The count stays at one after two prints because the PDF print never reached backend_; only the
  // second print, on the default printer, did.
  EXPECT_EQ(backend_->Jobs.size(), 1u);
  EXPECT_EQ(w.NoticeText, u"") << "a print to paper names no file";
}

// The first print uses 2 copies. On the next opening the dialog offers 1 again, and that print
// records 1 copy.
TEST_F(CommandsTest, AllPagesPrintsTheWholeRunWithTheDialogsCopies) {
  TScriptedPreviewWindow& w = ShowModeless(3);
  handler_.OnDialog = [&](QDialog& d) {
    d.findChild<QRadioButton*>("all")->setChecked(true);
    Answer(d, "copies", 2);
  };
  w.Click(PrintBtn);
  ASSERT_EQ(backend_->Jobs.size(), 1u);
  EXPECT_EQ(PdfPageCount(backend_->Jobs[0].Job.PdfData), 3);
  EXPECT_EQ(backend_->Jobs[0].Settings.Copies, 2);
  int copiesOffered = 0;
  handler_.OnDialog = [&](QDialog& d) { copiesOffered = d.findChild<QSpinBox*>("copies")->value(); };
  w.Click(PrintBtn);
  EXPECT_EQ(copiesOffered, 1) << "the count chosen for the last print is not offered again";
  ASSERT_EQ(backend_->Jobs.size(), 2u);
  EXPECT_EQ(backend_->Jobs[1].Settings.Copies, 1);
}

TEST_F(CommandsTest, CancelledPrintDialogChangesNothing) {
  TScriptedPreviewWindow& w = ShowModeless(5);
  // A dialog result of 0 makes the dialog count as cancelled.
  handler_.DialogResult = 0;
  w.Click(PrintBtn);
  EXPECT_TRUE(backend_->Jobs.empty());
  EXPECT_EQ(prev_->PrintFromPage(), 1) << "the run's print range stays";
  EXPECT_EQ(prev_->PrintToPage(), 5);
}

// The printer picked in the dialog is used for that job only; the engine's printer name stays
// "Office", and the next print goes there.
TEST_F(CommandsTest, PrinterChosenInTheDialogServesOnlyThatPrint) {
  AddPrinter(u"Annex");
  TScriptedPreviewWindow& w = ShowModeless(2);
  handler_.OnDialog = [&](QDialog& d) {
    auto* printer = d.findChild<QComboBox*>("printer");
    printer->setCurrentIndex(printer->findData(QStringLiteral("Annex")));
  };
  w.Click(PrintBtn);
  ASSERT_EQ(backend_->Jobs.size(), 1u);
  EXPECT_EQ(backend_->Jobs[0].Job.Printer, u"Annex");
  EXPECT_EQ(prev_->vxSetPrinter()->PrinterName(), u"Office");
  handler_.OnDialog = nullptr;
  w.Click(PrintBtn);
  ASSERT_EQ(backend_->Jobs.size(), 2u);
  EXPECT_EQ(backend_->Jobs[1].Job.Printer, u"Office");
}

TEST_F(CommandsTest, PrintFromWindowRunsThePrintCommandWithTheEngineAsSender) {
  TObject* sender = nullptr;
  // The handler leaves CanPrint unchanged, so the print goes ahead and yields one job.
  prev_->OnPrintButtonClick = [&](TObject* s, bool&) { sender = s; };
  ShowModeless();
  prev_->PrintFromWindow();
  EXPECT_EQ(sender, &Form()) << "the event names the window";
  EXPECT_EQ(backend_->Jobs.size(), 1u);
}

TEST_F(CommandsTest, PrinterSetupFromCodeSkipsTheDialog) {
  int dialogs = 0, raised = 0;
  handler_.OnDialog = [&](QDialog&) { ++dialogs; };
  prev_->OnPrinterSetupDialog = [&](TObject*) { ++raised; };
  TScriptedPreviewWindow& w = ShowModeless();
  const int composed = w.PictureCount;
  // Calling the setup handler with a null sender skips the dialog. It still raises
  // OnPrinterSetupDialog once, composes the page once more and resets the zoom to whole page.
  Form().PrinterSetBtnClick(nullptr);
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(w.PictureCount, composed + 1) << "the page is composed at the new paper size";
  EXPECT_EQ(prev_->ZoomType(), ztWholePage);
}

TEST_F(CommandsTest, PageCopyBeforeAnyRunLeavesTheClipboardAlone) {
  QApplication::clipboard()->setText(QStringLiteral("kept"));
  // The form is attached to the engine without showing it, so no run has produced a page to copy.
  auto* form = NewComponent<TvxPrevForm>(prev_);
  form->SetvxPrev(prev_);
  form->ActionPageCopyExecute(form);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(CommandsTest, PageCopyPutsTheComposedPageAsVectorAndImage) {
  TScriptedPreviewWindow& w = ShowModeless();
  w.ClickPopup(PageCopyItem);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasFormat("image/svg+xml"));
  EXPECT_TRUE(data->hasFormat("application/pdf"));
  EXPECT_TRUE(data->data("application/pdf").startsWith("%PDF"));
  ASSERT_TRUE(data->hasImage());
  const QImage image = qvariant_cast<QImage>(data->imageData());
  // The image keeps the page's shape: with A4 portrait, height over width is about 297 / 210, to
  // within 0.01.
  EXPECT_NEAR(double(image.height()) / image.width(), 297.0 / 210.0, 0.01);
}

TEST_F(CommandsTest, ScreenCopyPutsTheWindowImageOnTheClipboard) {
  TScriptedPreviewWindow& w = ShowModeless();
  w.ClickPopup(DispCopyItem);
  const QImage image = QApplication::clipboard()->image();
  EXPECT_EQ(image.width(), 800);
  EXPECT_EQ(image.height(), 600);
}

TEST_F(CommandsTest, HardCopyPrintsTheWindowImageOnOneSheet) {
  TScriptedPreviewWindow& w = ShowModeless();
  w.ClickPopup(HardCopyItem);
  ASSERT_EQ(backend_->Jobs.size(), 1u);
  EXPECT_EQ(PdfPageCount(backend_->Jobs[0].Job.PdfData), 1);
}

TEST_F(CommandsTest, HardCopyOnAnAcrobatPrinterPrintsNothingButRedraws) {
  // A printer under this name is selected and applied with CallSetting before the hard copy, so
  // the copy takes the branch that sends no job and only redraws.
  AddPrinter(u"Acrobat PDFWriter");
  TScriptedPreviewWindow& w = ShowModeless();
  prev_->vxSetPrinter()->SetPrinterName(u"Acrobat PDFWriter");
  prev_->vxSetPrinter()->CallSetting();
  const int composed = w.PictureCount;
  w.ClickPopup(HardCopyItem);
  EXPECT_TRUE(backend_->Jobs.empty());
  EXPECT_EQ(w.PictureCount, composed + 1);
}

// The expected rectangle holds the left margin, top margin, width and height of the window image
// on the sheet.
struct PlacementCase {
  const char* name;
  int pageWidth, bitmapWidth, bitmapHeight;
  TWinRect expected;
};

class HardCopyPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// Worked case: on 4800 dots the side margin is 4800 / 10 = 480 and the top margin is 240. The
// width is 4800 - 2 × 480 = 3840, and the height is 3840 × 600 / 800 = 2880.
TEST_P(HardCopyPlacementTest, TenthOfThePageAtTheSidesHalfThatAtTheTop) {
  const PlacementCase& c = GetParam();
  EXPECT_EQ(HardCopyPlacement(c.pageWidth, c.bitmapWidth, c.bitmapHeight), c.expected);
}

// The tall window keeps its 1:3 shape, so its height of 1920 × 3 = 5760 exceeds the page width.
INSTANTIATE_TEST_SUITE_P(
    Geometry, HardCopyPlacementTest,
    ::testing::Values(
        PlacementCase{"window_800x600_on_4800_dots", 4800, 800, 600, {480, 240, 3840, 2880}},
        // m = 480, width 3845, half of it 1922.5: the half goes to the even neighbour.
        PlacementCase{"half_rounds_to_even", 4805, 200, 100, {480, 240, 3845, 1922}},
        PlacementCase{"tall_window", 2400, 300, 900, {240, 120, 1920, 5760}}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
