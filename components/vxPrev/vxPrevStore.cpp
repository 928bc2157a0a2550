// What a stored form keeps of the engine: its published properties, the design values of
// paper and printer ("DesignPaperValue") and the stored form of its own default printer
// settings ("PrinterData"). Readers and writers of the extra values swallow their own
// failures, so a damaged value never stops a form from loading.
#include "platform/core/Streams.h"
#include "vxPrev/vxPrev.h"

using namespace vx;

// Publishes the three preview properties after the base component's own. The last argument of each
// call is the property's default value.
void TCustomvxPrev::DeclareProperties(TPropertyList& props) {
  TComponent::DeclareProperties(props);
  using T = TCustomvxPrev;
  props.Boolean("ImageDrag", &T::ImageDrag, &T::SetImageDrag, true);
  props.Boolean("ImageShade", &T::ImageShade, &T::SetImageShade, true);
  props.Integer("FormColor", &T::FormColor, &T::SetFormColor, clBtnFace);
}

// Declares the report's form, status bar, paper, zoom and margin properties and its printer
// component. Unlike DeclareProperties, it does not add the base component's properties first.
void TCustomvxPrev::DeclareReportProperties(TPropertyList& props) {
  using T = TCustomvxPrev;
  props.Set("BtnOptions", &T::BtnOptions, &T::SetBtnOptions,
            {"boPrintBtn", "boPrinterSetBtn", "boFirstPageBtn", "boPriorPageBtn", "boNextPageBtn",
             "boLastPageBtn", "boZoomDownBtn", "boZoomUpBtn", "boPageWholeBtn", "boPageWidthBtn",
             "boHelpBtn", "boInfoBtn", "boCloseBtn"},
            kDefaultBtnOptions);
  props.String("Title", &T::Title, &T::SetTitle);
  props.Integer("FormLeft", &T::FormLeft, &T::SetFormLeft, 20);
  props.Integer("FormTop", &T::FormTop, &T::SetFormTop, 20);
  props.Integer("FormWidth", &T::FormWidth, &T::SetFormWidth);
  props.Integer("FormHeight", &T::FormHeight, &T::SetFormHeight);
  props.String("FormName", &T::FormName, &T::SetFormName);
  props.Boolean("FormIconBar", &T::FormIconBar, &T::SetFormIconBar, true);
  props.Set("FormBorderIcons", &T::FormBorderIcons, &T::SetFormBorderIcons,
            {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}, 0x7);
  props.Enum("FormBorderStyle", &T::FormBorderStyle, &T::SetFormBorderStyle,
             {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"},
             bsSizeable);
  props.Enum("FormPosition", &T::FormPosition, &T::SetFormPosition,
             {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
              "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"},
             poDefault);
  props.Boolean("FormCanMove", &T::FormCanMove, &T::SetFormCanMove, true);
  props.Boolean("FormCanResize", &T::FormCanResize, &T::SetFormCanResize, true);
  props.Enum("FormWindowState", &T::FormWindowState, &T::SetFormWindowState,
             {"fwNormal", "fwMaximized", "fwMinimized", "fwWorkArea", "fwFullScreen"}, fwNormal);
  props.Boolean("FormStatusBar", &T::FormStatusBar, &T::SetFormStatusBar, true);
  props.String("StatusBarText", &T::StatusBarText, &T::SetStatusBarText);
  props.Integer("PaperColor", &T::PaperColor, &T::SetPaperColor, clWhite);
  props.Enum("ZoomType", &T::ZoomType, &T::SetZoomType, {"ztWholePage", "ztPageWidth", "ztOther"},
             ztWholePage);
  props.Integer("TopMargin", &T::TopMargin, &T::SetTopMargin, 0);
  props.Integer("BottomMargin", &T::BottomMargin, &T::SetBottomMargin, 0);
  props.Integer("LeftMargin", &T::LeftMargin, &T::SetLeftMargin, 0);
  props.Integer("RightMargin", &T::RightMargin, &T::SetRightMargin, 0);
  props.Integer("HeaderMargin", &T::HeaderMargin, &T::SetHeaderMargin, 0);
  props.Integer("FooterMargin", &T::FooterMargin, &T::SetFooterMargin, 0);
  // The printer component has no default. WriteDesignPaperValue reads its settings when the form
  // is saved.
  props.Component("vxSetPrinter", &T::vxSetPrinter, &T::SetvxSetPrinter);
}

// Adds two unpublished values to the stream after the base component's. The paper design goes as a
// list through ReadDesignPaperValue and WriteDesignPaperValue. The printer settings go as raw
// bytes through ReadPrinterData and WritePrinterData. The lambdas capture this, so the filer calls
// back into this instance.
void TCustomvxPrev::DefineProperties(TFiler& Filer) {
  TComponent::DefineProperties(Filer);
  Filer.DefineProperty(
      "DesignPaperValue", [this](TReader& r) { ReadDesignPaperValue(r); },
      [this](TWriter& w) { WriteDesignPaperValue(w); }, true);
  Filer.DefineBinaryProperty(
      "PrinterData", [this](std::span<const uint8_t> d) { ReadPrinterData(d); },
      [this](TBytes& d) { WritePrinterData(d); }, true);
}

// The 13 values are read in order. A value of the wrong kind ends the reading of values:
// the fields read before it keep their new values and the rest of the list is skipped, so
// the form reader stays in step with the stream.
void TCustomvxPrev::ReadDesignPaperValue(TReader& Reader) {
  // These are the targets in stream order: items 0 to 2 go to texts[i] and items 3 to 12 go to
  // numbers[i - 3]. Item 7, for example, lands in numbers[4], which is FOrientation.
  String* const texts[] = {&FPrinterName, &FPaperName, &FBinName};
  Integer* const numbers[] = {&FPaperWidth, &FPaperHeight, &FXResolution, &FYResolution,
                              &FOrientation, &FLeftOffset, &FRightOffset, &FTopOffset,
                              &FBottomOffset, &FPaperNumber};
  try {
    // A value that is not a list is skipped whole. The return leaves every field as it was and
    // also skips the FPaperRatio update at the end.
    if (Reader.NextValue() != TValueType::vaList) {
      Reader.SkipValue();
      return;
    }
    Reader.ReadListBegin();
    bool failed = false;
    // The loop runs to the list's end marker rather than to 13. Any item past the thirteenth
    // reaches the last branch and is skipped.
    for (size_t i = 0; !Reader.EndOfList(); ++i) {
      const TValueType next = Reader.NextValue();
      // failed is tested first, so after one mismatch every later item is skipped, even one of the
      // right kind.
      if (!failed && i < 3 && IsStringType(next)) {
        *texts[i] = Reader.ReadString();
      } else if (!failed && i >= 3 && i < 13 && IsIntegerType(next)) {
        *numbers[i - 3] = static_cast<Integer>(Reader.ReadInteger());
      } else {
        failed = true;
        Reader.SkipValue();
      }
    }
    Reader.ReadListEnd();
  } catch (const Exception&) {
    // A truncated stream: the form reader reports it at its next read.
  }
  // The stored geometry is the engine's geometry until a printer replaces it.
  FPaperRatio = FPaperWidth != 0 ? double(FPaperHeight) / double(FPaperWidth) : 0.0;
}

// Refreshes the printer, paper and bin names and the paper number from the printer component. It
// then writes the list in the order ReadDesignPaperValue expects.
void TCustomvxPrev::WriteDesignPaperValue(TWriter& Writer) {
  TPrinterOrientation orientation = poPortrait;
  try {
    // If the printer throws part way, the fields set before the throw keep their new values. The
    // rest keep the values last read or written.
    if (FvxSetPrinter) {
      FPrinterName = FvxSetPrinter->PrinterName();
      FPaperName = FvxSetPrinter->PaperName();
      FBinName = FvxSetPrinter->BinName();
      FPaperNumber = FvxSetPrinter->PaperNumber();
      orientation = FvxSetPrinter->Orientation();
    }
  } catch (const Exception&) {
  }
  // The list holds three strings, then ten integers. This order must match the texts and numbers
  // tables in ReadDesignPaperValue, or stored forms load into the wrong fields.
  Writer.WriteListBegin();
  Writer.WriteString(FPrinterName);
  Writer.WriteString(FPaperName);
  Writer.WriteString(FBinName);
  // Width, height, resolutions and offsets are written as held and are not refreshed from the
  // printer.
  Writer.WriteInteger(FPaperWidth);
  Writer.WriteInteger(FPaperHeight);
  Writer.WriteInteger(FXResolution);
  Writer.WriteInteger(FYResolution);
  // Orientation comes from the printer, not from FOrientation. It is 1 for landscape, 0 otherwise,
  // and 0 when no printer is set.
  Writer.WriteInteger(orientation == poLandscape ? 1 : 0);
  Writer.WriteInteger(FLeftOffset);
  Writer.WriteInteger(FRightOffset);
  Writer.WriteInteger(FTopOffset);
  Writer.WriteInteger(FBottomOffset);
  Writer.WriteInteger(FPaperNumber);
  Writer.WriteListEnd();
}

// The bytes are loaded into the temporary printer component, not into vxSetPrinter. With no bytes
// or no temporary printer, nothing happens.
void TCustomvxPrev::ReadPrinterData(std::span<const uint8_t> Data) {
  if (Data.empty() || !FTempSetPrinter) return;
  try {
    ReadComponentFromBytes(Data.data(), Data.size(), *FTempSetPrinter);
  } catch (const Exception&) {
  }
}

// The temporary printer is serialised whole before anything is appended, so a failing
// serialisation leaves Data as it was. The new bytes go after any already in Data.
void TCustomvxPrev::WritePrinterData(TBytes& Data) {
  if (!FTempSetPrinter) return;
  try {
    TBytes bytes = WriteComponentToBytes(*FTempSetPrinter);
    Data.insert(Data.end(), bytes.begin(), bytes.end());
  } catch (const Exception&) {
  }
}
