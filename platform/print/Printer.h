// The global printer object: one current printer with one current device mode, the printer
// list and index, device capabilities computed from the device mode, and print jobs drawn
// through a canvas into a PDF that the print system hands to the printer.
//
// Printer selection follows the platform object the components were written against:
//  - Printers() is the print system's enumeration (hidden printers included), in its order;
//  - SetPrinterIndex(-1) selects the default printer; selecting another printer starts from
//    its driver's default device mode, selecting the current one keeps the device mode;
//  - GetPrinter returns the names and the handle of the current device-mode block, which stays
//    owned by this object (callers lock, edit and unlock it, then call SetPrinter);
//  - SetPrinter with the handle 0 discards the device mode and takes the driver's defaults;
//    with another handle the object adopts (owns) that block.
// Until something is selected, the default printer is current.
#pragma once
#include <memory>
#include <vector>
#include "platform/core/Types.h"
#include "platform/print/GlobalMemory.h"
#include "platform/print/PrinterOrientation.h"
#include "platform/print/PrintSystem.h"

class TCanvas;
namespace vx {
class TPainterCanvas;
}


class TPrinter {
 public:
  TPrinter();
  ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  std::vector<String> Printers();
  // The name at an index of Printers(); empty outside the list.
  String PrinterName(int index);
  // Index of the current printer in Printers(); -1 when there is no printer at all.
  int PrinterIndex();
  // -1: the default printer. Throws EPrinterError for an index outside the list or when no
  // printer is installed.
  void SetPrinterIndex(int index);

  // Throws EPrinterError when no printer is installed.
  void GetPrinter(String& device, String& driver, String& port, HGLOBAL& devMode);
  // `device` must name an installed printer (exactly, or else ignoring case); throws
  // EPrinterError otherwise. Not allowed while printing.
  void SetPrinter(StringView device, StringView driver, StringView port, HGLOBAL devMode);

  TPrinterOrientation Orientation();
  void SetOrientation(TPrinterOrientation orientation);

  // GetDeviceCaps on the printer's device context: LOGPIXELSX/Y, PHYSICALWIDTH/HEIGHT,
  // HORZRES/VERTRES, PHYSICALOFFSETX/Y, BITSPIXEL, PLANES, from the current device mode's
  // paper, orientation and resolution. 0 for other indices or without a printer.
  int GetDeviceCaps(int index);
  int PageWidth() { return GetDeviceCaps(HORZRES); }
  int PageHeight() { return GetDeviceCaps(VERTRES); }

  // The printer canvas. Its device units are printer dots with the origin at the corner of the
  // printable area, as on a printer's device context; outside a job it measures only.
  TCanvas& Canvas();
  const String& Title() const { return title_; }
  void SetTitle(StringView title) { title_ = String(title); }

  // A job: BeginDoc opens page 1, NewPage the next one, EndDoc renders the PDF of the device
  // mode's paper and orientation at the printer's resolution and submits it (throws
  // EPrinterError when the printer refuses it; the job has ended all the same); Abort drops
  // the job and cannot fail, so error paths may call it. BeginDoc throws when a job is
  // already running or no printer is installed.
  void BeginDoc();
  void NewPage();
  void EndDoc();
  void Abort() noexcept;
  bool Printing() const { return job_ != nullptr; }
  bool Aborted() const { return aborted_; }
  int PageNumber() const { return pageNumber_; }
  // Id of the last job submitted (0 before the first).
  int LastJobId() const { return lastJobId_; }

 private:
  bool EnsureCurrent();
  void ResetDevMode();
  std::vector<uint8_t> DevModeBytes();
  void Select(const String& name);

  struct TJob;
  String current_;
  HGLOBAL devMode_ = 0;
  String title_;
  std::unique_ptr<vx::TPainterCanvas> canvas_;
  std::unique_ptr<TJob> job_;
  bool aborted_ = false;
  int pageNumber_ = 0;
  int lastJobId_ = 0;
};

// The one global printer object.
TPrinter& Printer();
// Forgets the global printer object's selection and device mode (tests call it after
// installing another print system).
void ResetPrinter();
