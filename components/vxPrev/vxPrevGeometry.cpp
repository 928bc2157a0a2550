// Construction, the printer-settings binding, the page geometry and the canvas mapping.
#include <cmath>

#include "platform/core/Streams.h"
#include "platform/print/Printer.h"
#include "vxPrev/vxPrev.h"

using namespace vx;

TCustomvxPrev::TCustomvxPrev(TComponent* AOwner) : TComponent(AOwner) {
  FTempSetPrinter = NewComponent<TvxSetPrinter>(this);
  FTempSetPrinter->SetName(u"Default");
  // The default settings are part of the engine: stored as "PrinterData", never as a child.
  FTempSetPrinter->SetSubComponent(true);
  FNoPrinter = TvxSetPrinter::PrintersCount() == 0;
  if (!FNoPrinter) {
    const String current = Printer().PrinterName(Printer().PrinterIndex());
    if (!current.empty()) FTempSetPrinter->SetPrinterName(current);
  }
  // The other defaults are the fields' initialisers; these depend on the screen.
  FFormWidth = Screen::Width() * 2 / 3;
  FFormHeight = Screen::Height() * 2 / 3;
  FFormIcon = std::make_unique<TBitmap>();
  SaveCursor = Screen::Cursor();
  SetvxSetPrinter(nullptr);
}

TCustomvxPrev::~TCustomvxPrev() {
  FFormIcon.reset();
  ClearPages();
  FCanvas.reset();
  // The inherited destructor frees FTempSetPrinter with the other owned components.
}

void TCustomvxPrev::Loaded() {
  TComponent::Loaded();
  FSavePrinterNameStr = PrinterSettingsToText();
}

void TCustomvxPrev::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove) {
    // Any settings component going away rebinds the default one, so the engine never keeps
    // a reference to a destroyed component. The default itself only goes with the engine:
    // then the binding is cleared rather than left pointing at it. A component that is not
    // deleted (a local or a member) announces itself from its base destructor, where its
    // class is gone: the bound one is still recognised by address.
    if (AComponent == FvxSetPrinter || dynamic_cast<TvxSetPrinter*>(AComponent))
      FvxSetPrinter = AComponent == FTempSetPrinter ? nullptr : FTempSetPrinter;
  } else if (Operation == opInsert && (ComponentState() & csDesigning)) {
    if (auto* settings = dynamic_cast<TvxSetPrinter*>(AComponent)) FvxSetPrinter = settings;
  }
}

void TCustomvxPrev::SetvxSetPrinter(TvxSetPrinter* Value) {
  if (!Value || FNoPrinter) {
    FvxSetPrinter = FTempSetPrinter;
  } else {
    FvxSetPrinter = Value;
    Value->FreeNotification(this);
  }
  FViewWidth = 0;
  FViewHeight = 0;
  UpdatePaperMetrics();
}

bool TCustomvxPrev::AcrobatOut() const {
  if (!FvxSetPrinter) return false;
  return UpperCase(FvxSetPrinter->PrinterName()).find(u"ACROBAT") != String::npos;
}

void TCustomvxPrev::UpdatePaperMetrics() {
  if (!FNoPrinter && FvxSetPrinter) {
    TvxSetPrinter& s = *FvxSetPrinter;
    FvxPaperWidth = s.PaperWidth();
    FvxPaperHeight = s.PaperHeight();
    PaperLO = s.LeftOffset();
    PaperTO = s.TopOffset();
    PaperRO = FvxPaperWidth - s.RightOffset();
    PaperBO = FvxPaperHeight - s.BottomOffset();
    FXResolution = s.XResolution();
    FYResolution = s.YResolution();
    FvxPageWidth = s.PageWidth();
    FvxPageHeight = s.PageHeight();
    // A printer that reports no resolution would divide by zero: its geometry stays as it is.
    if (FXResolution > 0 && FYResolution > 0) {
      TPaperGeometry g = ConvertDots({FvxPaperWidth, FvxPaperHeight, FvxPageWidth, FvxPageHeight,
                                      PaperLO, PaperTO, PaperRO, PaperBO, FXResolution,
                                      FYResolution});
      FPaperWidth = g.PaperWidth;
      FPaperHeight = g.PaperHeight;
      FLeftOffset = g.LeftOffset;
      FTopOffset = g.TopOffset;
      FRightOffset = g.RightOffset;
      FBottomOffset = g.BottomOffset;
      FPageWidth = g.PageWidth;
      FPageHeight = g.PageHeight;
    }
  }
  // Without a printer and without stored values the paper is 0 wide: the ratio is then 0,
  // never NaN or infinity, so nothing downstream divides into garbage.
  FPaperRatio = FPaperWidth != 0 ? double(FPaperHeight) / double(FPaperWidth) : 0.0;
  if (ComponentState() & csDesigning) {
    FTopMargin = std::max(FTopMargin, FTopOffset);
    FLeftMargin = std::max(FLeftMargin, FLeftOffset);
    FRightMargin = std::max(FRightMargin, FPaperWidth - FRightOffset);
    FBottomMargin = std::max(FBottomMargin, FPaperHeight - FBottomOffset);
    FHeaderMargin = std::min(FHeaderMargin, FTopMargin);
    FFooterMargin = std::min(FFooterMargin, FBottomMargin);
  }
}

