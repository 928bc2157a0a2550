// Printer selection and the exchange of settings between the component's stored image and the
// global printer object: name matching, SelectPrinter, CaptureSettings, ApplyDevMode,
// RestoreSettings, LockDevMode, the PrinterName / PrinterNumber writers, CallSetting,
// GetPrinterInfo and the component's lifecycle.
#include <cstring>

#include "platform/core/Exceptions.h"

#include "platform/print/DevMode.h"
#include "platform/print/GlobalMemory.h"
#include "platform/print/PrintSystem.h"
#include "platform/print/Printer.h"
#include "vxSetPrinter.h"

using namespace vx;

namespace {

// Keeps a global block locked for one scope, so every exit path unlocks it.
class TBlockLock {
 public:
  explicit TBlockLock(HGLOBAL h) : h_(h), p_(GlobalLock(h)) {}
  ~TBlockLock() {
    if (p_) GlobalUnlock(h_);
  }
  TBlockLock(const TBlockLock&) = delete;
  TBlockLock& operator=(const TBlockLock&) = delete;
  uint8_t* Data() const { return p_; }
  size_t Size() const { return p_ ? GlobalSize(h_) : 0; }

 private:
  HGLOBAL h_;
  uint8_t* p_;
};

bool Enumerate(std::vector<TPrinterEntry>& entries) {
  return PrintSystem().EnumPrinters(entries);
}

void EnsureRegistered() {
  static const bool once = [] {
    RegisterClass<TvxSetPrinter>("TvxSetPrinter");
    return true;
  }();
  (void)once;
}

}  // namespace

// Lifecycle ------------------------------------------------------------------------------

TvxSetPrinter::TvxSetPrinter(TComponent* AOwner)
    : TComponent(AOwner),
      FPrinterList(std::make_unique<TStringList>()),
      FPaperList(std::make_unique<TStringList>()),
      FBinList(std::make_unique<TStringList>()) {
  EnsureRegistered();
  FPrintersCount = PrintersCount();
}

TvxSetPrinter::~TvxSetPrinter() = default;

void TvxSetPrinter::Loaded() {
  TComponent::Loaded();
  if (FPrintersCount == 0) return;
  SelectPrinter();
  RestoreSettings();
}

Integer TvxSetPrinter::PrintersCount() {
  std::vector<TPrinterEntry> entries;
  if (!Enumerate(entries)) return 0;
  return static_cast<Integer>(entries.size());
}

// Name matching ---------------------------------------------------------------------------
//
// Matching is by containment, ignoring case: a stored name with a server prefix still finds
// the local queue, and the first installed printer whose whole name occurs in the request
// wins even over a later exact match. Hidden printers never match but keep their positions.

// The one walk behind both lookups: the index of the match in a fresh enumeration (entries),
// or -1 for an empty name, a failed enumeration or no match.
Integer TvxSetPrinter::MatchPrinter(const String& Name,
                                    std::vector<TPrinterEntry>& entries) const {
  if (Name.empty() || !Enumerate(entries)) return -1;
  FPrintersCount = static_cast<Integer>(entries.size());
  const String wanted = UpperCase(Name);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].Attributes & PRINTER_ATTRIBUTE_HIDDEN) continue;
    if (wanted.find(UpperCase(entries[i].Name)) != String::npos) return static_cast<Integer>(i);
  }
  return -1;
}

String TvxSetPrinter::FindPrinterName(const String& Name) const {
  std::vector<TPrinterEntry> entries;
  const Integer i = MatchPrinter(Name, entries);
  return i < 0 ? String() : entries[static_cast<size_t>(i)].Name;
}

Integer TvxSetPrinter::FindPrinterIndex(const String& Name) const {
  std::vector<TPrinterEntry> entries;
  return MatchPrinter(Name, entries);
}

String TvxSetPrinter::CurrentPrinterName() const {
  return Printer().PrinterName(Printer().PrinterIndex());
}

void TvxSetPrinter::FetchPrinter() {
  HGLOBAL handle = 0;
  Printer().GetPrinter(ADevice, ADriver, APort, handle);
  hPrtHandle = handle;
}

// Selection and settings exchange --------------------------------------------------------

void TvxSetPrinter::SelectPrinter() {
  FPrinterNumber = FindPrinterIndex(FPrinterName);
  Printer().SetPrinterIndex(FPrinterNumber);
  FetchPrinter();
  // Start from the driver's defaults; RestoreSettings puts the stored image on top.
  Printer().SetPrinter(ADevice, ADriver, APort, 0);
  if (FPrinterNumber == -1) {
    FPrinterName = FindPrinterName(CurrentPrinterName());
    FPrinterNumber = Printer().PrinterIndex();
  }
}

void TvxSetPrinter::CaptureSettings() {
  if (FPrintersCount == 0) return;
  FetchPrinter();
  ASettings.clear();
  TBlockLock lock(hPrtHandle);
  if (!lock.Data()) return;
  ASettings.assign(lock.Data(), lock.Data() + lock.Size());
  TDevModeView dm(ASettings);
  FOrientation = dm.Orientation() == DMORIENT_PORTRAIT ? poPortrait : poLandscape;
  FPaperNumber = dm.PaperSize();
  FBinNumber = dm.DefaultSource();
}

