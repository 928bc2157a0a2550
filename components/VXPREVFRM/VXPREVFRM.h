// TvxPrevForm: the preview window. A tool bar of 13 buttons, a scrolling page area in which
// one page image is shown at a chosen size with a frame and a shadow, a status bar and a popup
// menu. The engine finds it by name or makes it through the window factory this unit installs
// (vx::EnsurePreviewFormFactory), binds itself to it and shows it; it reaches the window only
// through TvxPrevViewer and the view state it hands over (vxPrev.h).
//
// The window's decisions live here; what the user sees is drawn by a TPreviewWindow
// (platform/ui), the Qt window in programs and a scripted double in tests. VXPREVFRM.cpp holds
// the layout, binding, zoom, navigation, mouse and closing; VXPREVFRMCommands.cpp the print,
// printer-setup and copy commands; VXPREVFRMGlyphs.cpp the button pictures.
#pragma once
#include <memory>
#include <span>
#include <string_view>

#include "platform/core/Events.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/Forms.h"
#include "platform/ui/PreviewWindow.h"
#include "platform/ui/PrintDialog.h"
#include "vxPrev/vxPrev.h"

// The tool-bar buttons in their order on the bar (and as TvxPrevBtnOption numbers them).
enum TvxPrevButton {
  PrintBtn, PrinterSetBtn, FirstPageBtn, PriorPageBtn, NextPageBtn, LastPageBtn, ZoomDownBtn,
  ZoomUpBtn, PageWholeBtn, PageWidthBtn, HelpBtn, InfoBtn, CloseBtn
};
// The popup menu's items: the four every preview window has (page to the clipboard, window image
// to the clipboard, window image printed, cancel), then a separator and the export extras; the
// last two (the report's rows as a workbook or CSV) show only for a report that has rows.
enum TvxPrevPopupItem { PageCopyItem, DispCopyItem, HardCopyItem, CancelItem,
                        ExtrasSeparatorItem, ExportPdfItem, ExportPngItem, ExportSvgItem,
                        ExportXlsxItem, ExportCsvItem };

namespace vx {

constexpr int kButtonCount = 13;
// The room the page image keeps from the page area's edges when it is fitted.
constexpr int kImageMargin = 15;
// How long after a page is shown the window starts drawing the pages likely shown next.
constexpr int kPagesAheadDelayMs = 20;
// The popup items every preview window has (PageCopyItem to CancelItem); the extras follow.
constexpr int kDocumentedPopupItems = 4;

// The Japanese texts of the viewer's extras, kept together (VXPREVFRMExtras.cpp).
struct TvxPrevExtrasTexts {
  const char16_t* Find;          // the find bar's label
  const char16_t* FindNext;
  const char16_t* FindPrevious;
  const char16_t* MatchKana;     // hiragana and katakana match each other
  const char16_t* CloseFind;
  const char16_t* NotFound;
  const char16_t* Thumbnails;
  const char16_t* Export;        // the export dialog's caption
  const char16_t* ExportItems[5];  // popup items: PDF, PNG, SVG, Excel, CSV
  const char16_t* ExportFile, *Browse, *AllPages, *CurrentPage, *PageRange, *Dpi;
  const char16_t* Cancel;
  const char16_t* Recording;     // "n 頁作成中" follows the page count
  const char16_t* Printing;
  const char16_t* Zoom;          // the zoom's panel: "表示倍率 " and the percentage
  const char16_t* Saved;         // "保存しました: " and the file
  const char16_t* MoreFiles[2];  // " ほか " n " ファイル": the other files of a set
  const char16_t* Encoding, *Utf8, *ShiftJis;  // the CSV export's choice of encoding
};
extern const TvxPrevExtrasTexts kExtrasTexts;

struct TvxPrevButtonDesign {
  const char16_t* Name;
  const char16_t* Caption;
  const char16_t* Hint;
  int Width;
};
// Captions, hints and widths of the buttons, in bar order.
extern const TvxPrevButtonDesign kButtonDesign[kButtonCount];

// The button and menu pictures: SVG sources, a normal and a disabled form for each button.
struct TvxPrevGlyph {
  const char* File;  // name under components/VXPREVFRM/glyphs/
  std::string_view Svg;
};
const TvxPrevGlyph& ButtonGlyph(TvxPrevButton Button, bool Disabled);
const TvxPrevGlyph& PopupGlyph(TvxPrevPopupItem Item);
// Every picture, for checks that the compiled-in data matches the files.
std::span<const TvxPrevGlyph> AllGlyphs();

// The bitmap of the window as shown, printed on one sheet with margins of a tenth of the page
// width at the sides and half that at the top: where it lands in printer dots.
vx::TWinRect HardCopyPlacement(int PageWidth, int BitmapWidth, int BitmapHeight);

}  // namespace vx

class TvxPrevForm : public TForm, public TvxPrevViewer {
 public:
  // The creation handler runs here: buttons disabled but Close, image hidden, no engine.
  explicit TvxPrevForm(TComponent* AOwner);
  ~TvxPrevForm() override;
  void BeforeDestruction() override;

  TCustomvxPrev* vxPrev() const { return FPrev; }
  void SetvxPrev(TCustomvxPrev* Value) override;
  vx::TPreviewWindow& Window() const { return *FWindow; }
  TPrintDialog& PrintDialog1() { return FPrintDialog; }
  // The monitor the window's full-screen and work-area states measure.
  vx::TWinMonitor DefaultMonitor = vx::TWinMonitor::Active;

