// The print system: the spooler operations the printer settings and the printer object rely
// on, over a list of backends (CUPS queues, the built-in PDF printer, test printers).
//
// The operations keep the spooler's shape (enumeration with attributes, the default printer,
// device capabilities by capability code, document properties by mode flags, the forms
// database, jobs) but take plain C++ types. Printers of all backends form one list, in backend
// order, each backend's printers in its own stable order.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "platform/core/ButtonIds.h"  // DocumentProperties answers idOK or idCancel
#include "platform/core/Types.h"
#include "platform/print/Driver.h"
#include "platform/print/FormsDatabase.h"

enum : uint32_t {
  PRINTER_ATTRIBUTE_DEFAULT = 0x4,
  PRINTER_ATTRIBUTE_NETWORK = 0x10,
  PRINTER_ATTRIBUTE_HIDDEN = 0x20,
  PRINTER_ATTRIBUTE_LOCAL = 0x40,
};

// Capability codes of DeviceCapabilities.
enum : uint16_t {
  DC_PAPERS = 2,         // paper numbers (uint16)
  DC_PAPERSIZE = 3,      // paper sizes in tenths of a millimetre (portrait)
  DC_BINS = 6,           // source numbers (uint16)
  DC_BINNAMES = 12,      // source names, at most 24 code units each
  DC_ENUMRESOLUTIONS = 13,  // resolutions (x, y dpi)
  DC_PAPERNAMES = 16,    // paper names, at most 64 code units each
  DC_COPIES = 18,        // the highest copy count
};

// Mode flags of DocumentProperties.
enum : uint32_t { DM_OUT_BUFFER = 2, DM_IN_PROMPT = 4, DM_IN_BUFFER = 8 };

// GetDeviceCaps indices.
enum : int {
  HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, LOGPIXELSX = 88, LOGPIXELSY = 90,
  PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111, PHYSICALOFFSETX = 112, PHYSICALOFFSETY = 113,
};

namespace vx {

// One entry of the printer enumeration (level 4: name, server, attributes).
struct TPrinterEntry {
  String Name;
  String ServerName;  // empty for a local queue
  uint32_t Attributes = PRINTER_ATTRIBUTE_LOCAL;
};

// A print job: a finished PDF (a file or bytes), its title and the device mode it was made
// with. The backend prints the PDF with the options of the device mode.
struct TPrintJob {
  String Printer;
  String Title;
  std::vector<uint8_t> DevMode;
  std::string PdfPath;           // used when not empty
  std::vector<uint8_t> PdfData;  // otherwise
};

class TPrintBackend {
 public:
  virtual ~TPrintBackend() = default;
  // The backend's printers in a stable order. Never blocks for long: a backend whose server
  // does not answer lists nothing.
  virtual std::vector<TPrinterEntry> Printers() = 0;
  // The backend's default printer, or empty.
  virtual String DefaultPrinter() = 0;
  // What the printer offers, without the user forms (the print system adds those). false for
  // a printer the backend does not know.
  virtual bool Caps(StringView printer, TDriverCaps& caps) = 0;
  // Why the backend's printers or capabilities could not be read last time (e.g. its server
  // did not answer), or empty; it goes into the error of a job for a printer not found.
  virtual std::string Problem() { return {}; }
  // Hands a job over; returns the job's id. Throws EPrinterError when it cannot.
  virtual int Submit(const TPrintJob& job, const TDriverCaps& caps,
                     const TResolvedSettings& settings) = 0;
};

class TPrintSystem {
 public:
  TPrintSystem();  // no backends; the forms database at its default path
  ~TPrintSystem();

  void AddBackend(std::unique_ptr<TPrintBackend> backend);
  TFormsDatabase& Forms() { return forms_; }

  // EnumPrinters: every printer of every backend, hidden ones included, in the system's order.
  // Returns false when no backend could be asked (never happens with our backends).
  bool EnumPrinters(std::vector<TPrinterEntry>& out);
  std::vector<TPrinterEntry> EnumPrinters();
  // GetDefaultPrinter: the first backend's default, else the first printer that is not
  // hidden; empty when there is no printer.
  String GetDefaultPrinter();
  bool PrinterExists(StringView printer);

  // The printer's capabilities with the user forms appended to its papers (only for drivers
  // that print custom sizes). false for an unknown printer.
  bool GetDriverCaps(StringView printer, TDriverCaps& caps);

