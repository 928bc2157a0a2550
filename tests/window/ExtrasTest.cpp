// The viewer's extras in the window: the find bar and its keys, marks on the page image,
// the thumbnail panel, export from the popup menu's own section, progress and cancel in the
// status bar; and the documented window left as it was.
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "WindowFixture.h"
#include "platform/core/QtText.h"
#include "platform/data/MemDataSet.h"
#include "platform/ui/ExportDialog.h"
#include "vxQueryPrev/vxQueryPrev.h"

using namespace vx;

namespace {

// Shares WindowTest's setup. Page() reads the page the engine shows, so tests can check where a
// find step, a thumbnail click or the page box led.
class ExtrasTest : public WindowTest {
 protected:
  Integer Page() const { return prev_->PageNumber(); }
};

}  // namespace

TEST_F(ExtrasTest, DocumentedItemsStayAndTheExtrasFollowThem) {
  TScriptedPreviewWindow& w = ShowModeless();
  // The counts fix the layout: 13 tool-bar buttons and 10 popup items. The first
  // kDocumentedPopupItems keep their documented captions in order, and the extras start at the
  // separator item.
  ASSERT_EQ(w.Buttons.size(), 13u);
  ASSERT_EQ(w.PopupItems.size(), 10u);
  const char16_t* documented[] = {u"現在の頁をコピー", u"画面をコピー", u"画面ハードコピー",
                                  u"キャンセル"};
  for (int i = 0; i < kDocumentedPopupItems; ++i)
    EXPECT_EQ(w.PopupItems[i].Desc.Caption, documented[i]) << "item " << i;
  EXPECT_EQ(w.PopupItems[ExtrasSeparatorItem].Desc.Caption, u"-");
  EXPECT_EQ(w.PopupItems[ExportPdfItem].Desc.Caption, u"PDF にエクスポート...");
  // An engine without rows of its own offers no workbook or CSV file.
  EXPECT_FALSE(w.PopupItems[ExportXlsxItem].Visible);
  EXPECT_FALSE(w.PopupItems[ExportCsvItem].Visible);
  EXPECT_EQ(w.ExtrasTexts.Find, u"検索");
  EXPECT_EQ(w.ExtrasTexts.FindNext, u"次を検索");
  EXPECT_EQ(w.ExtrasTexts.FindPrevious, u"前を検索");
  EXPECT_EQ(w.ExtrasTexts.Cancel, u"キャンセル");
  // Panels[0] starts with 7 characters, a space, "Page" and two spaces, whatever the page count.
  EXPECT_EQ(w.Panels[0].substr(0, 7), u" Page  ") << "the documented panel is untouched";
}

