/*
 * Implements the printer object over the process-wide print system: it keeps a current printer
 * name and its device mode in a global memory handle, and turns what is drawn on its canvas into a
 * PDF job. The current printer falls back to the default one whenever its name is no longer
 * listed, and changes of printer or orientation are refused while a job runs. BeginDoc creates an
 * unlinked spool file and a PDF writer feeding it, then points the canvas at that writer; NewPage
 * ends one page and opens the next; EndDoc finishes the PDF and submits it by the descriptor's
 * path; Abort drops it. One printer per process is created lazily.
 */
#include "platform/print/Printer.h"
#include "platform/core/ButtonIds.h"
#include "platform/core/QtText.h"

#include <QDir>
#include <QSizeF>
#include <span>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include "platform/core/Exceptions.h"
#include "platform/graphics/PainterCanvas.h"
#include "platform/graphics/PdfPlayback.h"

using namespace vx;

namespace {

// Hands the PDF to the job's spool file as the writer makes it.
void WriteAll(int fd, std::span<const uint8_t> bytes) {
  // Short writes resume at `at` and an interrupted write is retried; a write that takes nothing is
  // reported as ENOSPC, because errno is not set then.
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw EPrinterError(std::string("cannot write the print job's file: ") +
                          std::strerror(n < 0 ? errno : ENOSPC));
    at += static_cast<size_t>(n);
  }
}

// The printer's canvas: while a job runs, what it draws goes to the job's PDF; otherwise it
// only measures text and keeps its state.
class TJobCanvas : public TPainterCanvas {
 public:
  TPdfOutput* Out = nullptr;

 protected:
  // With no job, drawing operations are dropped, so the canvas can still measure text.
  void Emit(TPaintOp&& op) override {
    if (Out) Out->Play(op);
  }
};

}  // namespace

// The job's PDF is spooled to a file that is unlinked as soon as it is made, so a print killed
// at any moment (even by SIGKILL) leaves nothing behind in the temporary folder: the kernel
// frees the file with the last descriptor. Whatever reads the spool reads it through that
// descriptor (SpoolPath names it for the print system).
struct TPrinter::TJob {
  // Stays -1 until the spool file is made, so the destructor closes only a real descriptor.
  int Fd = -1;
  QSizeF PaperMm;  // the sheet as it leaves the printer
  std::unique_ptr<TPdfOutput> Out;
  TPageMetrics Metrics;
  std::vector<uint8_t> DevMode;
  String Printer;

  // Printer dots, origin at the printable area's corner, clipped to that area; a dot is
  // 1/LogPixelsX inch across and 1/LogPixelsY inch down.
  void BeginPage() {
    const TPageMetrics& m = Metrics;
    // Dots become PDF points (72 per inch) after the offset is added, e.g. at 600 dpi kx is 0.12,
    // so a PhysicalOffsetX of 100 dots puts dot 0 at 12 points.
    const double kx = 72.0 / m.LogPixelsX, ky = 72.0 / m.LogPixelsY;
    const QTransform base = QTransform::fromTranslate(m.PhysicalOffsetX, m.PhysicalOffsetY) *
                            QTransform::fromScale(kx, ky);
    Out->BeginPage(PaperMm.width(), PaperMm.height(), base,
                   base.mapRect(QRectF(0, 0, m.HorzRes, m.VertRes)));
  }
  // Opening this path reaches the unlinked file only while Fd is open, and only from this process.
  std::string SpoolPath() const { return "/proc/self/fd/" + std::to_string(Fd); }
  ~TJob() {
    // The writer, whose sink writes to Fd, is destroyed before Fd is closed.
    Out.reset();
    if (Fd >= 0) ::close(Fd);
  }
};

TPrinter::TPrinter() = default;

TPrinter::~TPrinter() {
  // A running job is dropped and the device-mode handle freed with the printer.
  if (job_) Abort();
  if (devMode_) GlobalFree(devMode_);
}

std::vector<String> TPrinter::Printers() {
  std::vector<String> names;
  for (const auto& e : PrintSystem().EnumPrinters()) names.push_back(e.Name);
  return names;
}

