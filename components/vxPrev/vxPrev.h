// TCustomvxPrev: the preview engine. It owns the page geometry (paper, printable area and
// margins in tenths of a millimetre) and its binding to a printer-settings component, records
// every page of a report run as a vector picture, composes page images for the screen and the
// printer, prints page ranges, stores its design values with a form, and offers report code
// the drawing toolkit (state setters, primitives, anchored text, width conversion).
//
// The implementation is spread over files by topic: vxPrevGeometry.cpp (construction, binding,
// geometry, mapping), vxPrevRun.cpp (report run, page store, composition, printing),
// vxPrevStore.cpp (stored design values), vxPrevDraw.cpp (drawing state and primitives),
// vxPrevText.cpp (anchored text), vxPrevWidth.cpp (width conversion), vxPrevBarcode.cpp
// (barcodes).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Events.h"
#include "platform/core/Streams.h"
#include "platform/core/Types.h"
#include "platform/graphics/Barcode.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Picture.h"
#include "platform/core/StringList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/System.h"
#include "TextUtils/TextUtils.h"
#include "vxSetPrinter/vxSetPrinter.h"

enum TvxPrevZoomType { ztWholePage, ztPageWidth, ztOther };
enum TvxPrevDrawType { dtCont, dtStat, dtNone };
enum TvxPrevBtnOption {
  boPrintBtn, boPrinterSetBtn, boFirstPageBtn, boPriorPageBtn, boNextPageBtn, boLastPageBtn,
  boZoomDownBtn, boZoomUpBtn, boPageWholeBtn, boPageWidthBtn, boHelpBtn, boInfoBtn, boCloseBtn
};
// Bit n is the n-th member of TvxPrevBtnOption.
using TvxPrevBtnOptions = uint16_t;
namespace vx {
constexpr TvxPrevBtnOptions BtnBit(TvxPrevBtnOption o) { return TvxPrevBtnOptions(1u << o); }
// Every button but the printer-setup, help and information buttons (bit pattern 0x13FD).
constexpr TvxPrevBtnOptions kDefaultBtnOptions =
    BtnBit(boPrintBtn) | BtnBit(boFirstPageBtn) | BtnBit(boPriorPageBtn) | BtnBit(boNextPageBtn) |
    BtnBit(boLastPageBtn) | BtnBit(boZoomDownBtn) | BtnBit(boZoomUpBtn) | BtnBit(boPageWholeBtn) |
    BtnBit(boPageWidthBtn) | BtnBit(boCloseBtn);
static_assert(kDefaultBtnOptions == 0x13FD);
}  // namespace vx
enum TvxPrevFormWindowState { fwNormal, fwMaximized, fwMinimized, fwWorkArea, fwFullScreen };

// Window decorations as the form carries them.
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = uint8_t;
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                 poDesktopCenter, poMainFormCenter, poOwnerFormCenter };

using TvxPrevPageEvent = std::function<void(TObject* Sender, Integer Page)>;
using TvxPrintButtonEvent = std::function<void(TObject* Sender, bool& CanPrint)>;
using TStartDrawEvent = std::function<void(TObject* Sender, Integer& YPos)>;
using THeaderDrawEvent = std::function<void(TObject* Sender, Integer Page, Integer YPos)>;
using TPrevProc = std::function<void()>;

namespace vx {
// A printer's page in device dots (strips are the unprintable widths at each edge).
struct TDeviceGeometry {
  Integer PaperWidth, PaperHeight, PageWidth, PageHeight;
  Integer LeftStrip, TopStrip, RightStrip, BottomStrip;
  Integer XResolution, YResolution;
};
// The same page in tenths of a millimetre from the paper's top-left corner.
struct TPaperGeometry {
  Integer PaperWidth = 0, PaperHeight = 0, PageWidth = 0, PageHeight = 0;
  Integer LeftOffset = 0, TopOffset = 0, RightOffset = 0, BottomOffset = 0;
};
}  // namespace vx

// How FindText compares. Case and the full-width and half-width forms of a character are
// always ignored; hiragana and katakana match each other only when asked.
struct TvxPrevFindOptions {
  bool MatchKana = false;
};
// One place where the searched text shows: the page (1-based) and the rectangle the matched
// characters take on it, in tenths of a millimetre from the paper's top-left corner.
struct TvxPrevFoundText {
  Integer Page = 0;
  TRect Rect;
  bool operator==(const TvxPrevFoundText&) const = default;
};

// Which pages an export writes: all of them, the page on show (PageNumber), or From..To
// (either order, limited to 1..PageCount).
enum TvxPrevExportPages { epAll, epCurrent, epRange };
struct TvxPrevPageSet {
  TvxPrevExportPages Which = epAll;
  Integer From = 0, To = 0;
};