TEST_F(ExtrasTest, FindBarKeysGoThroughTheMatchesAcrossPages) {
  TScriptedPreviewWindow& w = ShowModeless(3);
  // F3 opens the bar when no search text has been typed yet; Escape closes it again.
  w.PressKey(TWinKey::FindNext);
  EXPECT_TRUE(w.FindBar) << "F3 with nothing to find opens the find bar";
  w.PressKey(TWinKey::Escape);
  EXPECT_FALSE(w.FindBar);
  w.PressKey(TWinKey::Find);
  ASSERT_TRUE(w.FindBar) << "Ctrl+F opens the find bar";

  // Matching ignores width and case, and each of the three pages has one match. The first match is
  // on page 1, so the window stays there and the status reads match 1 of 3.
  w.TypeFind(u"ＰＡＧＥ");  // full-width upper case finds "Page"
  EXPECT_EQ(Page(), 1);
  EXPECT_EQ(w.FindStatusText, u"1 / 3");
  ASSERT_EQ(w.Marks.size(), 1u);
  EXPECT_TRUE(w.Marks[0].Current);
  // "Page 1" drawn left-aligned from x = 250 of an A4 page 2100 wide, between y 200 and 400.
  EXPECT_NEAR(w.Marks[0].Left, 250.0 / 2100, 0.001);
  EXPECT_GT(w.Marks[0].Top, 200.0 / 2970);
  EXPECT_LT(w.Marks[0].Bottom, 400.0 / 2970);
  // EnsuredVisible records each rectangle the window scrolled into view; the last one must lie
  // across the page image's width.
  ASSERT_FALSE(w.EnsuredVisible.empty());
  const TWinRect shown = w.EnsuredVisible.back();
  EXPECT_GE(shown.Left, w.ImageRect.Left);
  EXPECT_LE(shown.Left + shown.Width, w.ImageRect.Left + w.ImageRect.Width);

  // Forward steps wrap from match 3 to 1 and backward steps from 1 to 3. Each step moves the shown
  // page to the match's page, so status, page and panel agree.
  const std::vector<std::pair<TWinKey, Integer>> steps = {
      {TWinKey::FindNext, 2}, {TWinKey::FindNext, 3}, {TWinKey::FindNext, 1},
      {TWinKey::FindPrevious, 3}, {TWinKey::FindPrevious, 2}};
  for (const auto& [key, page] : steps) {
    w.PressKey(key);
    EXPECT_EQ(Page(), page);
    EXPECT_EQ(w.FindStatusText, IntToStr(page) + u" / 3");
    // substr(0, 10) takes " Page  2/3": a space, "Page", two spaces and "n/3".
    EXPECT_EQ(w.Panels[0].substr(0, 10), u" Page  " + IntToStr(page) + u"/3")
        << "the page on screen follows the match";
  }
  // A failed search clears the marks but leaves the page where the last step put it, page 2.
  w.TypeFind(u"no such text");
  EXPECT_EQ(w.FindStatusText, u"見つかりません");
  EXPECT_TRUE(w.Marks.empty());
  EXPECT_EQ(Page(), 2) << "nothing found: the page stays";
  w.PressKey(TWinKey::Escape);
  EXPECT_FALSE(w.FindBar);
  // Closing the bar also empties the match status.
  EXPECT_TRUE(w.FindStatusText.empty());
}

TEST_F(ExtrasTest, ThumbnailPanelTogglesAndShowsTheClickedPage) {
  TScriptedPreviewWindow& w = ShowModeless(4);
  EXPECT_FALSE(w.Thumbnails);
  w.PressKey(TWinKey::Thumbnails);
  ASSERT_TRUE(w.Thumbnails);
  EXPECT_EQ(w.ThumbnailCount, 4);
  // The thumbnails keep the page's shape: 2970 / 2100 = 1.414, height over width of A4.
  EXPECT_NEAR(w.ThumbnailRatio, 2970.0 / 2100, 0.01);
  EXPECT_EQ(w.ThumbnailCurrent, 1);
  ASSERT_TRUE(w.Events.ThumbnailPicture);
  // ThumbnailPicture takes a 1-based page number: 3 gives Pages()[2], and 5, past the four pages,
  // gives nullptr.
  EXPECT_EQ(w.Events.ThumbnailPicture(3), static_cast<TCustomvxPrev*>(prev_)->Pages()[2].get()) << "drawn from the recorded page";
  EXPECT_EQ(w.Events.ThumbnailPicture(5), nullptr);
  w.Events.ThumbnailClick(3);
  EXPECT_EQ(Page(), 3);
  EXPECT_EQ(w.ThumbnailCurrent, 3);
  w.PressKey(TWinKey::PageUp);
  EXPECT_EQ(w.ThumbnailCurrent, 2) << "the panel follows every page change";
  // ThumbnailsForgotten counts the times the panel dropped its drawn thumbnails; paging alone must
  // not raise it.
  const int forgotten = w.ThumbnailsForgotten;
  w.PressKey(TWinKey::PageDown);
  EXPECT_EQ(w.ThumbnailsForgotten, forgotten) << "the same pages keep their thumbnails";
  // The new run has four new page objects. The count alone does not show the change, but the panel
  // still drops its old thumbnails at its next use.
  prev_->DrawReport();  // a new run of as many pages
  w.Events.ThumbnailClick(2);
  EXPECT_EQ(w.ThumbnailsForgotten, forgotten + 1) << "new pages, same count: drawn again";
  EXPECT_EQ(w.ThumbnailCount, 4);
  w.PressKey(TWinKey::Thumbnails);
  EXPECT_FALSE(w.Thumbnails);
}