bool TPrinter::EnsureCurrent() {
  // A remembered printer is kept only while the print system still lists it; otherwise the default
  // is selected, which reloads the driver defaults.
  if (!current_.empty() && PrintSystem().PrinterExists(current_)) return true;
  String def = PrintSystem().GetDefaultPrinter();
  if (def.empty()) {
    current_.clear();
    return false;
  }
  Select(def);
  return true;
}

void TPrinter::Select(const String& name) {
  // Reselecting the same printer keeps the user's settings; any other case reloads the driver
  // defaults.
  if (name == current_ && devMode_) return;
  current_ = name;
  ResetDevMode();
}

void TPrinter::ResetDevMode() {
  // The handle is freed and zeroed before the read, so a throw leaves no handle rather than a
  // stale one.
  if (devMode_) GlobalFree(devMode_);
  devMode_ = 0;
  std::vector<uint8_t> def;
  if (PrintSystem().DocumentProperties(current_, &def, nullptr, DM_OUT_BUFFER) != idOK)
    throw EPrinterError("cannot read the settings of " + ToUtf8(current_) + ": " +
                        PrintSystem().LastError());
  devMode_ = GlobalAlloc(GHND, def.size());
  std::memcpy(GlobalLock(devMode_), def.data(), def.size());
  GlobalUnlock(devMode_);
}

String TPrinter::PrinterName(int index) {
  const std::vector<String> names = Printers();
  // Out-of-range indices give an empty name instead of throwing.
  return index >= 0 && static_cast<size_t>(index) < names.size() ? names[static_cast<size_t>(index)]
                                                                  : String();
}

// The index counts hidden printers too, as Printers() lists them all.
int TPrinter::PrinterIndex() {
  if (!EnsureCurrent()) return -1;
  std::vector<String> names = Printers();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == current_) return static_cast<int>(i);
  return -1;
}

void TPrinter::SetPrinterIndex(int index) {
  if (job_) throw EPrinterError("cannot change the printer while printing");
  if (index == -1) {
    String def = PrintSystem().GetDefaultPrinter();
    if (def.empty()) throw EPrinterError("there is no default printer");
    Select(def);
    return;
  }
  std::vector<String> names = Printers();
  if (index < 0 || static_cast<size_t>(index) >= names.size())
    throw EPrinterError("printer index " + std::to_string(index) + " is out of range");
  Select(names[static_cast<size_t>(index)]);
}

void TPrinter::GetPrinter(String& device, String& driver, String& port, HGLOBAL& devMode) {
  if (!EnsureCurrent()) throw EPrinterError("no printer is installed");
  TDriverCaps caps;
  // The result is not checked; a printer without capabilities leaves the driver and port names as
  // TDriverCaps defaults them.
  PrintSystem().GetDriverCaps(current_, caps);
  device = current_;
  driver = caps.DriverName;
  port = caps.PortName;
  // The caller receives the printer's own handle, not a copy.
  if (!devMode_) ResetDevMode();
  devMode = devMode_;
}

void TPrinter::SetPrinter(StringView device, StringView, StringView, HGLOBAL devMode) {
  if (job_) throw EPrinterError("cannot change the printer while printing");
  String found;
  std::vector<String> names = Printers();
  // An exact match is preferred; only then is the first case-insensitive match taken. Driver and
  // port are ignored.
  for (const auto& n : names)
    if (n == device) found = n;
  if (found.empty())
    for (const auto& n : names)
      if (UpperCase(n) == UpperCase(device)) {
        found = n;
        break;
      }
  if (found.empty()) throw EPrinterError("no printer named " + ToUtf8(device));
  current_ = found;
  // A null handle loads the defaults; a different handle is adopted and the old one freed, so the
  // printer then frees the adopted one itself; the same handle is kept as it is.
  if (devMode == 0) {
    ResetDevMode();
  } else if (devMode != devMode_) {
    if (devMode_) GlobalFree(devMode_);
    devMode_ = devMode;
  }
}

