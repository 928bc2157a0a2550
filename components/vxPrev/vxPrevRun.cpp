// The report run (begin, new page, end), the page store, page composition and printing.
#include <algorithm>

#include "platform/core/ScopeExit.h"
#include "platform/print/Printer.h"
#include "platform/ui/Dialogs.h"
#include "vxPrev/vxPrev.h"

using namespace vx;

namespace {

// The reference device of a page picture: the printer when one is installed, else the screen.
int ReferenceDpi(bool noPrinter, int printerDpi) {
  return (!noPrinter && printerDpi > 0) ? printerDpi : 96;
}

}  // namespace

void TCustomvxPrev::OpenPageCanvas(bool NewPicture) {
  if (NewPicture || !FMetaImage) {
    FCanvas.reset();
    FMetaImage = std::make_unique<TMetafile>();
    if (FViewWidth == 0) FViewWidth = FPaperWidth;
    if (FViewHeight == 0) FViewHeight = FPaperHeight;
  }
  FMetaImage->SetMMWidth(FViewWidth * 10);
  FMetaImage->SetMMHeight(FViewHeight * 10);
  const int dpiX = ReferenceDpi(FNoPrinter, FXResolution);
  const int dpiY = ReferenceDpi(FNoPrinter, FYResolution);
  FCanvas.reset();
  FCanvas = std::make_unique<TMetafileCanvas>(*FMetaImage, dpiX, dpiY);
  // Opening the recording fixes the picture's reference device, hence its size in pixels.
  MetaW = FMetaImage->Width();
  MetaH = FMetaImage->Height();
  FCanvas->Font().SetPixelsPerInch(FXResolution);
  FCanvas->Font().SetHeight(-Roundoff(10.5 * 254 / 72));
  SetFontAverageWidth(*FCanvas);
  Application::ProcessMessages();
}

void TCustomvxPrev::SetFontAverageWidth(TCanvas& Canvas) {
  TFont& font = Canvas.Font();
  if (font.Width() != 0) return;
  TTextMetric tm = Canvas.GetTextMetrics();
  if (tm.tmHeight == 0) return;
  const int width = tm.tmAveCharWidth * (-font.Height()) / tm.tmHeight;
  font.SetWidth(width);
}

void TCustomvxPrev::BeginReport() {
  Screen::SetCursor(FCursor);
  if (!FNoPrinter) {
    if (FUseOriginPaperSize) {
      FvxSetPrinter->SetPaperNumber(static_cast<Word>(FPaperNumber));
      FvxSetPrinter->SetOrientation(FOrientation == 0 ? poPortrait : poLandscape);
    } else if (FvxSetPrinter->Name() != u"Default") {
      FvxSetPrinter->CallSetting();
    }
    FSavePrinterNameStr = PrinterSettingsToText();
  }
  if (!FSavePrinterNameStr.empty()) PrinterSettingsFromText(FSavePrinterNameStr);
  UpdatePaperMetrics();
  FBtnOptions &= static_cast<TvxPrevBtnOptions>(~BtnBit(boPrinterSetBtn));
  FCancelRequested = false;
  FCancelled = false;
  ClearPages();
  FDrawType = dtCont;
  FPageNumber = 1;
  FPageCount = 1;
  FPrintFromPage = 1;
  OpenPageCanvas(true);
  SetCanvasMapping(*FCanvas, false);
  FWorking = true;
  ReportProgress(pwRecording, 0, 0, 0);
}

namespace {
// The drawing state that travels from one page to the next.
struct TCarriedState {
  TFont Font;
  TPen Pen;
  TBrush Brush;
  int CopyMode = 0;
  int TextFlags = 0;
  explicit TCarriedState(TCanvas& c)
      : CopyMode(c.CopyMode()), TextFlags(c.TextFlags()) {
    Font.Assign(c.Font());
    Font.SetHeight(c.Font().Height());
    Pen.Assign(c.Pen());
    Brush.Assign(c.Brush());
  }
  void ApplyTo(TCanvas& c) const {
    c.Font().Assign(Font);
    c.Font().SetHeight(Font.Height());
    c.Pen().Assign(Pen);
    c.Brush().Assign(Brush);
    c.SetCopyMode(CopyMode);
    c.SetTextFlags(TextFlags);
  }
};
}  // namespace