TEST_F(ExtrasTest, ExportFromThePopupWritesTheChosenPages) {
  QTemporaryDir dir;
  const QString file = dir.filePath("out.pdf");
  TScriptedPreviewWindow& w = ShowModeless(4);
  // The handler fills the export dialog through its child widgets' object names, then accepts it
  // with the fixture's default result.
  handler_.OnDialog = [&](QDialog& d) {
    d.findChild<QLineEdit*>("fileName")->setText(file);
    d.findChild<QRadioButton*>("pageRange")->setChecked(true);
    Answer(d, "fromPage", 2);
    Answer(d, "toPage", 3);
  };
  w.ClickPopup(ExportPdfItem);
  QProcess info;
  info.start("pdfinfo", {file});
  info.waitForFinished(30000);
  // pdfinfo reads the written file. The \b stops "2" from also matching a page count such as 20.
  EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+2\\b")))
      << "pages 2 to 3 of 4";
  EXPECT_TRUE(handler_.Messages.empty());

  // A DialogResult of 0 rejects the dialog, so the file name typed in is never written.
  handler_.DialogResult = 0;  // cancelled: nothing is written
  const QString none = dir.filePath("none.pdf");
  handler_.OnDialog = [&](QDialog& d) { d.findChild<QLineEdit*>("fileName")->setText(none); };
  w.ClickPopup(ExportPdfItem);
  EXPECT_FALSE(QFile::exists(none));
}

// A list report's window offers its rows as a workbook and as CSV text, in the encoding chosen.
TEST_F(ExtrasTest, ListReportOffersItsRowsAsWorkbookAndCsv) {
  // One string column, one row. TScopeExit deletes the list even when an ASSERT returns early, and
  // before the data set it reads from.
  TMemDataSet ds(nullptr);
  ds.AddColumn(u"Name", ftString, 10);
  ds.AppendRow({String(u"東京")});
  ds.Open();
  auto* list = NewComponent<TvxQueryPrev>(nullptr);
  TScopeExit freeList([&]() noexcept { delete list; });
  list->SetDataSet(&ds);
  TvxQueryColumn& name = *list->Columns()->Add();
  name.SetFieldName(u"Name");
  name.SetWidth(300);
  list->ShowPreviewModeless();
  // The list report made its own window, so it is taken from the fixture's window list, not from
  // ShowModeless.
  TScriptedPreviewWindow& w = *windows_.Last();
  ASSERT_TRUE(w.PopupItems[ExportXlsxItem].Visible);
  ASSERT_TRUE(w.PopupItems[ExportCsvItem].Visible);
  EXPECT_EQ(w.PopupItems[ExportXlsxItem].Desc.Caption, u"Excel (*.xlsx) にエクスポート...");
  EXPECT_EQ(w.PopupItems[ExportCsvItem].Desc.Caption, u"CSV にエクスポート...");

  QTemporaryDir dir;
  handler_.OnDialog = [&](QDialog& d) {
    d.findChild<QLineEdit*>("fileName")->setText(dir.filePath("rows"));
    // The name is typed without a suffix, and the shiftJis radio picks the encoding of the text.
    d.findChild<QRadioButton*>("shiftJis")->setChecked(true);
  };
  w.ClickPopup(ExportCsvItem);
  QFile csv(dir.filePath("rows.csv"));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << "the suffix is added to the name typed in";
  // The header row comes first, and lines end in CR LF.
  EXPECT_EQ(csv.readAll().toStdString(), "Name\r\n\x93\x8C\x8B\x9E\r\n") << "東京 in Shift_JIS";

  handler_.OnDialog = [&](QDialog& d) { d.findChild<QLineEdit*>("fileName")->setText(dir.filePath("rows")); };
  w.ClickPopup(ExportXlsxItem);
  QFile book(dir.filePath("rows.xlsx"));
  ASSERT_TRUE(book.open(QIODevice::ReadOnly));
  // The first two bytes are the zip archive's signature.
  EXPECT_EQ(book.read(2).toStdString(), "PK") << "a workbook is a zip archive";
  EXPECT_EQ(w.NoticeText, u"保存しました: " + FromQString(dir.filePath("rows.xlsx")));
  EXPECT_TRUE(handler_.Messages.empty());
}

