// The two printer dialogs, the stored properties ("PrinterName", "DevDataSize", "ADevData",
// "DesignValue") and the settings file, which is the component's own stream.
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/print/GlobalMemory.h"
#include "platform/print/PrintSystem.h"
#include "platform/print/Printer.h"
#include "platform/ui/PrinterSetupDialog.h"
#include "platform/ui/Dialogs.h"
#include "vxSetPrinter.h"

using namespace vx;

// Dialogs -----------------------------------------------------------------------------------

bool TvxSetPrinter::ShowDialog() {
  if (FPrintersCount == 0) return false;
  bool confirmed = false;
  EditLockedDevMode([&](uint8_t* dm, size_t size) {
    confirmed = PrintSystem().DocumentProperties(ADevice, dm, size, dm, size,
                                                 DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER) == idOK;
  });
  if (confirmed) {
    Printer().SetPrinter(ADevice, ADriver, APort, hPrtHandle);
    CaptureSettings();
  }
  if (OnDialogClose) OnDialogClose(this, confirmed ? idOK : idCancel);
  return confirmed;
}

bool TvxSetPrinter::ShowSetupDialog() {
  if (FPrintersCount == 0) return false;
  auto dialog = std::make_unique<TPrinterSetupDialog>(this);
  dialog->OnShow = [this](TObject* Sender) {
    if (OnSetupDialogShow) OnSetupDialogShow(Sender);
  };
  dialog->OnClose = [this](TObject* Sender) {
    if (OnSetupDialogClose) OnSetupDialogClose(Sender);
  };
  // The dialog opens on this component's printer and settings.
  LockDevMode();
  UnlockDevMode();
  if (!dialog->Execute()) return false;
  FPrinterNumber = Printer().PrinterIndex();
  FPrinterName = FindPrinterName(Printer().PrinterName(FPrinterNumber));
  FdsPrinterName = FPrinterName;
  CaptureSettings();
  return true;
}

// Stored properties -------------------------------------------------------------------------

void TvxSetPrinter::DeclareProperties(TPropertyList& props) {
  TComponent::DeclareProperties(props);
  props.String("PrinterName", &TvxSetPrinter::PrinterName, &TvxSetPrinter::SetPrinterName);
}

void TvxSetPrinter::DefineProperties(TFiler& Filer) {
  TComponent::DefineProperties(Filer);
  Filer.DefineProperty(
      "DevDataSize",
      [this](TReader& r) {
        try {
          FStoredDevSize = static_cast<Integer>(r.ReadInteger());
        } catch (const EReadError&) {
          FStoredDevSize = 0;
        }
      },
      [this](TWriter& w) { w.WriteInteger(DevSize()); }, true);
  Filer.DefineBinaryProperty(
      "ADevData",
      [this](std::span<const uint8_t> block) {
        ASettings.clear();
        // A block that disagrees with its declared size is not trusted as an image.
        if (static_cast<int64_t>(block.size()) == FStoredDevSize)
          ASettings.assign(block.begin(), block.end());
        FStoredDevSize = DevSize();
      },
      [this](TBytes& out) { out.insert(out.end(), ASettings.begin(), ASettings.end()); }, true);
  Filer.DefineProperty(
      "DesignValue", [this](TReader& r) { ReadDesignValue(r); },
      [this](TWriter& w) { WriteDesignValue(w); }, true);
}

void TvxSetPrinter::WriteDesignValue(TWriter& Writer) const {
  Writer.WriteListBegin();
  Writer.WriteString(FPrinterName);
  Writer.WriteInteger(FOrientation == poLandscape ? 1 : 0);
  Writer.WriteString(FPaperName);
  Writer.WriteInteger(FPaperNumber);
  Writer.WriteInteger(FBinNumber);
  Writer.WriteInteger(FDriverVersion);
  Writer.WriteListEnd();
}

// Values of a corrupt list are skipped one by one rather than abandoned mid-value, so the
// stream stays in step and the properties after the list still load.
void TvxSetPrinter::ReadDesignValue(TReader& Reader) {
  try {
    if (Reader.NextValue() != TValueType::vaList) {
      Reader.SkipValue();
      return;
    }
    Reader.ReadListBegin();
    bool complete = true;
    auto text = [&](String& field) {
      if (!complete || Reader.EndOfList()) return void(complete = false);
      if (!IsStringType(Reader.NextValue())) {
        Reader.SkipValue();
        return void(complete = false);
      }
      field = Reader.ReadString();
    };
    auto number = [&](Integer& field) {
      if (!complete || Reader.EndOfList()) return void(complete = false);
      if (!IsIntegerType(Reader.NextValue())) {
        Reader.SkipValue();
        return void(complete = false);
      }
      field = static_cast<Integer>(Reader.ReadInteger());
    };
    Integer orientation = 0;
    text(FPrinterName);
    number(orientation);
    text(FPaperName);
    number(FPaperNumber);
    number(FBinNumber);
    number(FDriverVersion);
    if (complete && !Reader.EndOfList()) complete = false;
    while (!Reader.EndOfList()) Reader.SkipValue();
    Reader.ReadListEnd();
    if (!complete) return;
    FOrientation = orientation == 1 ? poLandscape : poPortrait;
    FdsPrinterName = FPrinterName;
  } catch (const EReadError&) {
    // A truncated list: what was read stays; the stream reader reports the truncation.
  }
}

// Settings file -----------------------------------------------------------------------------

bool TvxSetPrinter::SaveToFile(const String& AFile) {
  if (FPrintersCount == 0) return false;
  TBytes bytes;
  try {
    bytes = WriteComponentToBytes(*this);
  } catch (const Exception&) {
    return false;
  }
  // Creation errors reach the caller; the file appears whole or not at all.
  WriteFileBytes(AFile, bytes);
  return true;
}

bool TvxSetPrinter::LoadFromFile(const String& AFile) {
  if (FPrintersCount == 0) return false;
  if (!FileExists(AFile)) return false;
  const TBytes bytes = ReadFileBytes(AFile);  // an unreadable file raises EFOpenError
  try {
    ReadComponentFromBytes(bytes, *this);
  } catch (const Exception&) {
    return false;
  }
  return true;
}