std::vector<uint8_t> TPrinter::DevModeBytes() {
  if (!devMode_) return {};
  const uint8_t* p = GlobalLock(devMode_);
  // The whole block, as GlobalSize reports it, is copied.
  std::vector<uint8_t> bytes(p, p + GlobalSize(devMode_));
  GlobalUnlock(devMode_);
  return bytes;
}

TPrinterOrientation TPrinter::Orientation() {
  if (!EnsureCurrent()) return TPrinterOrientation::poPortrait;
  std::vector<uint8_t> dm = DevModeBytes();
  // Anything but a landscape orientation reads as portrait.
  return TDevModeView(dm).Orientation() == DMORIENT_LANDSCAPE ? TPrinterOrientation::poLandscape
                                                             : TPrinterOrientation::poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation o) {
  if (job_) throw EPrinterError("cannot change the orientation while printing");
  if (!EnsureCurrent()) return;
  // The image is edited in place and then merged by the driver in the same block, so the stored
  // settings stay consistent with what the driver accepts; the return value is not checked.
  uint8_t* p = GlobalLock(devMode_);
  size_t size = GlobalSize(devMode_);
  TDevModeEdit e(p, size);
  e.SetFields(e.Fields() | DM_ORIENTATION);
  e.SetOrientation(o == TPrinterOrientation::poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
  PrintSystem().DocumentProperties(current_, p, size, p, size, DM_IN_BUFFER | DM_OUT_BUFFER);
  GlobalUnlock(devMode_);
}

// Metrics are recomputed from the current device mode on every call; unknown indices give 0.
int TPrinter::GetDeviceCaps(int index) {
  if (!EnsureCurrent()) return 0;
  std::vector<uint8_t> dm = DevModeBytes();
  TPageMetrics m = PrintSystem().PageMetrics(current_, dm.data(), dm.size());
  switch (index) {
    case LOGPIXELSX: return m.LogPixelsX;
    case LOGPIXELSY: return m.LogPixelsY;
    case PHYSICALWIDTH: return m.PhysicalWidth;
    case PHYSICALHEIGHT: return m.PhysicalHeight;
    case HORZRES: return m.HorzRes;
    case VERTRES: return m.VertRes;
    case PHYSICALOFFSETX: return m.PhysicalOffsetX;
    case PHYSICALOFFSETY: return m.PhysicalOffsetY;
    case BITSPIXEL: return m.BitsPixel;
    case PLANES: return m.Planes;
    default: return 0;
  }
}

TCanvas& TPrinter::Canvas() {
  // Created on first use and kept across jobs, so its state outlives a document.
  if (!canvas_) canvas_ = std::make_unique<TJobCanvas>();
  return *canvas_;
}

void TPrinter::BeginDoc() {
  if (job_) throw EPrinterError("a print job is already running");
  if (!EnsureCurrent()) throw EPrinterError("no printer is installed");
  auto job = std::make_unique<TJob>();
  job->Printer = current_;
  job->DevMode = DevModeBytes();
  job->Metrics = PrintSystem().PageMetrics(current_, job->DevMode.data(), job->DevMode.size());
  const TPageMetrics& m = job->Metrics;
  // Checked before any file exists, so a refusal leaves nothing to clean up.
  if (m.LogPixelsX <= 0 || m.LogPixelsY <= 0 || m.PhysicalWidth <= 0 || m.PhysicalHeight <= 0)
    throw EPrinterError("the printer reports no paper size");

  std::string tmpl = QDir::tempPath().toStdString() + "/vxjob-XXXXXX";
  // O_CLOEXEC keeps the descriptor out of programs this process executes; mkostemp writes the
  // chosen name into `tmpl`, which unlink then uses.
  job->Fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (job->Fd < 0)
    throw EPrinterError("cannot create a temporary file for the print job in " +
                        QDir::tempPath().toStdString() + ": " + std::strerror(errno));
  ::unlink(tmpl.c_str());
  // The sheet as it leaves the printer: a landscape page is a wide page. Its size comes from
  // the paper in 0.1 mm, not from whole device dots, which fall short by up to a dot.
  TDriverCaps caps;
  PrintSystem().GetDriverCaps(current_, caps);
  const TResolvedSettings s = ResolveDevMode(caps, job->DevMode.data(), job->DevMode.size());
  // Paper is in tenths of a millimetre: A4's 2100 x 2970 becomes 210 x 297 mm, or 297 x 210 mm in
  // landscape.
  QSizeF mm(s.Paper.Width / 10.0, s.Paper.Height / 10.0);
  if (s.Landscape) mm.transpose();
  if (mm.isEmpty())
    mm = QSizeF(m.PhysicalWidth * 25.4 / m.LogPixelsX, m.PhysicalHeight * 25.4 / m.LogPixelsY);
  job->PaperMm = mm;
  TPdfOutputOptions options;
  options.Title = title_;
  options.CosmeticDpi = m.LogPixelsX;
  const int fd = job->Fd;
  // Each chunk the writer produces goes straight to the spool file, and a failed write surfaces as
  // EPrinterError from the writer's call.
  job->Out = std::make_unique<TPdfOutput>([fd](std::span<const uint8_t> b) { WriteAll(fd, b); },
                                          options);
  job->BeginPage();
  // Text is then measured in vertical device dots.
  Canvas().Font().SetPixelsPerInch(m.LogPixelsY);
  static_cast<TJobCanvas&>(*canvas_).Out = job->Out.get();
  // job_ is set only after every step succeeded; an earlier throw destroys the local job, closing
  // its file.
  job_ = std::move(job);
  aborted_ = false;
  pageNumber_ = 1;
}

void TPrinter::NewPage() {
  if (!job_) throw EPrinterError("no print job is running");
  // Other exceptions are rewrapped, so callers only ever see EPrinterError.
  try {
    job_->Out->EndPage();
    job_->BeginPage();
  } catch (const EPrinterError&) {
    throw;
  } catch (const std::exception& e) {
    throw EPrinterError(e.what());
  }
  ++pageNumber_;
}

void TPrinter::EndDoc() {
  if (!job_) throw EPrinterError("no print job is running");
  // The job is over from here on, whether the printer takes it or not: a refused job leaves
  // the printer free for the next one and no file behind.
  std::unique_ptr<TJob> job = std::move(job_);
  pageNumber_ = 0;
  // Detached before finishing, so nothing drawn from here reaches a closed job.
  static_cast<TJobCanvas&>(*canvas_).Out = nullptr;
  try {
    job->Out->Finish();
  } catch (const EPrinterError&) {
    throw;
  } catch (const std::exception& e) {
    throw EPrinterError(e.what());
  }
  TPrintJob pj;
  pj.Printer = job->Printer;
  pj.Title = title_;
  pj.DevMode = job->DevMode;
  // The local `job` keeps the descriptor open until SubmitJob returns, so the backend can read the
  // spool; the file goes away when `job` is destroyed on return.
  pj.PdfPath = job->SpoolPath();
  // lastJobId_ changes only when the submission succeeds.
  lastJobId_ = PrintSystem().SubmitJob(pj);
}

// Destroying the job closes its descriptor, which discards the unlinked spool file; nothing is
// submitted.
void TPrinter::Abort() noexcept {
  if (!job_) return;
  std::unique_ptr<TJob> job = std::move(job_);
  if (canvas_) static_cast<TJobCanvas&>(*canvas_).Out = nullptr;
  job.reset();
  aborted_ = true;
  pageNumber_ = 0;
}

namespace {
std::unique_ptr<TPrinter>& GlobalPrinter() {
  static std::unique_ptr<TPrinter> printer;
  return printer;
}
}  // namespace

TPrinter& Printer() {
  // Created on first use; ResetPrinter destroys it, and its destructor aborts a running job.
  if (!GlobalPrinter()) GlobalPrinter() = std::make_unique<TPrinter>();
  return *GlobalPrinter();
}

void ResetPrinter() { GlobalPrinter().reset(); }