void TvxSetPrinter::ApplyDevMode(uint8_t* dm, size_t size) {
  // What the driver refuses simply reads back unchanged, so its verdict on single fields is
  // not examined. A block it cannot read at all (a corrupt image from a file) is an error:
  // capturing it would spread the corruption into the stored image.
  const int result =
      PrintSystem().DocumentProperties(ADevice, dm, size, dm, size, DM_IN_BUFFER | DM_OUT_BUFFER);
  if (result < 0)
    throw EPrinterError("the driver of " + ToUtf8(ADevice) + " rejected the settings: " +
                        PrintSystem().LastError());
  CaptureSettings();
}

bool TvxSetPrinter::RestoreSettings() {
  if (FPrintersCount == 0) return true;
  bool ok = false;
  if (FdsPrinterName == FPrinterName) {
    ok = true;
    bool refused = false;
    FetchPrinter();
    const size_t oldSize = ASettings.size();
    {
      TBlockLock lock(hPrtHandle);
      const size_t size = lock.Size();
      if (size > 0) {
        // A whole image travels only to a device mode of the same size: anything else is
        // another driver (or version) whose private part would be misread.
        if (!ASettings.empty()) {
          if (oldSize == size) std::memcpy(lock.Data(), ASettings.data(), size);
          else ok = false;
        }
        if (ok) {
          try {
            ApplyDevMode(lock.Data(), size);
          } catch (const std::exception&) {
            ok = false;
            refused = true;
          }
        }
      }
    }
    // A refused image may be left in the block; the driver's defaults replace it.
    Printer().SetPrinter(ADevice, ADriver, APort, refused ? 0 : hPrtHandle);
  }
  if (!ok) {
    // Another printer (or an unusable image): carry only what every driver understands.
    ASettings.clear();
    FetchPrinter();
    {
      TBlockLock lock(hPrtHandle);
      if (lock.Data()) {
        ASettings.assign(lock.Data(), lock.Data() + lock.Size());
        TDevModeEdit dm(lock.Data(), lock.Size());
        if (dm.Fields() & DM_PAPERSIZE) {
          if (dm.Fields() & DM_ORIENTATION)
            dm.SetOrientation(FOrientation == poPortrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE);
          dm.SetPaperSize(static_cast<int16_t>(FPaperNumber));
          if (dm.Fields() & DM_DEFAULTSOURCE) dm.SetDefaultSource(static_cast<int16_t>(FBinNumber));
          ApplyDevMode(lock.Data(), lock.Size());
        }
      }
    }
    Printer().SetPrinter(ADevice, ADriver, APort, hPrtHandle);
  }
  FdsPrinterName = FPrinterName;
  return ok;
}

uint8_t* TvxSetPrinter::LockDevMode() {
  if (FindPrinterName(CurrentPrinterName()) != FPrinterName) SelectPrinter();
  RestoreSettings();
  FetchPrinter();
  ADevMode = GlobalLock(hPrtHandle);
  return ADevMode;
}

void TvxSetPrinter::UnlockDevMode() {
  if (ADevMode) GlobalUnlock(hPrtHandle);
  ADevMode = nullptr;
}

void TvxSetPrinter::EditLockedDevMode(const std::function<void(uint8_t*, size_t)>& Edit) {
  uint8_t* dm = LockDevMode();
  const size_t size = dm ? GlobalSize(hPrtHandle) : 0;
  try {
    if (dm) Edit(dm, size);
  } catch (...) {
    UnlockDevMode();
    throw;
  }
  UnlockDevMode();
}

void TvxSetPrinter::CallSetting() {
  if (FPrintersCount == 0) return;
  SelectPrinter();
  RestoreSettings();
}

void TvxSetPrinter::GetPrinterInfo(bool GetFlag) {
  if (FPrintersCount == 0) return;
  FPrinterName = FindPrinterName(CurrentPrinterName());
  if (GetFlag) {
    SelectPrinter();
    return;
  }
  CaptureSettings();
  if (FPrinterName != FdsPrinterName) SelectPrinter();
  RestoreSettings();
}

// PrinterName and PrinterNumber ------------------------------------------------------------

String TvxSetPrinter::PrinterName() const {
  if (FPrintersCount == 0) return {};
  return FindPrinterName(FPrinterName);
}

void TvxSetPrinter::SetPrinterName(const String& Value) {
  if (FPrintersCount == 0) return;
  const String old = FPrinterName;
  String found = FindPrinterName(Value);
  if (!found.empty()) {
    FPrinterName = found;
  } else {
    Printer().SetPrinterIndex(-1);
    FPrinterName = FindPrinterName(CurrentPrinterName());
  }
  // A stream's reader only names the printer; Loaded applies it with the stored image.
  if (ComponentState() & (csLoading | csReading)) return;
  SelectPrinter();
  RestoreSettings();
  if (!(ComponentState() & csDesigning) && OnPrinterChange && FPrinterName != old)
    OnPrinterChange(this);
}

void TvxSetPrinter::SetPrinterNumber(Integer Value) {
  if (FPrintersCount == 0) return;
  const String old = FPrinterName;
  if (Value < 0 || Value >= FPrintersCount) {
    Printer().SetPrinterIndex(-1);
    FPrinterNumber = Printer().PrinterIndex();
    FPrinterName = FindPrinterName(CurrentPrinterName());
  } else {
    FPrinterNumber = Value;
    FPrinterName = FindPrinterName(Printer().PrinterName(Value));
  }
  SelectPrinter();
  RestoreSettings();
  if (OnPrinterChange && FPrinterName != old) OnPrinterChange(this);
}
