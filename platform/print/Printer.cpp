#include "platform/print/Printer.h"
#include "platform/core/ButtonIds.h"
#include "platform/core/QtText.h"

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include "platform/core/Exceptions.h"
#include "platform/graphics/PainterCanvas.h"

using namespace vx;

namespace {

// The whole spool file, read through its descriptor (it has no name).
bool ReadSpool(int fd, std::string& out) {
  out.clear();
  char buf[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

void WriteSpool(int fd, const std::string& content) {
  if (::ftruncate(fd, 0) != 0)
    throw EPrinterError(std::string("cannot rewrite the print job's file: ") + std::strerror(errno));
  for (size_t at = 0; at < content.size();) {
    const ssize_t n = ::pwrite(fd, content.data() + at, content.size() - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw EPrinterError(std::string("cannot rewrite the print job's file: ") +
                          std::strerror(n < 0 ? errno : ENOSPC));
    at += static_cast<size_t>(n);
  }
}

// Qt writes the page box in whole points, so a sheet that is no whole number of points came
// out up to 0.18 mm short or long (100 mm as 99.8 mm). The box is rewritten with the sheet's
// own size and the cross-reference table moved along; a file of another shape stays as is.
void SetExactPageBox(int fd, QSizeF mm) {
  std::string pdf;
  if (!ReadSpool(fd, pdf)) return;
  char box[64];
  std::snprintf(box, sizeof box, "%.3f %.3f]", mm.width() * 72.0 / 25.4, mm.height() * 72.0 / 25.4);
  const std::string key = "/MediaBox [0 0 ";
  std::string out;
  out.reserve(pdf.size() + 256);
  std::vector<std::pair<size_t, long>> shifts;  // from this old offset on, moved by this much
  long delta = 0;
  size_t from = 0;
  for (size_t p; (p = pdf.find(key, from)) != std::string::npos;) {
    const size_t start = p + key.size(), end = pdf.find(']', start);
    if (end == std::string::npos) return;
    out.append(pdf, from, start - from);
    out += box;
    delta += static_cast<long>(std::strlen(box)) - static_cast<long>(end + 1 - start);
    shifts.emplace_back(end + 1, delta);
    from = end + 1;
  }
  if (shifts.empty()) return;
  out.append(pdf, from, std::string::npos);
  auto moved = [&](size_t old) {
    long d = 0;
    for (const auto& [at, by] : shifts)
      if (old >= at) d = by;
    return static_cast<size_t>(static_cast<long>(old) + d);
  };

  const size_t sx = out.rfind("startxref");
  if (sx == std::string::npos) return;
  size_t numAt = out.find_first_of("0123456789", sx + 9);
  if (numAt == std::string::npos) return;
  size_t numEnd = out.find_first_not_of("0123456789", numAt);
  const size_t xref = moved(std::stoul(out.substr(numAt, numEnd - numAt)));
  unsigned first = 0, count = 0;
  int used = 0;
  if (out.compare(xref, 4, "xref") != 0 ||
      std::sscanf(out.c_str() + xref, "xref %u %u%n", &first, &count, &used) != 2)
    return;
  size_t entry = out.find_first_of("0123456789", xref + static_cast<size_t>(used));
  for (unsigned i = 0; i < count; ++i, entry += 20) {
    if (entry + 20 > out.size()) return;
    if (out[entry + 17] != 'n') continue;
    char offset[16];
    std::snprintf(offset, sizeof offset, "%010zu", moved(std::stoul(out.substr(entry, 10))));
    out.replace(entry, 10, offset);
  }
  out.replace(numAt, numEnd - numAt, std::to_string(xref));
  WriteSpool(fd, out);
}

}  // namespace

// The job's PDF is spooled to a file that is unlinked as soon as it is made, so a print killed
// at any moment (even by SIGKILL) leaves nothing behind in the temporary folder: the kernel
// frees the file with the last descriptor. Whatever reads the spool reads it through that
// descriptor (SpoolPath names it for the print system).
struct TPrinter::TJob {
  int Fd = -1;
  std::unique_ptr<QFile> Spool;
  QSizeF PaperMm;  // the sheet as it leaves the printer
  std::unique_ptr<QPdfWriter> Writer;
  std::unique_ptr<QPainter> Painter;
  TPageMetrics Metrics;
  std::vector<uint8_t> DevMode;
  String Printer;

  // Printer dots, origin at the printable area's corner; the PDF's own unit is a dot of the
  // horizontal resolution, so the vertical axis is stretched when the two differ.
  void Prepare() {
    QPainter& p = *Painter;
    p.resetTransform();
    p.scale(1.0, double(Metrics.LogPixelsX) / Metrics.LogPixelsY);
    p.translate(Metrics.PhysicalOffsetX, Metrics.PhysicalOffsetY);
    p.setClipRect(QRectF(0, 0, Metrics.HorzRes, Metrics.VertRes));
  }
  std::string SpoolPath() const { return "/proc/self/fd/" + std::to_string(Fd); }
  // Ends the painting and flushes the PDF into the spool file.
  void FinishPdf() noexcept {
    if (Painter) Painter->end();
    Painter.reset();
    Writer.reset();
    if (Spool) Spool->flush();
  }
  ~TJob() {
    FinishPdf();
    Spool.reset();
    if (Fd >= 0) ::close(Fd);
  }
};

TPrinter::TPrinter() = default;

TPrinter::~TPrinter() {
  if (job_) Abort();
  if (devMode_) GlobalFree(devMode_);
}

std::vector<String> TPrinter::Printers() {
  std::vector<String> names;
  for (const auto& e : PrintSystem().EnumPrinters()) names.push_back(e.Name);
  return names;
}

bool TPrinter::EnsureCurrent() {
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
  if (name == current_ && devMode_) return;
  current_ = name;
  ResetDevMode();
}

void TPrinter::ResetDevMode() {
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
  return index >= 0 && static_cast<size_t>(index) < names.size() ? names[static_cast<size_t>(index)]
                                                                  : String();
}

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
  PrintSystem().GetDriverCaps(current_, caps);
  device = current_;
  driver = caps.DriverName;
  port = caps.PortName;
  if (!devMode_) ResetDevMode();
  devMode = devMode_;
}

void TPrinter::SetPrinter(StringView device, StringView, StringView, HGLOBAL devMode) {
  if (job_) throw EPrinterError("cannot change the printer while printing");
  String found;
  std::vector<String> names = Printers();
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
  std::vector<uint8_t> bytes(p, p + GlobalSize(devMode_));
  GlobalUnlock(devMode_);
  return bytes;
}

TPrinterOrientation TPrinter::Orientation() {
  if (!EnsureCurrent()) return TPrinterOrientation::poPortrait;
  std::vector<uint8_t> dm = DevModeBytes();
  return TDevModeView(dm).Orientation() == DMORIENT_LANDSCAPE ? TPrinterOrientation::poLandscape
                                                             : TPrinterOrientation::poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation o) {
  if (job_) throw EPrinterError("cannot change the orientation while printing");
  if (!EnsureCurrent()) return;
  uint8_t* p = GlobalLock(devMode_);
  size_t size = GlobalSize(devMode_);
  TDevModeEdit e(p, size);
  e.SetFields(e.Fields() | DM_ORIENTATION);
  e.SetOrientation(o == TPrinterOrientation::poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
  PrintSystem().DocumentProperties(current_, p, size, p, size, DM_IN_BUFFER | DM_OUT_BUFFER);
  GlobalUnlock(devMode_);
}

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
  if (!canvas_) canvas_ = std::make_unique<TPainterCanvas>();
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
  if (m.LogPixelsX <= 0 || m.LogPixelsY <= 0 || m.PhysicalWidth <= 0 || m.PhysicalHeight <= 0)
    throw EPrinterError("the printer reports no paper size");

  std::string tmpl = QDir::tempPath().toStdString() + "/vxjob-XXXXXX";
  job->Fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (job->Fd < 0)
    throw EPrinterError("cannot create a temporary file for the print job in " +
                        QDir::tempPath().toStdString() + ": " + std::strerror(errno));
  ::unlink(tmpl.c_str());
  job->Spool = std::make_unique<QFile>();
  if (!job->Spool->open(job->Fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
    throw EPrinterError("cannot open the print job's file");
  job->Writer = std::make_unique<QPdfWriter>(job->Spool.get());
  job->Writer->setResolution(m.LogPixelsX);
  // The sheet as it leaves the printer: a landscape page is a wide page. Its size comes from
  // the paper in 0.1 mm, not from whole device dots, which fall short by up to a dot.
  TDriverCaps caps;
  PrintSystem().GetDriverCaps(current_, caps);
  const TResolvedSettings s = ResolveDevMode(caps, job->DevMode.data(), job->DevMode.size());
  QSizeF mm(s.Paper.Width / 10.0, s.Paper.Height / 10.0);
  if (s.Landscape) mm.transpose();
  if (mm.isEmpty())
    mm = QSizeF(m.PhysicalWidth * 25.4 / m.LogPixelsX, m.PhysicalHeight * 25.4 / m.LogPixelsY);
  job->PaperMm = mm;
  job->Writer->setPageLayout(QPageLayout(QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  job->Writer->setTitle(ToQString(title_));
  job->Writer->setCreator(QStringLiteral("vxreport"));
  job->Painter = std::make_unique<QPainter>();
  if (!job->Painter->begin(job->Writer.get())) throw EPrinterError("cannot start the print job");
  job->Prepare();
  Canvas().Font().SetPixelsPerInch(m.LogPixelsY);
  canvas_->SetPainter(job->Painter.get());
  job_ = std::move(job);
  aborted_ = false;
  pageNumber_ = 1;
}

void TPrinter::NewPage() {
  if (!job_) throw EPrinterError("no print job is running");
  job_->Writer->newPage();
  job_->Prepare();
  canvas_->SetPainter(job_->Painter.get());
  ++pageNumber_;
}

void TPrinter::EndDoc() {
  if (!job_) throw EPrinterError("no print job is running");
  // The job is over from here on, whether the printer takes it or not: a refused job leaves
  // the printer free for the next one and no file behind.
  std::unique_ptr<TJob> job = std::move(job_);
  pageNumber_ = 0;
  canvas_->SetPainter(nullptr);
  job->FinishPdf();
  SetExactPageBox(job->Fd, job->PaperMm);
  TPrintJob pj;
  pj.Printer = job->Printer;
  pj.Title = title_;
  pj.DevMode = job->DevMode;
  pj.PdfPath = job->SpoolPath();
  lastJobId_ = PrintSystem().SubmitJob(pj);
}

void TPrinter::Abort() noexcept {
  if (!job_) return;
  std::unique_ptr<TJob> job = std::move(job_);
  if (canvas_) canvas_->SetPainter(nullptr);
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
  if (!GlobalPrinter()) GlobalPrinter() = std::make_unique<TPrinter>();
  return *GlobalPrinter();
}

void ResetPrinter() { GlobalPrinter().reset(); }