// The files a report's rows go to beside its pages (ExportTable): an Excel workbook, CSV text
// in UTF-8 with a byte-order mark, CSV text in Shift_JIS.
enum TvxPrevTableFormat { tfXlsx, tfCsvUtf8, tfCsvShiftJis };

// The margins by name, for SetMargin: each stands for the index of the integer form (Top 1,
// Bottom 2, Left 3, Right 4, Header 5, Footer 6).
enum class TMarginIndex { Top = 1, Bottom = 2, Left = 3, Right = 4, Header = 5, Footer = 6 };

// Long work of the engine that reports its progress.
enum TvxPrevWork { pwRecording, pwPrinting };
// Where long work stands: Done pages finished (Page, the last of them; 0 at the start) of
// Total (0 while not known: a run knows its page count only at its end).
struct TvxPrevProgress {
  TvxPrevWork Work = pwRecording;
  Integer Page = 0;
  Integer Done = 0;
  Integer Total = 0;
  // The last event of the work: it completed, failed or was cancelled (Cancelled() tells).
  bool Finished = false;
};
// Raised at the start of a run or print, after every page and at the end; setting Cancel
// cancels the work as CancelWork does.
using TvxPrevProgressEvent =
    std::function<void(TObject* Sender, const TvxPrevProgress& Progress, bool& Cancel)>;

class TCustomvxPrev;

// What the engine and its preview window share about the window. The engine owns it and hands
// it to the window it binds (AttachWindow); the window keeps it up to date while it is bound,
// above all when the user closes it. Everything else the window reads or sets (page number,
// zoom, view size, title, window settings) goes through the engine's public properties.
struct TvxPrevViewState {
  // The preview window in use; nil before one is bound and after the bound one went away.
  TForm* Form = nullptr;
  // A preview shows the window (ShowPreview, ShowPreviewModeless); closing it clears this.
  bool Showing = false;
  // The engine made the window for the preview on show: closing frees it, and the engine then
  // forgets it (Form nil, FormName empty) and makes a new one for the next preview.
  bool MadeByEngine = false;
  // The window's progress display (its status bar): raised before OnProgress.
  TvxPrevProgressEvent Progress;
};

// The engine's side of a preview window: what the preview flow asks of the form it shows. A
// form that can show an engine's pages (TvxPrevForm) implements it.
class TvxPrevViewer {
 public:
  virtual ~TvxPrevViewer() = default;
  // Binds the window to Engine: from now on it shows Engine's pages and keeps Engine's view
  // state (Engine->AttachWindow).
  virtual void SetvxPrev(TCustomvxPrev* Engine) = 0;
  // Shows the engine's page PageNumber(), with the buttons and the status bar that follow it.
  virtual void DrawMetaImage() = 0;
  // Prints as the print button does: the print dialog, then the pages chosen in it.
  virtual void PrintBtnClick(TObject* Sender) = 0;
  // Raises the window above the others (a modeless preview asked for again).
  virtual void BringToFront() = 0;
  // Shows or hides the page image with its frame, and its shadow when Shadow is also true.
  virtual void SetImageVisible(bool Visible, bool Shadow) = 0;
};

namespace vx {
// Makes the preview window of an engine that has none: a new form owned by Engine that is a
// TvxPrevViewer.
using TPreviewFormFactory = TForm* (*)(TCustomvxPrev& Engine);
// The factory every engine makes its windows with; nil until one is installed.
TPreviewFormFactory PreviewFormFactory();
// Installs another factory (nil: the window unit's own is installed again at the next window).
void SetPreviewFormFactory(TPreviewFormFactory Factory);
// Installs the factory of the window unit (VXPREVFRM: a TvxPrevForm) unless one is installed.
// The window unit defines it and the engine calls it before it makes a window: so every program
// that shows a preview links the window unit, which a registration made only at start-up by an
// object file nothing refers to would not ensure, since the linker leaves such a file of a
// static library out.
void EnsurePreviewFormFactory();
}  // namespace vx

class TCustomvxPrev : public TComponent {
 public:
  explicit TCustomvxPrev(TComponent* AOwner);
  ~TCustomvxPrev() override;