void TCustomvxPrev::NewPage() {
  if (!FCanvas) return;
  TCarriedState kept(*FCanvas);
  FCanvas.reset();  // ends the recording: the working picture holds the page
  StoreCurrentPage();
  ReportProgress(pwRecording, FPageNumber, FPageNumber, 0);
  // The run ends here; the report's own clean-up calls EndReport, which drops the pages.
  if (FCancelRequested) throw EAbort("The report run was cancelled");
  ++FPageNumber;
  OpenPageCanvas(false);
  kept.ApplyTo(*FCanvas);
  SetCanvasMapping(*FCanvas, false);
}

void TCustomvxPrev::EndReport() {
  try {
    FCanvas.reset();
    StoreCurrentPage();
  } catch (...) {
    CleanUpAfterError([this] { Screen::SetCursor(SaveCursor); });
    throw;
  }
  FPageCount = FPageNumber;
  FPageNumber = 1;
  FPrintToPage = FPageCount;
  Screen::SetCursor(SaveCursor);
  if (FCancelRequested) {
    const Integer done = FPageCount;
    DropCancelledRun();
    ReportProgress(pwRecording, done, done, 0, true);
    throw EAbort("The report run was cancelled");
  }
  FWorking = false;
  ReportProgress(pwRecording, FPageCount, FPageCount, FPageCount, true);
  FCancelRequested = false;  // asked too late: the run is complete
}

void TCustomvxPrev::ForgetRun() {
  FCanvas.reset();
  ClearPages();
  FDrawType = dtNone;
  FPageCount = 0;
  FPageNumber = 0;
  FPrintFromPage = FPrintToPage = 0;
  FCancelRequested = false;
  FWorking = false;
  Screen::SetCursor(SaveCursor);
}

void TCustomvxPrev::DropCancelledRun() {
  ForgetRun();
  FCancelled = true;
}

bool TCustomvxPrev::RunReport() {
  try {
    DrawReport();
    return true;
  } catch (const EAbort&) {
    // A report that does not end its run on failure has not reached EndReport.
    if (!FCancelled) DropCancelledRun();
    return false;
  }
}

void TCustomvxPrev::ReportProgress(TvxPrevWork Work, Integer Page, Integer Done, Integer Total,
                                   bool Finished) {
  const TvxPrevProgress progress{Work, Page, Done, Total, Finished};
  bool cancel = false;
  if (FView.Progress) FView.Progress(this, progress, cancel);
  if (OnProgress) OnProgress(this, progress, cancel);
  if (cancel && !Finished) FCancelRequested = true;
}

// The store's length becomes FPageNumber and the working picture's copy goes to its slot.
void TCustomvxPrev::StoreCurrentPage() {
  if (!FMetaImage || FPageNumber < 1) return;
  StopPageTextRead();
  const size_t slot = static_cast<size_t>(FPageNumber - 1);
  MetaImageList.resize(slot + 1);
  MetaImageList[slot] = CopyMetafile(*FMetaImage);
  try {
    KeepPagesWithinBudget(slot);
  } catch (...) {
    DropFailedRun();
    throw;
  }
}

void TCustomvxPrev::ClearPages() {
  StopPageTextRead();
  if (FDrawType == dtCont) MetaImageList.clear();
  FPageSpill.reset();
  FTextIndex.reset();
  ++FPagesSerial;
  FCanvas.reset();
  FMetaImage.reset();
}

std::unique_ptr<TMetafile> TCustomvxPrev::CopyMetafile(const TMetafile& Source) {
  return std::make_unique<TMetafile>(Source);  // shares the recorded content
}

bool TCustomvxPrev::DrawReport() { return true; }