// Dots to tenths of a millimetre: q × 254 as an integer product, divided in floating point;
// sizes and far edges truncate, the near offsets take the ceiling.
TPaperGeometry TCustomvxPrev::ConvertDots(const TDeviceGeometry& d) {
  const double xr = d.XResolution, yr = d.YResolution;
  auto tx = [&](Integer q) { return static_cast<Integer>(std::trunc(double(int64_t(q) * 254) / xr)); };
  auto ty = [&](Integer q) { return static_cast<Integer>(std::trunc(double(int64_t(q) * 254) / yr)); };
  TPaperGeometry g;
  g.PaperWidth = tx(d.PaperWidth);
  g.PaperHeight = ty(d.PaperHeight);
  g.LeftOffset = static_cast<Integer>(std::ceil(double(int64_t(d.LeftStrip) * 254) / xr));
  g.TopOffset = static_cast<Integer>(std::ceil(double(int64_t(d.TopStrip) * 254) / yr));
  g.RightOffset = g.PaperWidth - tx(d.RightStrip);
  g.BottomOffset = g.PaperHeight - ty(d.BottomStrip);
  g.PageWidth = tx(d.PageWidth);
  g.PageHeight = ty(d.PageHeight);
  return g;
}

void TCustomvxPrev::SetMargin(int Index, Integer Value) {
  const bool designing = (ComponentState() & csDesigning) != 0;
  if (designing) UpdatePaperMetrics();
  Integer* field = nullptr;
  switch (Index) {
    case 1: field = &FTopMargin; break;
    case 2: field = &FBottomMargin; break;
    case 3: field = &FLeftMargin; break;
    case 4: field = &FRightMargin; break;
    case 5: field = &FHeaderMargin; break;
    case 6: field = &FFooterMargin; break;
    default: return;
  }
  if (*field == Value) return;
  *field = Value;
  if (!designing) return;
  switch (Index) {
    case 1:
      FTopMargin = std::max(Value, FTopOffset);
      FHeaderMargin = std::min(FHeaderMargin, FTopMargin);
      break;
    case 2:
      FBottomMargin = std::max(Value, FPaperHeight - FBottomOffset);
      FFooterMargin = std::min(FFooterMargin, FBottomMargin);
      break;
    case 3: FLeftMargin = std::max(Value, FLeftOffset); break;
    case 4: FRightMargin = std::max(Value, FPaperWidth - FRightOffset); break;
    case 5: FHeaderMargin = std::min(Value, FTopMargin); break;
    case 6: FFooterMargin = std::min(Value, FBottomMargin); break;
  }
}

void TCustomvxPrev::SetCanvasMapping(TCanvas& Canvas, bool PaintPaper) {
  // Every canvas maps the same way: logical units stretched to the extents on both axes.
  Canvas.SetMapMode(MM_ANISOTROPIC);
  if (&Canvas == &Printer().Canvas()) {
    Canvas.SetWindowExtEx(FPaperWidth, FPaperHeight);
    Canvas.SetViewportExtEx(FvxPaperWidth, FvxPaperHeight);
    Canvas.SetWindowOrgEx(0, 0);
    Canvas.SetViewportOrgEx(-PaperLO, -PaperTO);
  } else {
    Canvas.SetWindowExtEx(FViewWidth, FViewHeight);
    Canvas.SetViewportExtEx(MetaW, MetaH);
    if (PaintPaper) DrawPaper(Canvas, FViewWidth, FViewHeight);
    // Nothing recorded outside the printable area shows on the screen.
    Canvas.IntersectClipRect(FLeftOffset, FTopOffset, FRightOffset, FBottomOffset);
  }
  Canvas.Brush().SetStyle(bsClear);
}

double TCustomvxPrev::GetViewPaperRatio() const {
  if (int64_t(FViewWidth) * FViewHeight > 0) return double(FViewHeight) / double(FViewWidth);
  return FPaperWidth != 0 ? double(FPaperHeight) / double(FPaperWidth) : 0.0;
}

void TCustomvxPrev::SetViewWidth(Integer V) {
  if (V >= 0) FViewWidth = V;
}

void TCustomvxPrev::SetViewHeight(Integer V) {
  if (V >= 0) FViewHeight = V;
}

void TCustomvxPrev::DesignedPaperSize(Integer W, Integer H) {
  if (int64_t(W) * H != 0) {
    FDesignedPaperWidth = W;
    FDesignedPaperHeight = H;
  }
}

// The snapshot is the settings component's own stored form, as hex text: lossless, and the
// same bytes a settings file holds.
String TCustomvxPrev::PrinterSettingsToText() {
  try {
    if (!FvxSetPrinter) return String();
    TBytes bytes = WriteComponentToBytes(*FvxSetPrinter);
    static const char16_t* digits = u"0123456789ABCDEF";
    String text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
      text.push_back(digits[b >> 4]);
      text.push_back(digits[b & 15]);
    }
    return text;
  } catch (...) {
    return String();
  }
}

void TCustomvxPrev::PrinterSettingsFromText(const String& Text) {
  if (!FvxSetPrinter) return;
  if (Text.size() % 2 != 0) throw EConvertError("printer settings text has an odd length");
  auto nibble = [](char16_t c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    throw EConvertError("printer settings text is not hexadecimal");
  };
  TBytes bytes(Text.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(nibble(Text[2 * i]) << 4 | nibble(Text[2 * i + 1]));
  ReadComponentFromBytes(bytes, *FvxSetPrinter);
}

Integer TCustomvxPrev::Roundoff(double X) {
  return X >= 0 ? static_cast<Integer>(std::trunc(X + 0.5)) : static_cast<Integer>(std::trunc(X - 0.5));
}

void TCustomvxPrev::SetFormIcon(const TBitmap& v) { FFormIcon->Assign(v); }