// Each OnPrint call records how far the status bar's progress had got when that page printed. For
// five pages the first reads 0 of 5 and the last 4 of 5, so done counts the pages already
// finished.
TEST_F(ExtrasTest, PrintShowsProgressAndItsCancelButtonDropsTheJob) {
  TScriptedPreviewWindow& w = ShowModeless(5);
  handler_.OnDialog = [&](QDialog& d) { d.findChild<QRadioButton*>("all")->setChecked(true); };
  std::vector<std::pair<int, int>> seen;
  w.ProgressShownCount = 0;  // the run before the window showed had its own
  prev_->OnPrint = [&](TObject*, Integer) { seen.push_back({w.ProgressDone, w.ProgressTotal}); };
  w.Click(PrintBtn);
  ASSERT_EQ(backend_->Jobs.size(), 1u);
  EXPECT_EQ(seen.front(), std::make_pair(0, 5)) << "shown from the print's start";
  EXPECT_EQ(seen.back(), std::make_pair(4, 5));
  EXPECT_FALSE(w.Progress) << "hidden once the print has ended";
  EXPECT_EQ(w.ProgressShownCount, 1);

  // The second print is cancelled at page 3, so the job count stays at the one job of the first
  // print.
  prev_->OnPrint = [&](TObject*, Integer page) {
    EXPECT_TRUE(w.Progress);
    if (page == 3) w.Events.CancelClick();  // the user presses the status bar's button
  };
  w.Click(PrintBtn);
  EXPECT_EQ(backend_->Jobs.size(), 1u) << "the cancelled print sent nothing";
  EXPECT_TRUE(prev_->Cancelled());
  EXPECT_FALSE(w.Progress);
  EXPECT_TRUE(handler_.Messages.empty());
  EXPECT_EQ(Page(), 1) << "the window shows the page it showed before";
}

// The engine lets pending messages in after every printed page; what the user does there
// must not act on the pages in the middle of the print. Closing the window asks for the
// cancel instead.
TEST_F(ExtrasTest, WhilePrintingTheWindowTakesOnlyTheCancel) {
  // At page 2 every kind of input is tried while the print runs. Only CloseRequest has an effect:
  // it turns into a cancel, and the window stays open.
  TScriptedPreviewWindow& w = ShowModeless(5);
  prev_->OnPrint = [&](TObject*, Integer page) {
    if (page != 2) return;
    w.Events.Key(TWinKey::End);
    w.Events.ButtonClick(NextPageBtn);
    w.Events.ButtonClick(ZoomUpBtn);
    w.Events.Wheel(-120, false);
    w.Events.ThumbnailClick(4);
    w.Events.FindRequest(u"Page 4", false, false);
    w.Events.ButtonClick(PrintBtn);
    w.Events.CloseRequest();
  };
  // Taken before the print, so the width shows afterwards whether the zoom click acted.
  const TWinRect image = w.ImageBounds();
  prev_->Print();
  EXPECT_TRUE(prev_->Cancelled()) << "closing the window asked for the cancel";
  EXPECT_TRUE(w.Visible());
  EXPECT_EQ(Page(), 1) << "no paging during the print";
  EXPECT_EQ(w.ImageBounds().Width, image.Width) << "no zoom during the print";
  EXPECT_TRUE(w.Highlights().empty()) << "no find during the print";
  EXPECT_TRUE(backend_->Jobs.empty()) << "nothing printed, neither the print nor a second one";

  // A second print with Escape at page 2, the keyboard's way to cancel.
  prev_->OnPrint = [&](TObject*, Integer page) {
    if (page == 2) w.Events.Key(TWinKey::Escape);
  };
  prev_->Print();
  EXPECT_TRUE(prev_->Cancelled()) << "Escape asked for the cancel";
  // With the print over, End goes to the last of the five pages.
  w.Events.Key(TWinKey::End);
  EXPECT_EQ(Page(), 5) << "after the print, keys work again";
}