TMetafile* TCustomvxPrev::GetMetaImage(Integer Page) {
  if (FDrawType != dtCont || MetaImageList.empty()) return nullptr;
  Integer p = Page;
  if (Page <= 0) p = 1;
  else if (Page >= FPageCount) p = FPageCount;
  p = std::min<Integer>(p, static_cast<Integer>(MetaImageList.size()));
  const std::unique_ptr<TMetafile>& stored = MetaImageList[static_cast<size_t>(p - 1)];
  if (!stored) return nullptr;  // a slot whose copy failed
  // The stored page is held by value while the working picture is re-recorded.
  const TMetafile page = *stored;
  OpenPageCanvas(false);
  {
    TScopeExit release([this]() noexcept { FCanvas.reset(); });
    SetCanvasMapping(*FCanvas, !FPrinting);
    FCanvas->StretchDraw(Rect(0, 0, FViewWidth, FViewHeight), page);
    if (OnBeforeView) OnBeforeView(this, p);
  }
  return FMetaImage.get();
}

bool TCustomvxPrev::ComposeAhead(Integer Page, TMetafile& Out) {
  if (FDrawType != dtCont || MetaImageList.empty() || OnBeforeView || OnNoPrintDraw ||
      FPrinting || FCanvas || FViewWidth == 0 || FViewHeight == 0)
    return false;
  if (Page < 1 || Page > FPageCount || Page > static_cast<Integer>(MetaImageList.size()))
    return false;
  const std::unique_ptr<TMetafile>& stored = MetaImageList[static_cast<size_t>(Page - 1)];
  if (!stored) return false;
  const TMetafile page = *stored;
  // GetMetaImage's recording into a picture of its own; the one on show and the sizes its
  // recording fixed are put back whatever happens.
  std::unique_ptr<TMetafile> shown = std::move(FMetaImage);
  const Integer metaW = MetaW, metaH = MetaH;
  TScopeExit restore([&]() noexcept {
    FCanvas.reset();
    FMetaImage = std::move(shown);
    MetaW = metaW;
    MetaH = metaH;
  });
  FMetaImage = std::make_unique<TMetafile>();
  FMetaImage->SetMMWidth(FViewWidth * 10);
  FMetaImage->SetMMHeight(FViewHeight * 10);
  FCanvas = std::make_unique<TMetafileCanvas>(*FMetaImage, ReferenceDpi(FNoPrinter, FXResolution),
                                              ReferenceDpi(FNoPrinter, FYResolution));
  MetaW = FMetaImage->Width();
  MetaH = FMetaImage->Height();
  FCanvas->Font().SetPixelsPerInch(FXResolution);
  FCanvas->Font().SetHeight(-Roundoff(10.5 * 254 / 72));
  SetFontAverageWidth(*FCanvas);
  SetCanvasMapping(*FCanvas, true);
  FCanvas->StretchDraw(Rect(0, 0, FViewWidth, FViewHeight), page);
  FCanvas.reset();  // ends the recording
  Out = *FMetaImage;
  return true;
}

void TCustomvxPrev::DrawPaper(TCanvas& Canvas, Integer W, Integer H) {
  if (FPrinting) return;
  Canvas.Brush().SetColor(FPaperColor);
  Canvas.FillRect(Rect(0, 0, W, H));
  if (OnNoPrintDraw) OnNoPrintDraw(this, FPageNumber);
  if (!FNoPrinter && FvxSetPrinter) FBinName = FvxSetPrinter->BinName();
  if (ToZenkaku(FBinName).find(u"トラクタ") == String::npos) return;
  // Tractor-feed holes (4 mm, 4 mm from each edge, 12.7 mm pitch) and perforations.
  Canvas.Pen().SetWidth(0);
  Canvas.Pen().SetColor(clSilver);
  for (Integer y = 40;; y += 127) {
    Canvas.Brush().SetColor(clBtnFace);
    Canvas.Ellipse(40, y, 80, y + 40);
    Canvas.Ellipse(W - 80, y, W - 40, y + 40);
    if (y >= H) break;
  }
  Canvas.Pen().SetStyle(psDot);
  Canvas.MoveTo(127, 0);
  Canvas.LineTo(127, H);
  Canvas.MoveTo(W - 127, 0);
  Canvas.LineTo(W - 127, H);
  Canvas.Brush().SetColor(FPaperColor);
}