  static constexpr int kModalResultCancel = 2;
  void Show() override;
  int ShowModal() override;
  bool Visible() const override;
  // Closes as the close button does (close query, close handling, freeing a window the
  // engine created).
  void Close() override;

  void FormCreate();
  void ApplyFormSettings();
  void ArrangeButtons();
  void SetButtonEnabled(TvxPrevButton Button, bool Enabled);
  void StartView();
  void DrawMetaImage() override;
  void BringToFront() override;
  void SetImageVisible(bool Visible, bool Shadow) override;
  void UpdateShade();
  void FormConstrainedResize() {}

  // Tool-bar handlers (Sender nil: called from code).
  void PrintBtnClick(TObject* Sender) override;
  void PrinterSetBtnClick(TObject* Sender);
  void FirstPageBtnClick(TObject* Sender);
  void PriorPageBtnClick(TObject* Sender);
  void NextPageBtnClick(TObject* Sender);
  void LastPageBtnClick(TObject* Sender);
  void ZoomDownBtnClick(TObject* Sender);
  void ZoomUpBtnClick(TObject* Sender);
  void PageWholeBtnClick(TObject* Sender);
  void PageWidthBtnClick(TObject* Sender);
  void CloseBtnClick(TObject* Sender);
  // Popup-menu commands.
  void ActionPageCopyExecute(TObject* Sender);
  void ActionDispCopyExecute(TObject* Sender);
  void ActionHardCopyExecute(TObject* Sender);

  // Mouse, wheel, keys and window handlers.
  void Image1MouseDown(vx::TWinMouseButton Button, int X, int Y);
  void Image1DragOver(int X, int Y);
  void Image1DragDrop(int X, int Y);
  void ScrollBox1MouseWheel(int WheelDelta, bool Ctrl);
  void FormKeyDown(vx::TWinKey Key);
  void FormCanResize(int& NewWidth, int& NewHeight, bool& Resize);
  void FormResize();
  void FormShow();
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy();
  // True: the command is swallowed.
  bool WMSysCommand(int Command);
  void CMShowingChanged(bool Showing);

  // The viewer's extras (VXPREVFRMExtras.cpp): find bar (Ctrl+F; F3 and Shift+F3 go to the
  // next and previous match across pages, Escape closes the bar), thumbnail panel (F9),
  // export from the popup menu's own section, progress and cancel in the status bar.
  void ShowFindBar();
  void CloseFindBar();
  // The next (or previous) match of Text; a new text or kana setting searches afresh from
  // the page on show. Shows the match's page, marks the match and scrolls it into view.
  void FindText(const String& Text, bool MatchKana, bool Backwards);
  void FindAgain(bool Backwards);
  void ToggleThumbnails();
  void ExportExecute(TvxPrevPopupItem Item);
  // The report's rows as a workbook or CSV file (ExportXlsxItem, ExportCsvItem).
  void ExportTableExecute(TvxPrevPopupItem Item);
  // The page box: shows the page typed in; a number that names no page puts the box back.
  void GoToPage(int Page);
  // The zoom in percent of the page at its paper size on this screen (0 before a view).
  int ZoomPercent() const;
  const std::vector<TvxPrevFoundText>& Matches() const { return FMatches; }
  int MatchIndex() const { return FMatchIndex; }

  // The window's own flags: a view was started (pages shown at least once), the page image is
  // being dragged, and where the image was put last; readable for tests and for the engine.
  bool ViewStarted() const { return fgView; }
  bool Dragging() const { return ImageDragFlag; }
  vx::TWinRect LastImageBounds() const { return {ImgLeft, ImgTop, ImgWidth, ImgHeight}; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void SetImageBounds();
  void ShowScrollBars(bool Visible);
  void PageWholeZoom();
  void PageWidthZoom();
  void EnableZoomButtons();
  void MoveImageBy(int X, int Y);
  void EnableNavigation();
  void ReadPrinterBack();
  void Detach();
  void PrintHardCopy(const TBitmap& Bitmap);
  void SetUpExtras();
  void ShowMatch();
  void UpdateExtras();
  void ShowZoom();
  void CentreImage();
  // Says in the status bar where the files just written went.
  void ShowSaved(const std::vector<String>& Files);
  void ShowPrintedFile(uint64_t FilesBefore);
  void EngineProgress(const TvxPrevProgress& Progress, bool& Cancel);
  // The pages a user most likely shows next (the next, the one before and the last), drawn
  // by the window while it waits for input: one page a posted call from Step on, so input
  // waits for one page at most. Token: FAheadToken when the calls began; a page shown since
  // ends them.
  void DrawPagesAhead(uint64_t Token, int Step);
  bool TakesCommands() const;

  std::unique_ptr<vx::TPreviewWindow> FWindow;
  TPrintDialog FPrintDialog;
  TCustomvxPrev* FPrev = nullptr;
  TvxPrevViewState* FView = nullptr;  // FPrev's, handed over when it was bound
  bool fgView = false;
  bool fgStart = false;
  int ImgTop = 0, ImgLeft = 0, ImgWidth = 0, ImgHeight = 0;
  int MouseDownX = 0, MouseDownY = 0;
  bool ImageDragFlag = false;
  bool FInModal = false;
  bool FFreeAfterClose = false;
  std::vector<TvxPrevFoundText> FMatches;
  int FMatchIndex = -1;
  String FFindText;
  bool FFindKana = false;
  bool FFindDone = false;
  uint64_t FAheadToken = 0;
  uint64_t FThumbnailsSerial = 0;  // the engine's PagesSerial the thumbnails were made from  // FMatches holds the matches of FFindText
  // Lets a posted call tell whether the window still exists.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