  // --- geometry and binding ---
  Integer TopMargin() const { return FTopMargin; }
  Integer BottomMargin() const { return FBottomMargin; }
  Integer LeftMargin() const { return FLeftMargin; }
  Integer RightMargin() const { return FRightMargin; }
  Integer HeaderMargin() const { return FHeaderMargin; }
  Integer FooterMargin() const { return FFooterMargin; }
  void SetTopMargin(Integer v) { SetMargin(1, v); }
  void SetBottomMargin(Integer v) { SetMargin(2, v); }
  void SetLeftMargin(Integer v) { SetMargin(3, v); }
  void SetRightMargin(Integer v) { SetMargin(4, v); }
  void SetHeaderMargin(Integer v) { SetMargin(5, v); }
  void SetFooterMargin(Integer v) { SetMargin(6, v); }
  // Index 1 top, 2 bottom, 3 left, 4 right, 5 header, 6 footer.
  void SetMargin(int Index, Integer Value);
  // The same by name: SetMargin(TMarginIndex::Left, 150) is SetMargin(3, 150).
  void SetMargin(TMarginIndex Index, Integer Value) { SetMargin(static_cast<int>(Index), Value); }

  TvxSetPrinter* vxSetPrinter() const { return FvxSetPrinter; }
  void SetvxSetPrinter(TvxSetPrinter* Value);
  bool AcrobatOut() const;
  double PaperRatio() const { return FPaperRatio; }
  bool UseOriginPaperSize() const { return FUseOriginPaperSize; }
  void SetUseOriginPaperSize(bool v) { FUseOriginPaperSize = v; }
  Integer PaperWidth() const { return FPaperWidth; }
  Integer PaperHeight() const { return FPaperHeight; }
  Integer PageWidth() const { return FPageWidth; }
  Integer PageHeight() const { return FPageHeight; }
  Integer TopOffset() const { return FTopOffset; }
  Integer BottomOffset() const { return FBottomOffset; }
  Integer LeftOffset() const { return FLeftOffset; }
  Integer RightOffset() const { return FRightOffset; }
  bool NoPrinter() const { return FNoPrinter; }

  void UpdatePaperMetrics();
  // The conversion UpdatePaperMetrics applies (resolutions must be positive).
  static vx::TPaperGeometry ConvertDots(const vx::TDeviceGeometry& Dots);
  void SetCanvasMapping(TCanvas& Canvas, bool PaintPaper);
  double GetViewPaperRatio() const;
  void SetViewWidth(Integer V);
  void SetViewHeight(Integer V);
  Integer ViewWidth() const { return FViewWidth; }
  Integer ViewHeight() const { return FViewHeight; }
  void DesignedPaperSize(Integer W, Integer H);
  Integer DesignedPaperWidth() const { return FDesignedPaperWidth; }
  Integer DesignedPaperHeight() const { return FDesignedPaperHeight; }
  String PrinterSettingsToText();
  void PrinterSettingsFromText(const String& Text);
  // The printer settings prints start from, taken when the engine is loaded and at the start
  // of each run: the preview window's printer setup keeps the settings it chose, and the
  // window's own prints return to them afterwards (nothing when none were taken).
  void KeepPrinterSettings() { FSavePrinterNameStr = PrinterSettingsToText(); }
  void RestorePrinterSettings() {
    if (!FSavePrinterNameStr.empty()) PrinterSettingsFromText(FSavePrinterNameStr);
  }
  static Integer Roundoff(double X);

  // Design values (stored with the form as "DesignPaperValue").
  const String& DesignPrinterName() const { return FPrinterName; }
  const String& DesignPaperName() const { return FPaperName; }
  const String& DesignBinName() const { return FBinName; }
  Integer DesignOrientation() const { return FOrientation; }
  Integer DesignPaperNumber() const { return FPaperNumber; }
  Integer XResolution() const { return FXResolution; }
  Integer YResolution() const { return FYResolution; }

  // --- run and page store ---
  virtual void BeginReport();
  virtual void NewPage();
  virtual void EndReport();
  virtual void Print();
  // Produces all pages; the engine's own version draws nothing and returns true.
  virtual bool DrawReport();
  // The composed image of a page (clamped to 1..PageCount); nil before any run and whenever
  // no page was recorded (PageCount is at least 1 even then), so every caller checks it. The
  // picture stays owned by the engine until the next composition, run or destruction.
  virtual TMetafile* GetMetaImage(Integer Page);
  // The composed image of a page as GetMetaImage would make it now, made ahead of its showing
  // into Out, for a window that prepares the pages the user is likely to show next. Leaves the
  // engine as it was: the picture GetMetaImage gave keeps its content and no event fires.
  // False, and nothing made, when the composition would not be the same whenever it is made
  // (an OnBeforeView or OnNoPrintDraw handler draws on it), while a page is being recorded or
  // printed, and for a page that does not exist.
  bool ComposeAhead(Integer Page, TMetafile& Out);

  void OpenPageCanvas(bool NewPicture);
  void SetFontAverageWidth(TCanvas& Canvas);
  static std::unique_ptr<TMetafile> CopyMetafile(const TMetafile& Source);
  void ClearPages();
  void DrawPaper(TCanvas& Canvas, Integer Width, Integer Height);

