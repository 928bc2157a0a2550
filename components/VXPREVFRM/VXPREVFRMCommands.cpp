// The window's commands that reach beyond the screen: printing through the print dialog,
// printer setup, copying the page or the window to the clipboard, and the hard copy.
#include <cmath>

#include "VXPREVFRM/VXPREVFRM.h"
#include "platform/core/ScopeExit.h"
#include "platform/graphics/Picture.h"
#include "platform/print/BuiltinPdfPrinter.h"
#include "platform/print/Printer.h"
#include "platform/ui/Dialogs.h"

using namespace vx;

TWinRect vx::HardCopyPlacement(int PageWidth, int BitmapWidth, int BitmapHeight) {
  const int m = PageWidth / 10;
  const int top = m / 2;
  const int w = PageWidth - 2 * m;
  const double ratio = BitmapWidth > 0 ? static_cast<double>(BitmapHeight) / BitmapWidth : 0.0;
  const int h = static_cast<int>(std::nearbyint(w * ratio));  // halves to even
  return {m, top, w, h};
}

// Print ---------------------------------------------------------------------------------

void TvxPrevForm::PrintBtnClick(TObject* Sender) {
  if (!FPrev) return;
  TCustomvxPrev& E = *FPrev;
  bool CanPrint = !E.NoPrinter();
  if (E.OnPrintButtonClick) {
    E.OnPrintButtonClick(this, CanPrint);
    if (!CanPrint) return;
  }
  if (E.NoPrinter()) {
    DialogHandler().MessageBox({u"プリンタがインストールされていないので印刷できません．　　",
                                u"　印刷", TMsgIcon::Information, TMsgButtons::OK});
    return;
  }
  const Integer keptPage = E.PageNumber();
  TPrintDialog& d = FPrintDialog;
  d.Options = poPageNums;
  d.MinPage = 1;
  d.MaxPage = E.PageCount();
  d.FromPage = keptPage;
  // Only the boxes are filled: the range stays as the dialog has it (all pages at first), so
  // accepting the dialog as offered prints the whole report.
  d.ToPage = keptPage;
  // A cancelled dialog leaves everything as it was, the print range included.
  if (!d.Execute()) return;
  E.SetPrintFromPage(0);
  E.SetPrintToPage(0);

  SetButtonEnabled(PrintBtn, false);
  FWindow->Repaint();
  // Whatever happens to the print, the dialog's printer and copies were for this print only,
  // and the window shows the page it showed before.
  auto restore = [this, keptPage] {
    ReadPrinterBack();
    if (!FPrev) return;
    FPrev->SetPageNumber(keptPage);
    DrawMetaImage();
    Screen::SetCursor(crDefault);
    FWindow->Repaint();
  };
  try {
    if (E.vxSetPrinter()) E.vxSetPrinter()->GetPrinterInfo(false);
    switch (d.PrintRange) {
      case prAllPages:
        E.SetPrintFromPage(d.MinPage);
        E.SetPrintToPage(d.MaxPage);
        break;
      case prPageNums:
        E.SetPrintFromPage(d.FromPage);
        E.SetPrintToPage(d.ToPage);
        break;
      case prSelection:
        break;  // both stay 0: all pages
    }
    FWindow->SetNotice(String());
    const uint64_t filesBefore = LastPdfPrinterOutput().Count;
    try {
      E.Print();
    } catch (...) {
      // A failed print does not leave the window.
    }
    ShowPrintedFile(filesBefore);
  } catch (...) {
    CleanUpAfterError(restore);
    throw;
  }
  restore();
}

// A print to the built-in PDF printer makes a file: the status bar says where it went.
void TvxPrevForm::ShowPrintedFile(uint64_t FilesBefore) {
  const TPdfPrinterOutput out = LastPdfPrinterOutput();
  if (out.Count != FilesBefore && !out.File.empty()) ShowSaved({FromUtf8(out.File)});
}

void TvxPrevForm::ReadPrinterBack() {
  if (FPrev) FPrev->RestorePrinterSettings();
}

// Printer setup -------------------------------------------------------------------------

void TvxPrevForm::PrinterSetBtnClick(TObject* Sender) {
  if (!FPrev) return;
  TCustomvxPrev& E = *FPrev;
  if (E.NoPrinter() || !E.vxSetPrinter()) {
    DialogHandler().MessageBox({u"プリンタがインストールされていないので設定できません．　　",
                                u"　プリンタと用紙の設定", TMsgIcon::Information,
                                TMsgButtons::OK});
    return;
  }
  if (Sender && !E.vxSetPrinter()->ShowSetupDialog()) return;
  try {
    SetButtonEnabled(PrinterSetBtn, false);
    E.vxSetPrinter()->GetPrinterInfo(false);
    // Later prints and hard copies keep the new settings.
    E.KeepPrinterSettings();
    E.UpdatePaperMetrics();
    E.SetViewWidth(E.PaperWidth());
    E.SetViewHeight(E.PaperHeight());
    if (E.OnPrinterSetupDialog) E.OnPrinterSetupDialog(this);
    DrawMetaImage();
  } catch (...) {
    CleanUpAfterError([this] { PageWholeZoom(); });
    throw;
  }
  PageWholeZoom();
}

// Copies --------------------------------------------------------------------------------

void TvxPrevForm::ActionPageCopyExecute(TObject*) {
  if (!FPrev) return;
  TMetafile* page = FPrev->GetMetaImage(FPrev->PageNumber());
  if (!page) return;  // nothing drawn yet
  Clipboard::Clear();
  Clipboard::SetPicture(*page);
  Application::ProcessMessages();
}

void TvxPrevForm::ActionDispCopyExecute(TObject*) {
  // Where no system key stroke captures the active window, the window hands in its image.
  std::unique_ptr<TBitmap> image = FWindow->Grab();
  if (image && !image->Empty()) Clipboard::SetBitmap(*image);
  Application::ProcessMessages();
}

void TvxPrevForm::ActionHardCopyExecute(TObject* Sender) {
  if (!FPrev) return;
  ActionDispCopyExecute(Sender);
  std::unique_ptr<TBitmap> bitmap = Clipboard::GetBitmap();
  auto finish = [this, &bitmap] {
    bitmap.reset();
    ReadPrinterBack();
    DrawMetaImage();
    Application::ProcessMessages();
  };
  try {
    if (bitmap && !bitmap->Empty() && FPrintDialog.Execute()) PrintHardCopy(*bitmap);
  } catch (...) {
    CleanUpAfterError(finish);
    throw;
  }
  finish();
}

void TvxPrevForm::PrintHardCopy(const TBitmap& Bitmap) {
  if (FPrev->vxSetPrinter()) FPrev->vxSetPrinter()->GetPrinterInfo(false);
  if (FPrev->AcrobatOut()) return;
  TPrinter& printer = Printer();
  const TWinRect at = HardCopyPlacement(printer.PageWidth(), Bitmap.Width(), Bitmap.Height());
  FWindow->SetNotice(String());
  const uint64_t filesBefore = LastPdfPrinterOutput().Count;
  printer.BeginDoc();
  try {
    printer.Canvas().StretchDraw(Rect(at.Left, at.Top, at.Left + at.Width, at.Top + at.Height),
                                 Bitmap);
    Application::ProcessMessages();
  } catch (...) {
    printer.Abort();  // the job ends; a half-drawn sheet is not handed to the printer
    throw;
  }
  printer.EndDoc();
  ShowPrintedFile(filesBefore);
}
