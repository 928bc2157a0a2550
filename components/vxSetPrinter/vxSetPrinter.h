// TvxSetPrinter: one printer selection with a private copy of that printer's device settings
// (a whole device-mode image, driver-private part included), the printer/paper/source lists,
// user-defined papers, the two printer dialogs and the settings file.
//
// All printing goes through the one global printer object, which several settings
// components share. So a component never trusts the global object's state: before it reads
// or changes a device setting it makes the global object carry its own printer and stored
// image again (LockDevMode / CallSetting), and after each change it captures the validated
// result back (CaptureSettings).
//
// Choices of this implementation where the platform leaves room:
//  - a device-mode block the driver cannot read at all (a corrupt image of the right size from
//    a file) is an error of the driver call: a property writer raises EPrinterError, and
//    restoring settings falls back to orientation, paper and source on the driver's defaults;
//  - property reads use the block last obtained from the printer object; when another
//    component's selection has replaced that block since, they answer from the captured image;
//  - a user paper name beyond the forms database's 63 characters is not registered (the size
//    check alone decides SetUserPaper); the device mode keeps its first 31 characters.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Events.h"
#include "platform/core/StringList.h"
#include "platform/core/Types.h"
#include "platform/print/GlobalMemory.h"
#include "platform/print/PrinterOrientation.h"

class TReader;
class TWriter;
namespace vx {
struct TPrinterEntry;
}

using TvxPrtDialogCloseEvent = std::function<void(TObject* Sender, int ID)>;

// Declares nothing; the component never creates one, so its Properties is always nil.
class TvxPrinterProperties : public TPersistent {};

class TvxSetPrinter : public TComponent {
 public:
  explicit TvxSetPrinter(TComponent* AOwner);
  ~TvxSetPrinter() override;

  // --- selection (published PrinterName; public PrinterNumber, dsPrinterName) ---
  TvxPrinterProperties* Properties() const { return nullptr; }
  String PrinterName() const;
  void SetPrinterName(const String& Value);
  Integer PrinterNumber() const { return FPrinterNumber; }
  void SetPrinterNumber(Integer Value);
  const String& dsPrinterName() const { return FdsPrinterName; }
  void SetdsPrinterName(const String& Value) { FdsPrinterName = Value; }
  // A fresh enumeration's count, hidden printers included; FPrintersCount is not updated.
  static Integer PrintersCount();

  // --- device-mode properties ---
  TPrinterOrientation Orientation() const;
  void SetOrientationProp(TPrinterOrientation Value);
  Integer PaperNumber() const;
  void SetPaperNumberProp(Integer Value);
  Integer BinNumber() const;
  void SetBinNumber(Integer Value);
  Integer Color() const;
  void SetColor(Integer Value);
  Integer Collate() const;
  void SetCollate(Integer Value);
  Integer Copies() const;
  void SetCopies(Integer Value);
  Integer Duplex() const;
  void SetDuplex(Integer Value);
  Integer DriverVersion() const;
  Integer ColorBit() const;
  String PaperName() const;
  void SetPaperNameProp(const String& Value);
  String BinName() const;
  void SetBinNameProp(const String& Value);

  // The verifying setters: write, then report whether the value reads back as requested.
  bool SetPaperName(const String& PaperStr);
  bool SetPaperNumber(Word Index);
  bool SetOrientation(TPrinterOrientation Orient);
  bool SetBinName(const String& BinStr);

  // --- page metrics of the global printer object now, device dots (0 without printer) ---
  Integer YResolution() const;
  Integer XResolution() const;
  Integer PaperWidth() const;
  Integer PaperHeight() const;
  Integer PageWidth() const;
  Integer PageHeight() const;
  Integer TopOffset() const;
  Integer BottomOffset() const;
  Integer LeftOffset() const;
  Integer RightOffset() const;

  // Makes the global printer object carry this component's printer and stored settings.
  void CallSetting();
  // Adopts what the global printer object holds now (GetFlag: driver defaults only).
  void GetPrinterInfo(bool GetFlag);

  // --- lists and user papers; the lists stay owned and are refilled on every read ---
  TStringList* PrinterList();
  TStringList* PaperList();
  TStringList* BinList();
  bool SetUserPaper(const String& UserPaperName, Integer CustomW, Integer CustomH);
  bool DeleteUserPaper(const String& UserPaperName);

  // --- dialogs and persistence ---
  bool ShowDialog();
  bool ShowSetupDialog();
  bool SaveToFile(const String& AFile);
  bool LoadFromFile(const String& AFile);

  // The stored settings image (DevSize bytes, empty when none) and its captured values.
  const std::vector<uint8_t>& Settings() const { return ASettings; }
  Integer DevSize() const { return static_cast<Integer>(ASettings.size()); }

  TvxPrtDialogCloseEvent OnDialogClose;
  TNotifyEvent OnPrinterChange;
  TNotifyEvent OnSetupDialogShow;
  TNotifyEvent OnSetupDialogClose;

  void Loaded() override;
  void DefineProperties(TFiler& Filer) override;
  void DeclareProperties(TPropertyList& props) override;

 private:
  // Each implementation file documents the steps it owns.
  String FindPrinterName(const String& Name) const;
  Integer FindPrinterIndex(const String& Name) const;
  Integer MatchPrinter(const String& Name, std::vector<vx::TPrinterEntry>& entries) const;
  String CurrentPrinterName() const;  // the global printer object's current printer
  void FetchPrinter();                // GetPrinter into the buffers and hPrtHandle
  void SelectPrinter();
  void CaptureSettings();
  void ApplyDevMode(uint8_t* dm, size_t size);
  bool RestoreSettings();
  uint8_t* LockDevMode();
  void UnlockDevMode();
  // LockDevMode, then Edit on the locked block, then UnlockDevMode (also after an error).
  void EditLockedDevMode(const std::function<void(uint8_t* dm, size_t size)>& Edit);
  // The property writer's steps: the value is taken only when the driver declares Field.
  void WriteDevModeField(uint32_t Field, const std::function<void(uint8_t* dm, size_t size)>& Store);
  // The property reader's step: Read on the block as last obtained, or NoPrinter.
  Integer ReadDevModeField(Integer NoPrinter,
                           const std::function<Integer(const uint8_t* dm, size_t size)>& Read) const;
  bool FindPaperNumber(const String& Name, Integer& Number);
  bool RegisterUserForm(const String& Name, Integer W, Integer H);
  bool PaperSizeMatches(Integer W, Integer H) const;
  void ReadDesignValue(TReader& Reader);
  void WriteDesignValue(TWriter& Writer) const;

  String ADevice, ADriver, APort;
  uint8_t* ADevMode = nullptr;
  String FCustomPaperName;
  HGLOBAL hPrtHandle = 0;
  std::vector<uint8_t> ASettings;  // the stored image; DevSize is its size
  // "DevDataSize" as read, kept until "ADevData" says whether the block is usable.
  Integer FStoredDevSize = 0;
  // Every name lookup refreshes the count, including those made by readers.
  mutable Integer FPrintersCount = 0;
  String FPrinterName;
  String FdsPrinterName;
  Integer FPrinterNumber = -1;
  TPrinterOrientation FOrientation = poPortrait;
  String FPaperName;
  Integer FPaperNumber = 0;
  Integer FBinNumber = 0;
  Integer FDriverVersion = 0;
  std::unique_ptr<TStringList> FPrinterList, FPaperList, FBinList;
};
