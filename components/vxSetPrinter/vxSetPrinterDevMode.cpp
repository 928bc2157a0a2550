// The device-mode properties, paper and source by driver name, the verifying setters and the
// page metrics.
//
// Writers re-impose the component's printer and stored image first (LockDevMode), store the
// value only when the driver declares the field, let the driver validate and capture the
// result. Readers look at the block as last obtained, without re-imposing anything: they are
// cheap, and the engine makes the component current (CallSetting) before it relies on them.
#include "platform/print/DevMode.h"
#include "platform/print/GlobalMemory.h"
#include "platform/print/PrintSystem.h"
#include "platform/print/Printer.h"
#include "vxSetPrinter.h"

using namespace vx;

namespace {

// Paper or source names paired by position with their numbers, as the driver lists them.
struct TNamedNumbers {
  std::vector<String> Names;
  std::vector<uint16_t> Numbers;

  // The first name listed for Number, or empty.
  String NameOf(Integer Number) const {
    for (size_t i = 0; i < Names.size() && i < Numbers.size(); ++i)
      if (static_cast<int16_t>(Numbers[i]) == Number || Numbers[i] == Number) return Names[i];
    return {};
  }
  // The number of the first entry named exactly Name (letter case counts).
  bool NumberOf(const String& Name, Integer& Number) const {
    for (size_t i = 0; i < Names.size() && i < Numbers.size(); ++i)
      if (Names[i] == Name) {
        Number = Numbers[i];
        return true;
      }
    return false;
  }
};

TNamedNumbers Papers(const String& device, const String& port) {
  TNamedNumbers r;
  PrintSystem().DeviceCapabilities(device, port, DC_PAPERNAMES, &r.Names);
  PrintSystem().DeviceCapabilities(device, port, DC_PAPERS, nullptr, &r.Numbers);
  return r;
}

TNamedNumbers Bins(const String& device, const String& port) {
  TNamedNumbers r;
  PrintSystem().DeviceCapabilities(device, port, DC_BINNAMES, &r.Names);
  PrintSystem().DeviceCapabilities(device, port, DC_BINS, nullptr, &r.Numbers);
  // The source count is the number list's; names beyond it are not sources.
  if (r.Names.size() > r.Numbers.size()) r.Names.resize(r.Numbers.size());
  return r;
}

int16_t Low16(Integer v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

}  // namespace

// Reading and writing one field ------------------------------------------------------------

Integer TvxSetPrinter::ReadDevModeField(
    Integer NoPrinter, const std::function<Integer(const uint8_t*, size_t)>& Read) const {
  if (FPrintersCount <= 0) return NoPrinter;
  uint8_t* p = GlobalLock(hPrtHandle);
  // Another component's selection may have replaced the block since; the captured image is
  // then the best account of this component's settings.
  if (!p) return Read(ASettings.data(), ASettings.size());
  Integer v = 0;
  try {
    v = Read(p, GlobalSize(hPrtHandle));
  } catch (...) {
    GlobalUnlock(hPrtHandle);
    throw;
  }
  GlobalUnlock(hPrtHandle);
  return v;
}

void TvxSetPrinter::WriteDevModeField(uint32_t Field,
                                      const std::function<void(uint8_t*, size_t)>& Store) {
  if (FPrintersCount == 0) return;
  EditLockedDevMode([&](uint8_t* dm, size_t size) {
    if (!(TDevModeView(dm, size).Fields() & Field)) return;  // the driver ignores it
    Store(dm, size);
    ApplyDevMode(dm, size);
  });
  Printer().SetPrinter(ADevice, ADriver, APort, hPrtHandle);
}

// The device-mode table --------------------------------------------------------------------

TPrinterOrientation TvxSetPrinter::Orientation() const {
  Integer o = ReadDevModeField(DMORIENT_PORTRAIT, [](const uint8_t* p, size_t n) {
    return Integer(TDevModeView(p, n).Orientation());
  });
  return o == DMORIENT_PORTRAIT ? poPortrait : poLandscape;
}

void TvxSetPrinter::SetOrientationProp(TPrinterOrientation Value) {
  WriteDevModeField(DM_ORIENTATION, [&](uint8_t* p, size_t n) {
    TDevModeEdit(p, n).SetOrientation(Value == poPortrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE);
  });
}

Integer TvxSetPrinter::PaperNumber() const {
  return ReadDevModeField(0, [](const uint8_t* p, size_t n) {
    return Integer(TDevModeView(p, n).PaperSize());
  });
}

void TvxSetPrinter::SetPaperNumberProp(Integer Value) {
  WriteDevModeField(DM_PAPERSIZE, [&](uint8_t* p, size_t n) {
    TDevModeEdit dm(p, n);
    dm.SetPaperSize(Low16(Value));
    // A previous custom length and width would otherwise override the paper's own size.
    dm.SetFields(dm.Fields() & ~(DM_PAPERLENGTH | DM_PAPERWIDTH));
  });
}

Integer TvxSetPrinter::BinNumber() const {
  return ReadDevModeField(0, [](const uint8_t* p, size_t n) {
    return Integer(TDevModeView(p, n).DefaultSource());
  });
}

void TvxSetPrinter::SetBinNumber(Integer Value) {
  WriteDevModeField(DM_DEFAULTSOURCE, [&](uint8_t* p, size_t n) {
    TDevModeEdit(p, n).SetDefaultSource(Low16(Value));
  });
}

Integer TvxSetPrinter::Color() const {
  return ReadDevModeField(1, [](const uint8_t* p, size_t n) {
    return Integer(TDevModeView(p, n).Color());
  });
}

void TvxSetPrinter::SetColor(Integer Value) {
  WriteDevModeField(DM_COLOR, [&](uint8_t* p, size_t n) { TDevModeEdit(p, n).SetColor(Low16(Value)); });
}

Integer TvxSetPrinter::Collate() const {
  return ReadDevModeField(0, [](const uint8_t* p, size_t n) {
    return Integer(TDevModeView(p, n).Collate());
  });
}

void TvxSetPrinter::SetCollate(Integer Value) {
  WriteDevModeField(DM_COLLATE, [&](uint8_t* p, size_t n) {
    TDevModeEdit dm(p, n);
    if (dm.Copies() < 2) return;  // collating one copy means nothing
    dm.SetCollate(Low16(Value));
  });
}

Integer TvxSetPrinter::Copies() const {
  return ReadDevModeField(1, [](const uint8_t* p, size_t n) {
    return Integer(TDevModeView(p, n).Copies());
  });
}

void TvxSetPrinter::SetCopies(Integer Value) {
  WriteDevModeField(DM_COPIES, [&](uint8_t* p, size_t n) {
    TDevModeEdit dm(p, n);
    dm.SetCopies(Low16(Value));
    if (Value <= 1 && (dm.Fields() & DM_COLLATE)) dm.SetCollate(DMCOLLATE_FALSE);
  });
}

Integer TvxSetPrinter::Duplex() const {
  return ReadDevModeField(1, [](const uint8_t* p, size_t n) {
    return Integer(TDevModeView(p, n).Duplex());
  });
}

void TvxSetPrinter::SetDuplex(Integer Value) {
  WriteDevModeField(DM_DUPLEX, [&](uint8_t* p, size_t n) { TDevModeEdit(p, n).SetDuplex(Low16(Value)); });
}

Integer TvxSetPrinter::DriverVersion() const {
  return ReadDevModeField(0, [](const uint8_t* p, size_t n) {
    return Integer(TDevModeView(p, n).DriverVersion());
  });
}

Integer TvxSetPrinter::ColorBit() const {
  if (FPrintersCount <= 0) return 0;
  if (Color() != DMCOLOR_COLOR) return 0;
  return Printer().GetDeviceCaps(BITSPIXEL) * Printer().GetDeviceCaps(PLANES);
}

// Paper and source by name ----------------------------------------------------------------

bool TvxSetPrinter::FindPaperNumber(const String& Name, Integer& Number) {
  if (FPrintersCount == 0) return false;
  Number = -1;
  return Papers(ADevice, APort).NumberOf(Name, Number);
}

String TvxSetPrinter::PaperName() const {
  if (FPrintersCount == 0) return {};
  const Integer number = PaperNumber();
  if (number < 0) return FCustomPaperName;
  return Papers(ADevice, APort).NameOf(number);
}

void TvxSetPrinter::SetPaperNameProp(const String& Value) {
  Integer number = -1;
  if (FPrintersCount != 0 && FindPaperNumber(Value, number)) SetPaperNumberProp(number);
}

String TvxSetPrinter::BinName() const {
  if (FPrintersCount == 0) return {};
  return Bins(ADevice, APort).NameOf(BinNumber());
}

void TvxSetPrinter::SetBinNameProp(const String& Value) {
  if (FPrintersCount == 0) return;
  // Makes this component's printer current, so the names are that printer's.
  LockDevMode();
  UnlockDevMode();
  FetchPrinter();
  Integer number = 0;
  if (Bins(ADevice, APort).NumberOf(Value, number)) SetBinNumber(number);
}

// The verifying setters --------------------------------------------------------------------

bool TvxSetPrinter::SetPaperName(const String& PaperStr) {
  SetPaperNameProp(PaperStr);
  return PaperName() == PaperStr;
}

bool TvxSetPrinter::SetPaperNumber(Word Index) {
  SetPaperNumberProp(Index);
  return PaperNumber() == Low16(Index);
}

bool TvxSetPrinter::SetOrientation(TPrinterOrientation Orient) {
  SetOrientationProp(Orient);
  return Orientation() == Orient;
}

bool TvxSetPrinter::SetBinName(const String& BinStr) {
  SetBinNameProp(BinStr);
  return BinName() == BinStr;
}

// Page metrics ------------------------------------------------------------------------------

namespace {
Integer Caps(Integer printersCount, int index) {
  return printersCount <= 0 ? 0 : Printer().GetDeviceCaps(index);
}
}  // namespace

Integer TvxSetPrinter::YResolution() const { return Caps(FPrintersCount, LOGPIXELSY); }
Integer TvxSetPrinter::XResolution() const { return Caps(FPrintersCount, LOGPIXELSX); }
Integer TvxSetPrinter::PaperWidth() const { return Caps(FPrintersCount, PHYSICALWIDTH); }
Integer TvxSetPrinter::PaperHeight() const { return Caps(FPrintersCount, PHYSICALHEIGHT); }
Integer TvxSetPrinter::PageWidth() const { return Caps(FPrintersCount, HORZRES); }
Integer TvxSetPrinter::PageHeight() const { return Caps(FPrintersCount, VERTRES); }
Integer TvxSetPrinter::TopOffset() const { return Caps(FPrintersCount, PHYSICALOFFSETY); }
Integer TvxSetPrinter::LeftOffset() const { return Caps(FPrintersCount, PHYSICALOFFSETX); }
Integer TvxSetPrinter::BottomOffset() const {
  if (FPrintersCount <= 0) return 0;
  return Printer().GetDeviceCaps(PHYSICALOFFSETY) + Printer().GetDeviceCaps(VERTRES);
}
Integer TvxSetPrinter::RightOffset() const {
  if (FPrintersCount <= 0) return 0;
  return Printer().GetDeviceCaps(PHYSICALOFFSETX) + Printer().GetDeviceCaps(HORZRES);
}