TEST_F(ExtrasTest, PageBoxShowsThePageAndGoesToThePageTypedIn) {
  TScriptedPreviewWindow& w = ShowModeless(5);
  EXPECT_EQ(w.PageBoxPage, 1);
  EXPECT_EQ(w.PageBoxCount, 5);
  const auto& close = w.Buttons[CloseBtn];
  EXPECT_GT(w.PageBoxLeft, close.Left + close.Width) << "right of the last button";
  // The page box sits just right of the close button, less than 20 pixels past its right edge.
  EXPECT_LT(w.PageBoxLeft, close.Left + close.Width + 20);

  w.EnterPage(4);
  EXPECT_EQ(Page(), 4);
  EXPECT_EQ(w.PageBoxPage, 4);
  EXPECT_EQ(w.Panels[0].substr(0, 10), u" Page  4/5");
  // Pages outside 1..5 are refused; the page stays at 4, and the box is reset to show 4 instead of
  // the number typed.
  for (int wrong : {0, 6, -2}) {
    w.EnterPage(wrong);
    EXPECT_EQ(Page(), 4) << "page " << wrong << " does not exist";
    EXPECT_EQ(w.PageBoxPage, 4) << "the box shows the page on show again after " << wrong;
  }
  w.Click(NextPageBtn);
  EXPECT_EQ(w.PageBoxPage, 5) << "the box follows the buttons";
}

// The zoom in the status bar: 100 % is the page at its paper size on the screen. An A4 page
// is 2100 tenths of a millimetre wide: 793.7 pixels at 96 pixels per inch.
struct ZoomCase {
  const char* name;
  double ppi;
  std::function<void(TScriptedPreviewWindow&)> act;
  const char16_t* expected;
};

class ZoomTextTest : public ExtrasTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomTextTest, StatusBarShowsTheZoomInPercent) {
  const ZoomCase& c = GetParam();
  // Setup runs on each window before it is first laid out, so the density holds for the first
  // view.
  windows_.Setup = [&](TScriptedPreviewWindow& w) { w.Ppi = c.ppi; };
  TScriptedPreviewWindow& w = ShowModeless();
  if (c.act) c.act(w);
  EXPECT_EQ(w.ZoomPanel, c.expected) << "image " << w.ImageRect.Width << " pixels wide";
}

// At 192 ppi a page at paper size is 1587.4 pixels wide, so the same 290-pixel whole page reads
// 290 / 1587.4 = 18.3 %, shown as 18 %. Turning the wheel by -120 with Ctrl down zooms one step
// down from 37 % to 33 %.
INSTANTIATE_TEST_SUITE_P(
    Zoom, ZoomTextTest,
    ::testing::Values(
        // Whole page in the 878 x 441 box: 290 pixels wide, 36.5 %.
        ZoomCase{"whole_page", 96, nullptr, u"表示倍率 37%"},
        ZoomCase{"whole_page_on_a_dense_screen", 192, nullptr, u"表示倍率 18%"},
        // 878 less the scroll bar's 17 less 30: 831 pixels, 104.7 %.
        ZoomCase{"page_width", 96, [](TScriptedPreviewWindow& w) { w.Click(PageWidthBtn); },
                 u"表示倍率 105%"},
        // One step up from 290: 322 pixels, 40.6 %.
        ZoomCase{"one_step_up", 96, [](TScriptedPreviewWindow& w) { w.Click(ZoomUpBtn); },
                 u"表示倍率 41%"},
        ZoomCase{"wheel_with_ctrl_down", 96,
                 [](TScriptedPreviewWindow& w) { w.TurnWheel(-120, true); }, u"表示倍率 33%"}),
    [](const auto& i) { return std::string(i.param.name); });

