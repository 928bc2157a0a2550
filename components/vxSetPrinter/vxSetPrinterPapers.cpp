// The printer, paper and source lists, and user papers registered as forms of the print
// system's forms database (shared by every printer and program, outliving this one).
#include <cmath>

#include "platform/print/DevMode.h"
#include "platform/print/GlobalMemory.h"
#include "platform/print/PrintSystem.h"
#include "platform/print/Printer.h"
#include "vxSetPrinter.h"

using namespace vx;

namespace {

TFormInfo UserForm(const String& Name, Integer W, Integer H) {
  TFormInfo f;
  f.Flags = 0;
  f.Name = Name;
  f.Width = W * 100;
  f.Height = H * 100;
  f.ImageableArea = Rect(0, 0, W * 100, H * 100);
  return f;
}

}  // namespace

// Lists -------------------------------------------------------------------------------------

TStringList* TvxSetPrinter::PrinterList() {
  FPrinterList->Clear();
  std::vector<TPrinterEntry> entries;
  if (PrintSystem().EnumPrinters(entries)) {
    // Reading the list is how a component created without printers finds them later.
    FPrintersCount = static_cast<Integer>(entries.size());
    for (const TPrinterEntry& e : entries)
      if (!(e.Attributes & PRINTER_ATTRIBUTE_HIDDEN)) FPrinterList->Add(e.Name);
    FPrinterList->Sort();
  }
  return FPrinterList.get();
}

TStringList* TvxSetPrinter::PaperList() {
  FPaperList->Clear();
  if (FPrintersCount <= 0) return FPaperList.get();
  EditLockedDevMode([&](uint8_t*, size_t) {
    std::vector<String> names;
    if (PrintSystem().DeviceCapabilities(ADevice, APort, DC_PAPERNAMES, &names) > 0)
      for (const String& n : names) FPaperList->Add(n);
  });
  return FPaperList.get();
}

TStringList* TvxSetPrinter::BinList() {
  FBinList->Clear();
  if (FPrintersCount <= 0) return FBinList.get();
  EditLockedDevMode([&](uint8_t*, size_t) {
    const int count = PrintSystem().DeviceCapabilities(ADevice, APort, DC_BINS);
    std::vector<String> names;
    if (count > 0 && PrintSystem().DeviceCapabilities(ADevice, APort, DC_BINNAMES, &names) > 0)
      for (size_t i = 0; i < names.size() && i < static_cast<size_t>(count); ++i)
        FBinList->Add(names[i]);
  });
  return FBinList.get();
}

// User papers -------------------------------------------------------------------------------

bool TvxSetPrinter::SetUserPaper(const String& UserPaperName, Integer CustomW, Integer CustomH) {
  if (FPrintersCount == 0) return false;
  // Our print system always has a forms database (the check for one is always true here).
  RegisterUserForm(UserPaperName, CustomW, CustomH);
  // The size decides, not the registration: a printer that already uses this size serves the
  // caller even when the form could not be added.
  const bool result = PaperSizeMatches(CustomW, CustomH);
  if (!result) FCustomPaperName.clear();
  else if (FCustomPaperName.empty()) FCustomPaperName = UserPaperName;
  return result;
}

bool TvxSetPrinter::RegisterUserForm(const String& Name, Integer W, Integer H) {
  FetchPrinter();
  Integer number = -1;
  const bool exists = FindPaperNumber(Name, number);
  const TFormInfo form = UserForm(Name, W, H);
  // A refused registration (no right to change forms, a name the printer has) is silent:
  // the size check of the caller has the last word.
  if (exists) PrintSystem().SetForm(ADevice, Name, form);
  else if (!PrintSystem().AddForm(ADevice, form)) PrintSystem().SetForm(ADevice, Name, form);

  bool found = false;
  bool failed = false;
  uint8_t* dm = LockDevMode();
  if (dm) {
    const size_t size = GlobalSize(hPrtHandle);
    TDevModeEdit edit(dm, size);
    edit.SetFormName(Name);  // the field keeps 31 code units; the forms database has the rest
    found = FindPaperNumber(Name, number);
    edit.SetPaperSize(static_cast<int16_t>(found ? number : DMPAPER_USER));
    edit.SetPaperLength(static_cast<int16_t>(H));
    edit.SetPaperWidth(static_cast<int16_t>(W));
    FCustomPaperName = Name;
    try {
      ApplyDevMode(dm, size);
    } catch (const std::exception&) {
      failed = true;
    }
  }
  UnlockDevMode();
  Printer().SetPrinter(ADevice, ADriver, APort, hPrtHandle);
  const bool outcome = found && !failed;
  if (!outcome) DeleteUserPaper(Name);
  return outcome;
}

bool TvxSetPrinter::PaperSizeMatches(Integer W, Integer H) const {
  const Integer xres = XResolution(), yres = YResolution();
  if (xres <= 0 || yres <= 0) return false;
  long double pw = std::ceil(static_cast<long double>(PaperWidth()) * 254 / xres);
  long double ph = std::ceil(static_cast<long double>(PaperHeight()) * 254 / yres);
  // The printer reports the sheet as it lies; the request names the portrait form.
  if (Orientation() == poLandscape) std::swap(pw, ph);
  return W - 2 <= pw && pw <= W + 2 && H - 2 <= ph && ph <= H + 2;
}

bool TvxSetPrinter::DeleteUserPaper(const String& UserPaperName) {
  if (FPrintersCount == 0) return false;
  FetchPrinter();
  Integer number = -1;
  const bool result = FindPaperNumber(UserPaperName, number) &&
                      PrintSystem().DeleteForm(ADevice, UserPaperName);
  if (result) FCustomPaperName.clear();
  return result;
}