  // DeviceCapabilities: fills the list the capability names and returns the entry count, or
  // -1 for an unknown printer or capability. Names are cut to their field's length (64 code
  // units for papers, 24 for sources). Any output pointer may be null (count only).
  //   DC_PAPERNAMES, DC_BINNAMES -> names;  DC_PAPERS, DC_BINS -> numbers;
  //   DC_PAPERSIZE, DC_ENUMRESOLUTIONS -> points;  DC_COPIES -> returns the maximum.
  int DeviceCapabilities(StringView device, StringView port, uint16_t capability,
                         std::vector<String>* names = nullptr,
                         std::vector<uint16_t>* numbers = nullptr,
                         std::vector<TPoint>* points = nullptr);

  // DocumentProperties. Mode 0: returns the size of a whole image of this printer.
  // DM_OUT_BUFFER alone: writes the driver's defaults. DM_IN_BUFFER: merges `in` as the driver
  // does (see MergeDevMode); DM_IN_PROMPT: then shows the document-properties dialog through
  // the installed prompt (see SetDocumentPropertiesPrompt below; the ui layer's dialog runs
  // through DialogHandler()). Returns IDOK (1), IDCANCEL (2) when the dialog was cancelled
  // (the output is then not written), or -1 on error (unknown printer, malformed input, output
  // buffer too small, DM_IN_PROMPT with no prompt installed; LastError() says which). `out` and
  // `in` may be the same block.
  int DocumentProperties(StringView printer, uint8_t* out, size_t outSize, const uint8_t* in,
                         size_t inSize, uint32_t mode);
  int DocumentProperties(StringView printer, std::vector<uint8_t>* out,
                         const std::vector<uint8_t>* in, uint32_t mode);
  const std::string& LastError() const { return lastError_; }

  // The forms database, through a printer as the spooler does it (the forms are shared by all
  // printers). AddForm refuses a name the printer already lists or the database holds; SetForm
  // needs an existing user form; DeleteForm removes one. true on success.
  bool AddForm(StringView printer, const TFormInfo& form);
  bool SetForm(StringView printer, StringView name, const TFormInfo& form);
  bool DeleteForm(StringView printer, StringView name);

  // The page metrics of a device mode on a printer (an unusable image counts as the driver's
  // defaults); all zero for an unknown printer.
  TPageMetrics PageMetrics(StringView printer, const uint8_t* devMode, size_t size);

  // Submits a job; returns its id. Throws EPrinterError for an unknown printer or a backend
  // that refuses the job.
  int SubmitJob(const TPrintJob& job);

 private:
  TPrintBackend* BackendOf(StringView printer);
  std::vector<std::unique_ptr<TPrintBackend>> backends_;
  TFormsDatabase forms_;
  std::string lastError_;
};

// The document-properties dialog, as the print system asks for it. The dialog belongs to the
// ui layer, above this one, so the print system only declares the hook and the ui layer
// installs its dialog at start (its Dialogs.cpp says how). The prompt shows
// `settings` for `printer`; on confirmation it writes the choices back and returns true.
using TDocumentPropertiesPrompt = bool (*)(StringView printer, const TDriverCaps& caps,
                                           TResolvedSettings& settings);
// The prompt in force; nullptr when none is installed (a program without the ui layer), and
// DocumentProperties then refuses DM_IN_PROMPT with -1.
TDocumentPropertiesPrompt DocumentPropertiesPrompt();
// Installs a prompt (nullptr: none) and returns the previous one.
TDocumentPropertiesPrompt SetDocumentPropertiesPrompt(TDocumentPropertiesPrompt prompt);

// The process-wide print system. The first use creates the default one: the built-in PDF
// printer first (so that its name is never shadowed by a queue whose name it contains), then
// the CUPS queues of the server libcups is configured for, when that server answers quickly.
TPrintSystem& PrintSystem();
// Replaces the process-wide print system (tests install an in-memory one); returns the old one.
// Passing nullptr goes back to creating the default one on next use.
std::unique_ptr<TPrintSystem> SetPrintSystem(std::unique_ptr<TPrintSystem> system);
std::unique_ptr<TPrintSystem> CreateDefaultPrintSystem();

// Sets up a print system for the scope of a test and restores the previous one afterwards.
class TPrintSystemScope {
 public:
  explicit TPrintSystemScope(std::unique_ptr<TPrintSystem> system)
      : previous_(SetPrintSystem(std::move(system))) {}
  ~TPrintSystemScope() { SetPrintSystem(std::move(previous_)); }
  TPrintSystemScope(const TPrintSystemScope&) = delete;
  TPrintSystemScope& operator=(const TPrintSystemScope&) = delete;

 private:
  std::unique_ptr<TPrintSystem> previous_;
};

}  // namespace vx