// Export offers the user's documents folder, then the folder used last; never the working
// folder of the process. HOME points at a private folder with a Documents folder in it.
class ExportFolderTest : public ExtrasTest {
 protected:
  // HOME and XDG_CONFIG_HOME point at empty temporary folders, so the documents folder is
  // HOME/Documents. The working folder moves to work_ so the test can show nothing lands there.
  // SetExportFolder(String()) forgets the last folder, so the first export offers Documents.
  void SetUp() override {
    savedHome_ = qgetenv("HOME");
    savedConfig_ = qgetenv("XDG_CONFIG_HOME");
    savedCwd_ = QDir::currentPath();
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());  // no user-dirs file: ~/Documents
    ASSERT_TRUE(QDir(home_.path()).mkdir(QStringLiteral("Documents")));
    QDir::setCurrent(work_.path());
    SetExportFolder(String());
  }
  // Restores in reverse order. isNull tells an unset XDG_CONFIG_HOME from an empty one, so an
  // unset variable is unset again. The remembered folder is cleared so later tests start from
  // Documents.
  void TearDown() override {
    QDir::setCurrent(savedCwd_);
    qputenv("HOME", savedHome_);
    if (savedConfig_.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", savedConfig_);
    SetExportFolder(String());
  }
  // The file name the dialog shows before the handler edits it.
  QString Offered(QDialog& d) { return d.findChild<QLineEdit*>("fileName")->text(); }

  QTemporaryDir home_, config_, work_, elsewhere_;
  QByteArray savedHome_, savedConfig_;
  QString savedCwd_;
};

TEST_F(ExportFolderTest, OffersDocumentsThenTheFolderUsedLastAndSaysWhereFilesWent) {
  prev_->SetTitle(u"月報");
  TScriptedPreviewWindow& w = ShowModeless(3);
  const QString documents = home_.filePath(QStringLiteral("Documents"));
  QString offered;
  // The handler leaves the name alone, so the dialog accepts the offer: Documents, then the report
  // title plus the format's suffix.
  handler_.OnDialog = [&](QDialog& d) { offered = Offered(d); };  // accepted as offered
  w.ClickPopup(ExportPdfItem);
  EXPECT_EQ(offered, documents + QStringLiteral("/月報.pdf"));
  EXPECT_TRUE(QFile::exists(documents + QStringLiteral("/月報.pdf")));
  EXPECT_EQ(w.NoticeText, u"保存しました: " + FromQString(documents) + u"/月報.pdf");

  // Another folder typed in: the pages go there, one file each.
  const QString pages = elsewhere_.filePath(QStringLiteral("pages.png"));
  // PNG export writes one file per page, numbered after the name typed: pages.png gives
  // pages-1.png to pages-3.png. The notice names the first file and counts the other two.
  handler_.OnDialog = [&](QDialog& d) {
    offered = Offered(d);
    d.findChild<QLineEdit*>("fileName")->setText(pages);
  };
  w.ClickPopup(ExportPngItem);
  EXPECT_EQ(offered, documents + QStringLiteral("/月報.png"));
  EXPECT_TRUE(QFile::exists(elsewhere_.filePath(QStringLiteral("pages-3.png"))));
  EXPECT_EQ(w.NoticeText,
            u"保存しました: " + FromQString(elsewhere_.filePath(QStringLiteral("pages-1.png"))) +
                u" ほか 2 ファイル");

  // The next export offers that folder; a bare name typed in is taken there too.
  handler_.OnDialog = [&](QDialog& d) {
    offered = Offered(d);
    d.findChild<QLineEdit*>("fileName")->setText(QStringLiteral("one.svg"));
    // The current page alone gives one file, so one.svg keeps its name, taken in elsewhere_, the
    // folder used last.
    d.findChild<QRadioButton*>("currentPage")->setChecked(true);
  };
  w.ClickPopup(ExportSvgItem);
  EXPECT_EQ(offered, elsewhere_.filePath(QStringLiteral("月報.svg")));
  EXPECT_TRUE(QFile::exists(elsewhere_.filePath(QStringLiteral("one.svg"))));
  // The working folder stays empty, so the bare name was not resolved against it.
  EXPECT_TRUE(QDir(work_.path()).isEmpty()) << "nothing lands in the working folder";
}