  // The current page's recording canvas; nil outside a run or a composition.
  TCanvas* Canvas() const { return FCanvas.get(); }
  Integer PageCount() const { return FPageCount; }
  Integer PageNumber() const { return FPageNumber; }
  void SetPageNumber(Integer v) { FPageNumber = v; }
  Integer PrintFromPage() const { return FPrintFromPage; }
  void SetPrintFromPage(Integer v) { FPrintFromPage = v; }
  Integer PrintToPage() const { return FPrintToPage; }
  void SetPrintToPage(Integer v) { FPrintToPage = v; }
  const String& Title() const { return FTitle; }
  void SetTitle(const String& v) { FTitle = v; }
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor v) { FCursor = v; }
  TvxPrevDrawType DrawType() const { return FDrawType; }
  bool Printing() const { return FPrinting; }
  // The recorded pages (index 0 = page 1).
  const std::vector<std::unique_ptr<TMetafile>>& Pages() const { return MetaImageList; }
  // Changes whenever the recorded pages are thrown away (a new run), so that what was made
  // from them (the window's thumbnails) is made again even when the page count is the same.
  uint64_t PagesSerial() const { return FPagesSerial; }
  // The memory the recorded pages may take, in megabytes (0: no limit). The pages beyond it
  // keep their drawing in a temporary file in the user's temporary folder (TMPDIR) and are
  // read back when shown, printed, exported or searched; nothing else about them changes.
  // Until set, the environment variable VX_PAGE_BUDGET_MB gives it, else 64. A run takes the
  // value it has at its first page. A run whose pages cannot be written there (a full disk,
  // a folder it may not write) ends with an error naming the folder and leaves no pages.
  Integer PageBudgetMB() const;
  void SetPageBudgetMB(Integer v) { FPageBudgetMB = v; }
  // How many of the recorded pages have their drawing in the temporary file.
  Integer SpilledPageCount() const;

  // --- window-related properties the list report publishes ---
  TvxPrevBtnOptions BtnOptions() const { return FBtnOptions; }
  void SetBtnOptions(TvxPrevBtnOptions v) { FBtnOptions = v; }
  TColor PaperColor() const { return FPaperColor; }
  void SetPaperColor(TColor v) { FPaperColor = v; }
  TvxPrevZoomType ZoomType() const { return FZoomtype; }
  void SetZoomType(TvxPrevZoomType v) { FZoomtype = v; }
  const String& FormName() const { return FFormName; }
  void SetFormName(const String& v) { FFormName = v; }
  Integer FormLeft() const { return FFormLeft; }
  void SetFormLeft(Integer v) { FFormLeft = v; }
  Integer FormTop() const { return FFormTop; }
  void SetFormTop(Integer v) { FFormTop = v; }
  Integer FormWidth() const { return FFormWidth; }
  void SetFormWidth(Integer v) { FFormWidth = v; }
  Integer FormHeight() const { return FFormHeight; }
  void SetFormHeight(Integer v) { FFormHeight = v; }
  TvxPrevFormWindowState FormWindowState() const { return FFormWindowState; }
  void SetFormWindowState(TvxPrevFormWindowState v) { FFormWindowState = v; }
  TBorderIcons FormBorderIcons() const { return FFormBorderIcons; }
  void SetFormBorderIcons(TBorderIcons v) { FFormBorderIcons = v; }
  TFormBorderStyle FormBorderStyle() const { return FFormBorderStyle; }
  void SetFormBorderStyle(TFormBorderStyle v) { FFormBorderStyle = v; }
  TPosition FormPosition() const { return FFormPosition; }
  void SetFormPosition(TPosition v) { FFormPosition = v; }
  bool FormCanMove() const { return FFormCanMove; }
  void SetFormCanMove(bool v) { FFormCanMove = v; }
  bool FormCanResize() const { return FFormCanResize; }
  void SetFormCanResize(bool v) { FFormCanResize = v; }
  bool FormStatusBar() const { return FFormStatusBar; }
  void SetFormStatusBar(bool v) { FFormStatusBar = v; }
  bool FormIconBar() const { return FFormIconBar; }
  void SetFormIconBar(bool v) { FFormIconBar = v; }
  const String& StatusBarText() const { return FStatusBarText; }
  void SetStatusBarText(const String& v) { FStatusBarText = v; }
  TColor FormColor() const { return FFormColor; }
  void SetFormColor(TColor v) { FFormColor = v; }
  bool ImageDrag() const { return FImageDrag; }
  void SetImageDrag(bool v) { FImageDrag = v; }
  bool ImageShade() const { return FImageShade; }
  void SetImageShade(bool v) { FImageShade = v; }
  bool ImageVisible() const { return FImageVisible; }
  void SetImageVisible(bool Value);
  // The window icon: a picture file's image; empty clears it.
  const TBitmap& FormIcon() const { return *FFormIcon; }
  void SetFormIcon(const TBitmap& v);

  // --- find over the recorded pages (vxPrevFind.cpp) ---
  // Every place the recorded pages of the last run show Text, by page and then in reading
  // order (top to bottom, then left to right). Texts drawn on one baseline read as one line,
  // a gap wider than a fifth of the text's height as a space, so a word drawn in two pieces
  // is found and so is "Tokyo Shoji" drawn as two cells; a match never spans two lines or
  // two pages. Runs of white space compare as one space; the search text is trimmed. The
  // pages' text is read once after a run and kept until the next run. Empty before a run.
  std::vector<TvxPrevFoundText> FindText(const String& Text, const TvxPrevFindOptions& Options = {});
  // Reads the pages' text for FindText now rather than at the first search. Once per run.
  void ReadPageText();
  // Starts reading the pages' text for FindText on threads of its own and returns at once
  // (the preview window does it when its find bar opens, while the user types): the pages
  // may be shown, printed and exported meanwhile. A search that comes before the read is
  // done takes the rest of it on; a new run or the engine's end stops it. Once per run.
  void StartPageTextRead();
  // Bytes the pages' text read for FindText takes in memory; 0 while it is unread.
  size_t PageTextBytes() const;
  // The form in which FindText compares text: full-width ASCII, the ideographic space,
  // half-width katakana (with their sound marks joined) and full-width signs in their usual
  // width, letters in lower case, white space as one space, and with MatchKana katakana as
  // hiragana.
  static String FindFold(StringView S, bool MatchKana = false);

  // --- export (vxPrevExport.cpp) ---
  // The pages as printing composes them (the recorded page and what OnBeforeView draws; no
  // paper colour, no marks for the screen), each at its paper size, one call per format.
  // PDF: one file, text kept as text in embedded fonts, lines as vectors. PNG: one file per
  // page at Dpi (10 to 600); SVG: one file per page in tenths of a millimetre. With several
  // pages the page number goes before the extension ("out.png" -> "out-1.png", ...); PNG
  // and SVG return the files written. Nothing is written before a run. Throws EFCreateError when a file
  // cannot be written (files are written under a temporary name and renamed).
  void ExportPdf(const String& FileName, const TvxPrevPageSet& Pages = {});
  std::vector<String> ExportPng(const String& FileName, Integer Dpi = 150,
                                const TvxPrevPageSet& Pages = {});
  std::vector<String> ExportSvg(const String& FileName, const TvxPrevPageSet& Pages = {});
  // The page numbers a page set names (empty before a run).
  std::vector<Integer> PagesOf(const TvxPrevPageSet& Pages) const;
  // A report whose pages are a table of rows (the list report) also writes the rows
  // themselves; the preview window offers that when CanExportTable says so. The engine alone
  // has no rows: False, and ExportTable raises.
  virtual bool CanExportTable() const { return false; }
  virtual void ExportTable(const String& FileName, TvxPrevTableFormat Format) {
    (void)FileName, (void)Format;
    throw Exception("This report has no table to export");
  }

  // --- progress and cancel of runs and prints ---
  // Asks the run or print in progress to stop (from OnProgress, or from a handler that runs
  // while the engine processes pending messages between pages). A cancelled run ends at the
  // next page boundary and leaves no pages (PageCount 0, as before any run); a list report's
  // dataset goes back to its record. A cancelled print drops its job: nothing reaches the
  // printer. The engine's own callers (ShowPreview, ShowPreviewModeless, Print) end quietly;
  // DrawReport called directly ends with EAbort.
  void CancelWork() { FCancelRequested = true; }
  // True when the last run or print was cancelled.
  bool Cancelled() const { return FCancelled; }
  // True while a run or a print is in progress.
  bool Working() const { return FWorking; }
  TvxPrevProgressEvent OnProgress;

  // --- preview flow (vxPrevFlow.cpp) ---
  virtual void ShowPreview();
  virtual void ShowPreviewModeless();
  virtual void PrintFromWindow();
  virtual bool Display(Integer Page);
  virtual void Close();
  // The preview window in use (a TvxPrevForm, or the form named by FormName); nil before.
  TForm* Form() const { return FView.Form; }
  // The native control the window docks into (a QWidget* on the Qt platform); nil: none.
  void* FormParent() const { return FFormParent; }
  void SetFormParent(void* Value) { FFormParent = Value; }
  bool IsPrevFormShow() const { return FView.Showing; }
  // Makes Window the engine's preview window and hands it the view state they share. A preview
  // window binding itself to the engine calls it; report code has no use for it.
  TvxPrevViewState& AttachWindow(TForm& Window) {
    FView.Form = &Window;
    return FView;
  }

  // --- drawing state and primitives (tenths of a millimetre) ---
  void FontSize(double S);
  void FontHeight(Integer V);
  void FontName(const TFontName& V);
  void FontColor(TColor V);
  void FontStyle(TFontStyles V);
  void FontCharset(TFontCharset V);
  void FontAssign(const TFont& V);
  void PenColor(TColor V);
  void LineColor(TColor V) { PenColor(V); }
  void PenStyle(TPenStyle V);
  void LineStyle(TPenStyle V) { PenStyle(V); }
  void PenWidth(Integer V);
  void LineWidth(Integer V) { PenWidth(V); }
  void BrushColor(TColor V);
  void BrushStyle(TBrushStyle V);
  void MoveTo(Integer X, Integer Y);
  void LineTo(Integer X, Integer Y);
  void Line(Integer X1, Integer X2, Integer Y1, Integer Y2);
  void Rectangle(Integer X1, Integer X2, Integer Y1, Integer Y2);
  void FillRect(Integer X1, Integer X2, Integer Y1, Integer Y2);
  void RectLine(Integer X1, Integer X2, Integer Y1, Integer Y2);
  void FrameRect(Integer X1, Integer X2, Integer Y1, Integer Y2);
  void Circle(Integer X, Integer Y, Integer D);
  void Ellipse(Integer X, Integer Y, Integer DX, Integer DY);

  // --- anchored text ---
  void TextOut(Integer X1, Integer Y1, const String& Text);
  void TextOutLT(Integer X1, Integer Y1, const String& Text);
  void TextOutCT(Integer X1, Integer Y1, const String& Text);
  void TextOutRT(Integer X1, Integer Y1, const String& Text);
  void TextOutLC(Integer X1, Integer Y1, const String& Text);
  void TextOutCC(Integer X1, Integer Y1, const String& Text);
  void TextOutRC(Integer X1, Integer Y1, const String& Text);
  void TextOutLB(Integer X1, Integer Y1, const String& Text);
  void TextOutCB(Integer X1, Integer Y1, const String& Text);
  void TextOutRB(Integer X1, Integer Y1, const String& Text);
  void TextRectLT(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& Text);
  void TextRectCT(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& Text);
  void TextRectRT(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& Text);
  void TextRectLC(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& Text);
  void TextRectCC(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& Text);
  void TextRectRC(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& Text);
  void TextRectLB(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& Text);
  void TextRectCB(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& Text);
  void TextRectRB(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& Text);

  // --- width conversion ---
  static String ToHankaku(const String& S);
  static String ToZenkaku(const String& S);
  static String AlpToHank(const String& S);

  // --- fitted, justified and vertical text (vxPrevFit.cpp) ---
  void TextRectJust(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& Text);
  void TextRectJustTate(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& Text);
  void TextRectFit(Integer X1, Integer X2, Integer Y1, Integer Y2, Integer Cnt, const String& Text);
  void TextSpecial(Integer X, Integer Y, Integer R, Integer V, const String& Text);
  void TextRectLCEx(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& Text);
  void TextRectCCEx(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& Text);

  // --- running text with line-breaking rules (vxPrevLines.cpp) ---
  // Prints the paragraphs of SL from Yt down to Yb and removes what it printed; returns the
  // y where a following line would start.
  Integer StringListOut(TStringList& SL, TFormatOptions Options, Integer Xl, Integer Xr,
                        Integer Yt, Integer Yb, Integer RowH, Integer KinsokuCnt);
  Integer TextOutFile(Integer Yt, Integer Xl, Integer Xr, Integer RowH, const String& FileName);

  // --- postal code boxes (vxPrevZip.cpp) ---
  void ZipOut(const String& Zip, Integer OffsetX, Integer OffsetY, bool PrtOut, Integer DispOffsetY);
  void ZipOutEx(const String& Zip, Integer OffsetX, Integer OffsetY, bool PrtOut, Integer DispOffsetY);

  // --- pictures (vxPrevPict.cpp) ---
  void DrawPict(Integer X1, Integer Y1, const String& FileName);
  void StretchDrawPict(Integer X1, Integer X2, Integer Y1, Integer Y2, bool IsFit,
                       const String& FileName);
  void StretchDrawBitmap(const TRect& ARect, const TBitmap* Pict);
  void StretchDrawMetaFile(const TRect& ARect, const TMetafile* Pict);

  // --- barcodes (vxPrevBarcode.cpp) ---
  // The symbol of Data as Kind, fitted into the rectangle: a linear symbol takes its width,
  // with the human-readable text (in the current font's name and colour) at the bottom; a QR
  // code or customer barcode keeps its proportions, centred. Bars are vector rectangles.
  // Data that the kind cannot encode raises vx::EBarcodeError naming the kind and the data.
  void BarcodeOut(Integer X1, Integer X2, Integer Y1, Integer Y2, vx::TBarcodeKind Kind,
                  const String& Data, const vx::TBarcodeOptions& Options = {});
  // The Japan Post customer barcode of a postal code and the address after the town name
  // (vx::CustomerBarcodeData), its top-left corner at (X, Y), at Japan Post's size for Points
  // (8 to 11.5; at 10 points 79.8 mm wide and 3.6 mm high).
  void CustomerBarcodeOut(Integer X, Integer Y, const String& PostalCode, const String& Address,
                          double Points = 10);

 protected:
  // Line-breaking rules: an opening bracket may not end a line, a closing bracket or
  // punctuation mark may not begin one. Each moves at most Cnt characters (0: rule off).
  static void PushLineEndChars(const String& S, Integer& Count, Integer Cnt, String& Moved);
  static void PullLineStartChars(const String& S, Integer& Count, Integer Cnt, String& Pulled);

 public:
  // --- end of the fitted text, running text, postal code and picture operations ---

  // --- events ---
  TNotifyEvent OnFormShow;
  TCloseEvent OnFormClose;
  TNotifyEvent OnClose;
  TCloseQueryEvent OnFormCloseQuery;
  TNotifyEvent OnFormDestroy;
  TvxPrevPageEvent OnResize;
  TvxPrevPageEvent OnPrint;
  TNotifyEvent OnPrinterSetupDialog;
  TvxPrintButtonEvent OnPrintButtonClick;
  TvxPrevPageEvent OnBeforeView;
  TvxPrevPageEvent OnAfterView;
  TvxPrevPageEvent OnNoPrintDraw;
  THeaderDrawEvent OnHeader;
  THeaderDrawEvent OnFooter;
  TStartDrawEvent OnReportStart;
  THeaderDrawEvent OnReportEnd;

  void Loaded() override;
  void DefineProperties(TFiler& Filer) override;
  void DeclareProperties(TPropertyList& props) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Publishes the engine properties that a report component exposes in stored forms
  // (margins, title, window settings, the printer-settings reference, ...).
  static void DeclareReportProperties(TPropertyList& props);
  // True while a visible preview window shows this engine's pages (without one, Print draws
  // the report afresh).
  virtual bool WindowVisible() const;

  void ReadDesignPaperValue(TReader& Reader);
  void WriteDesignPaperValue(TWriter& Writer);
  void ReadPrinterData(std::span<const uint8_t> Data);
  void WritePrinterData(TBytes& Data);
  // One step of DrawText in a toolkit rectangle (X1, X2, Y1, Y2).
  void TextRect(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& Text,
                unsigned Flags);
  // The shift of a point anchor: 0 (left/top), 1 (centre), 2 (right/bottom).
  void TextOutAnchored(Integer X1, Integer Y1, const String& Text, int H, int V);
  static Integer HalfUp(Integer Extent);
  void StoreCurrentPage();
  bool PrepareForm();
  // Marks what is composed as going to the printer (no paper background), as a print job does
  // from its start to its end.
  void SetPrinting(bool Value) { FPrinting = Value; }
  // True unless a preview is being drawn or shown: the re-entry guard of ShowPreview and
  // ShowPreviewModeless.
  bool DisplayGuard() const { return fgDisplay; }

 private:
  // The engine's state: a descendant reads it through the properties above.
  bool FNoPrinter = true;
  bool FUseOriginPaperSize = false;
  TvxSetPrinter* FTempSetPrinter = nullptr;  // owned as a component
  String FPrinterName, FPaperName, FBinName;
  Integer FOrientation = 0, FPaperNumber = 0;
  TvxSetPrinter* FvxSetPrinter = nullptr;
  String FSavePrinterNameStr;
  Integer PaperLO = 0, PaperTO = 0, PaperRO = 0, PaperBO = 0;
  TvxPrevBtnOptions FBtnOptions = vx::kDefaultBtnOptions;
  bool fgDisplay = true;
  TCursor FCursor = crHourGlass;
  String FTitle = u"印刷プレビュー[Lumirex]";
  String FFormName;
  Integer FFormLeft = 20, FFormTop = 20, FFormWidth = 0, FFormHeight = 0;
  TvxPrevFormWindowState FFormWindowState = fwNormal;
  std::unique_ptr<TBitmap> FFormIcon;
  TBorderIcons FFormBorderIcons = (1u << biSystemMenu) | (1u << biMinimize) | (1u << biMaximize);
  TFormBorderStyle FFormBorderStyle = bsSizeable;
  TPosition FFormPosition = poDefault;
  bool FFormCanMove = true, FFormCanResize = true, FFormStatusBar = true;
  String FStatusBarText;
  bool FFormIconBar = true;
  TColor FFormColor = clBtnFace;
  TColor FPaperColor = clWhite;
  TvxPrevZoomType FZoomtype = ztWholePage;
  Integer FvxPaperWidth = 0, FvxPaperHeight = 0, FvxPageWidth = 0, FvxPageHeight = 0;
  Integer FXResolution = 0, FYResolution = 0;
  Integer FPaperWidth = 0, FPageWidth = 0, FPageHeight = 0, FPaperHeight = 0;
  Integer FTopOffset = 0, FBottomOffset = 0, FLeftOffset = 0, FRightOffset = 0;
  double FPaperRatio = 0;
  bool FImageDrag = true, FImageVisible = true, FImageShade = true;
  bool FPrinting = false;
  Integer FLeftMargin = 0, FTopMargin = 0, FRightMargin = 0, FBottomMargin = 0;
  Integer FHeaderMargin = 0, FFooterMargin = 0;
  Integer FDesignedPaperWidth = 0, FDesignedPaperHeight = 0;

 private:
  // The run, the page store and the view: reached through the engine's steps (BeginReport,
  // NewPage, EndReport, Canvas, PageCount, ...), never by a derived report directly.
  std::unique_ptr<TMetafile> FMetaImage;
  std::vector<std::unique_ptr<TMetafile>> MetaImageList;
  // What the store holds in memory and the file of the pages beyond the budget
  // (vxPrevPages.cpp). The spilled pages hold the file too, so it lives while they do.
  struct TPageSpill;
  std::shared_ptr<TPageSpill> FPageSpill;
  Integer FPageBudgetMB = -1;  // -1: not set
  // Spills the oldest pages held in memory until the store is within its budget again.
  void KeepPagesWithinBudget(size_t Stored);
  // Ends a run whose pages could not be stored: no pages, as before any run.
  void DropFailedRun();
  // The recorded pages' text as FindText searches it; built at the first search of a run.
  struct TTextIndex;
  std::shared_ptr<TTextIndex> FTextIndex;
  // A read of the pages' text under way (StartPageTextRead), and what a search takes on:
  // ReadPageText that also runs Search over each page it reads itself; the matches of every
  // page, in order, go to Found.
  struct TFindSearch;
  struct TTextRead;
  std::shared_ptr<TTextRead> FTextRead;
  void ReadPageText(const TFindSearch* Search, std::vector<TvxPrevFoundText>* Found);
  // Stops a read under way and forgets what it read (before the pages change).
  void StopPageTextRead();
  uint64_t FPagesSerial = 0;
  std::unique_ptr<TCanvas> FCanvas;
  Integer MetaW = 0, MetaH = 0;
  // Raises the window's progress hook and OnProgress; a Cancel they set is remembered for the
  // work to act on at its next page boundary.
  void ReportProgress(TvxPrevWork Work, Integer Page, Integer Done, Integer Total,
                      bool Finished = false);
  // Ends a cancelled run: no pages, as before any run.
  void DropCancelledRun();
  // What ending a run early has to undo, however it ended: pages, counts, page range, the
  // working state and the cursor.
  void ForgetRun();
  // DrawReport for the engine's own callers: false when the run was cancelled.
  bool RunReport();
  // The opening both previews share: false when none is to be shown (one is being drawn or
  // shown already, or the printer is the PDF driver, which gets the recorded pages at once);
  // otherwise the re-entry guard is down and the caller raises it again when it ends.
  bool OpenPreview();
  std::vector<TMetafile> ComposeForExport(const TvxPrevPageSet& Pages);
  bool FCancelRequested = false, FCancelled = false, FWorking = false;
  bool FInDisplay = false;  // Display's own re-entry guard (usable during a modal preview)
  TCursor SaveCursor = crDefault;
  TKeyboardState KeyBoardState{};
  Byte DefaultKeyState = 0;
  TvxPrevViewState FView;
  void* FFormParent = nullptr;
  TvxPrevDrawType FDrawType = dtNone;
  Integer FPrintFromPage = 0, FPrintToPage = 0;
  Integer FViewWidth = 0, FViewHeight = 0;
  Integer FPageCount = 1, FPageNumber = 1;
};