void TCustomvxPrev::Print() {
  if (!WindowVisible() && !RunReport()) return;
  if (FDrawType == dtNone) {
    DialogHandler().MessageBox({u"Canvasへの描画コードが見つかりません．　　",
                                u"印刷プレビュー制御コンポーネント", TMsgIcon::Warning,
                                TMsgButtons::OK});
    return;
  }
  if (FNoPrinter) {
    DialogHandler().MessageBox({u"プリンタがインストールされていないので印刷できません．　　",
                                u" 印刷", TMsgIcon::Information, TMsgButtons::OK});
    return;
  }
  UpdatePaperMetrics();
  Integer a = std::min(FPrintFromPage, FPrintToPage);
  Integer b = std::max(FPrintFromPage, FPrintToPage);
  a = std::min(a, FPageCount);
  b = std::min(b, FPageCount);
  if (a <= 0) a = 1;
  if (b <= 0) b = FPageCount;

  // The Ctrl key pressed for the PDF driver is released however the job ends, including when
  // it cannot start.
  const bool acrobat = AcrobatOut();
  if (acrobat) {
    GetKeyboardState(KeyBoardState);
    DefaultKeyState = KeyBoardState[VK_CONTROL];
    KeyBoardState[VK_CONTROL] = 0x81;
    SetKeyboardState(KeyBoardState);
  }
  TScopeExit releaseCtrl([&]() noexcept {
    if (!acrobat) return;
    GetKeyboardState(KeyBoardState);
    KeyBoardState[VK_CONTROL] = DefaultKeyState;
    SetKeyboardState(KeyBoardState);
  });
  TPrinter& printer = Printer();
  printer.SetTitle(!FTitle.empty() ? FTitle : Application::Title() + u"印刷");
  printer.BeginDoc();
  FPrinting = true;
  TScopeExit printingEnds([this]() noexcept { FPrinting = false; });
  // Steps that can fail are not guard actions: on the normal path their failure reaches the
  // caller; after a failure they run only as far as they can, and the first error is the one
  // the caller sees.
  auto restoreMapping = [&] { printer.Canvas().SetMapMode(MM_TEXT); };
  auto restoreCursor = [&] { Screen::SetCursor(SaveCursor); };
  Screen::SetCursor(FCursor);
  const Integer total = b - a + 1;
  FCancelRequested = false;
  FCancelled = false;
  FWorking = true;
  TScopeExit workEnds([this]() noexcept { FWorking = false; });
  Integer done = 0;
  bool cancelled = false;
  auto stopIfCancelled = [&] {
    if (!FCancelRequested) return;
    cancelled = true;
    throw EAbort("The print was cancelled");
  };
  try {
    ReportProgress(pwPrinting, 0, 0, total);
    for (Integer n = a; n <= b; ++n) {
      stopIfCancelled();
      SetCanvasMapping(printer.Canvas(), false);
      TMetafile* image = GetMetaImage(n);
      if (image) printer.Canvas().StretchDraw(Rect(0, 0, FViewWidth, FViewHeight), *image);
      Application::ProcessMessages();
      if (OnPrint) OnPrint(this, n);
      ++done;
      if (n < b) {
        ReportProgress(pwPrinting, n, done, total);
        stopIfCancelled();
        printer.NewPage();
      }
    }
    // Cancelled while the last page was drawn: the job is still not handed over.
    stopIfCancelled();
  } catch (...) {
    // A failed or cancelled page leaves the job unfinished: it is dropped, not handed to
    // the printer.
    printer.Abort();
    CleanUpAfterError(restoreMapping);
    CleanUpAfterError(restoreCursor);
    FWorking = false;
    FCancelRequested = false;
    FCancelled = cancelled;
    CleanUpAfterError([&] { ReportProgress(pwPrinting, a + done - 1, done, total, true); });
    if (cancelled) {
      FPrinting = false;
      return;
    }
    throw;
  }
  try {
    restoreMapping();
    printer.EndDoc();  // a queue that refuses the job raises here; the job has ended anyway
    Application::ProcessMessages();
  } catch (...) {
    CleanUpAfterError(restoreMapping);
    CleanUpAfterError(restoreCursor);
    throw;
  }
  FPrinting = false;
  restoreCursor();
  FWorking = false;
  ReportProgress(pwPrinting, b, total, total, true);
}
