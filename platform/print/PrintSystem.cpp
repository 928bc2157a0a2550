/*
 * Implements the spooler-shaped operations over an ordered list of backends. Enumeration
 * concatenates each backend's printers, and every per-printer call first finds the owning backend
 * by scanning those lists again, so the first backend that lists a name wins. GetDriverCaps is the
 * hub: DeviceCapabilities, DocumentProperties, PageMetrics and SubmitJob all start from its
 * capabilities, which append the shared forms database to drivers that take custom sizes.
 * DocumentProperties builds the driver's default image, optionally merges the input, runs the
 * installed prompt and then copies the image out; the vector overload calls it twice, once for the
 * size. The process-wide instance and the prompt hook live in file-local statics that are created
 * lazily or swapped in.
 */
#include "platform/print/PrintSystem.h"

#include <algorithm>
#include <cstring>
#include "platform/core/ButtonIds.h"
#include "platform/core/Exceptions.h"
#include "platform/print/BuiltinPdfPrinter.h"
#include "platform/print/CupsBackend.h"

namespace vx {

TPrintSystem::TPrintSystem() = default;
TPrintSystem::~TPrintSystem() = default;

void TPrintSystem::AddBackend(std::unique_ptr<TPrintBackend> backend) {
  backends_.push_back(std::move(backend));
}


// Each call asks every backend afresh, with nothing cached, and the result is always true.
bool TPrintSystem::EnumPrinters(std::vector<TPrinterEntry>& out) {
  out.clear();
  for (auto& b : backends_) {
    std::vector<TPrinterEntry> list = b->Printers();
    out.insert(out.end(), list.begin(), list.end());
  }
  return true;
}

std::vector<TPrinterEntry> TPrintSystem::EnumPrinters() {
  std::vector<TPrinterEntry> out;
  EnumPrinters(out);
  return out;
}

String TPrintSystem::GetDefaultPrinter() {
  std::vector<TPrinterEntry> all = EnumPrinters();
  // A backend's default is matched against the list of all backends, not only its own, and the
  // first backend whose default qualifies wins.
  for (auto& b : backends_) {
    // A backend's default that is no longer listed (or hidden) does not count.
    String d = b->DefaultPrinter();
    for (const auto& e : all)
      if (!d.empty() && e.Name == d && !(e.Attributes & PRINTER_ATTRIBUTE_HIDDEN)) return d;
  }
  // With no usable backend default, the first visible printer in system order is taken.
  for (const auto& e : all)
    if (!(e.Attributes & PRINTER_ATTRIBUTE_HIDDEN)) return e.Name;
  return {};
}

// Exact name comparison, first backend wins; each lookup re-enumerates every backend, so each
// per-printer operation pays for a full enumeration.
TPrintBackend* TPrintSystem::BackendOf(StringView printer) {
  for (auto& b : backends_)
    for (const auto& e : b->Printers())
      if (e.Name == printer) return b.get();
  return nullptr;
}

bool TPrintSystem::PrinterExists(StringView printer) { return BackendOf(printer) != nullptr; }

bool TPrintSystem::GetDriverCaps(StringView printer, TDriverCaps& caps) {
  TPrintBackend* b = BackendOf(printer);
  if (!b) return false;
  // Starting from a fresh value keeps fields left in the caller's `caps` from surviving a backend
  // that fills only some of them.
  caps = TDriverCaps{};
  if (!b->Caps(printer, caps)) return false;
  if (!caps.CustomSizes) return true;
  // Forms go after the driver's own papers, in database order; a form sharing a driver paper's
  // name or number is skipped, so the driver's entry stays the only one.
  for (const TStoredForm& f : forms_.Forms()) {
    bool shadowed = std::any_of(caps.Papers.begin(), caps.Papers.end(), [&](const TPaper& p) {
      return p.Name == f.Form.Name || p.Number == f.Number;
    });
    if (shadowed) continue;
    TPaper p;
    p.Number = f.Number;
    p.Name = f.Form.Name;
    // Form sizes are in thousandths of a millimetre and papers in tenths, so integer division
    // truncates: a form 210000 wide becomes 2100.
    p.Width = f.Form.Width / 100;
    p.Height = f.Form.Height / 100;
    // The imageable area of a form from the file may lie anywhere, even around the sheet:
    // the strips are worked out in 64 bits and kept on the sheet.
    const TRect& a = f.Form.ImageableArea;
    // Each strip is clamped to 0..side, e.g. a Left of -5000 gives 0, and a Right beyond the sheet
    // makes the right strip negative, which also becomes 0.
    auto strip = [](int64_t thousandths, int side) {
      return static_cast<int>(std::clamp<int64_t>(thousandths / 100, 0, side));
    };
    p.MarginLeft = strip(a.Left, p.Width);
    p.MarginTop = strip(a.Top, p.Height);
    p.MarginRight = strip(int64_t{f.Form.Width} - a.Right, p.Width);
    p.MarginBottom = strip(int64_t{f.Form.Height} - a.Bottom, p.Height);
    // No margin may be narrower than the driver's minimum for custom sizes.
    p.MarginLeft = std::max(p.MarginLeft, caps.CustomMargin);
    p.MarginTop = std::max(p.MarginTop, caps.CustomMargin);
    p.MarginRight = std::max(p.MarginRight, caps.CustomMargin);
    p.MarginBottom = std::max(p.MarginBottom, caps.CustomMargin);
    p.UserForm = true;
    caps.Papers.push_back(std::move(p));
  }
  return true;
}

// The port argument is not used. Outputs are cleared before the switch, so even an unknown
// capability leaves them empty.
int TPrintSystem::DeviceCapabilities(StringView device, StringView, uint16_t capability,
                                     std::vector<String>* names, std::vector<uint16_t>* numbers,
                                     std::vector<TPoint>* points) {
  TDriverCaps caps;
  if (!GetDriverCaps(device, caps)) return -1;
  if (names) names->clear();
  if (numbers) numbers->clear();
  if (points) points->clear();
  switch (capability) {
    case DC_PAPERNAMES:
      if (names)
        for (const auto& p : caps.Papers) names->push_back(p.Name.substr(0, 64));
      return static_cast<int>(caps.Papers.size());
    case DC_PAPERS:
      if (numbers)
        for (const auto& p : caps.Papers) numbers->push_back(p.Number);
      return static_cast<int>(caps.Papers.size());
    case DC_PAPERSIZE:
      if (points)
        for (const auto& p : caps.Papers) points->push_back({p.Width, p.Height});
      return static_cast<int>(caps.Papers.size());
    case DC_BINNAMES:
      if (names)
        for (const auto& b : caps.Bins) names->push_back(b.Name.substr(0, 24));
      return static_cast<int>(caps.Bins.size());
    case DC_BINS:
      if (numbers)
        for (const auto& b : caps.Bins) numbers->push_back(b.Number);
      return static_cast<int>(caps.Bins.size());
    case DC_ENUMRESOLUTIONS:
      if (points)
        for (const auto& r : caps.Resolutions) points->push_back({r.X, r.Y});
      return static_cast<int>(caps.Resolutions.size());
    case DC_COPIES:
      // The highest copy count comes back as the return value, and the output lists stay empty.
      return caps.MaxCopies;
    default:
      return -1;
  }
}

int TPrintSystem::DocumentProperties(StringView printer, uint8_t* out, size_t outSize,
                                     const uint8_t* in, size_t inSize, uint32_t mode) {
  // Cleared on every call, so LastError() only describes the latest failure.
  lastError_.clear();
  TDriverCaps caps;
  if (!GetDriverCaps(printer, caps)) {
    lastError_ = "unknown printer " + ToUtf8(printer);
    return -1;
  }
  // The image always starts from the driver's defaults, which is what DM_OUT_BUFFER alone writes;
  // mode 0 returns its size before any input is read.
  std::vector<uint8_t> result = DriverDefaultDevMode(printer, caps);
  if (mode == 0) return static_cast<int>(result.size());
  if ((mode & DM_IN_BUFFER) && !MergeDevMode(printer, caps, in, inSize, result, &lastError_))
    return -1;
  if (mode & DM_IN_PROMPT) {
    TDocumentPropertiesPrompt prompt = DocumentPropertiesPrompt();
    if (!prompt) {
      lastError_ = "no document-properties dialog is installed (the program does not link the "
                   "ui layer's dialogs)";
      return -1;
    }
    // The prompt edits the merged settings, and the image is re-encoded from its choices.
    TResolvedSettings s = ResolveDevMode(caps, result.data(), result.size());
    // Returning before the copy leaves the caller's output untouched on cancel.
    if (!prompt(printer, caps, s)) return idCancel;
    result = EncodeDevMode(printer, caps, s);
  }
  if (mode & DM_OUT_BUFFER) {
    // The input was fully read into `result` before this copy, which is why `out` and `in` may be
    // the same block.
    if (out == nullptr || outSize < result.size()) {
      lastError_ = "device mode buffer of " + std::to_string(outSize) + " bytes is too small (" +
                   std::to_string(result.size()) + " needed)";
      return -1;
    }
    std::memcpy(out, result.data(), result.size());
  }
  return idOK;
}

int TPrintSystem::DocumentProperties(StringView printer, std::vector<uint8_t>* out,
                                     const std::vector<uint8_t>* in, uint32_t mode) {
  if (mode == 0) return DocumentProperties(printer, nullptr, 0, nullptr, 0, 0);
  // Copying turns a null `in` into an empty block and keeps the input intact even when `out` and
  // `in` name the same vector.
  std::vector<uint8_t> input = in ? *in : std::vector<uint8_t>{};
  std::vector<uint8_t> buf;
  if (out) {
    // A mode-0 call sizes the buffer, so the main call cannot fail for lack of room.
    int size = DocumentProperties(printer, nullptr, 0, nullptr, 0, 0);
    if (size < 0) return size;
    buf.resize(static_cast<size_t>(size));
  }
  int r = DocumentProperties(printer, out ? buf.data() : nullptr, buf.size(), input.data(),
                             input.size(), out ? mode : (mode & ~DM_OUT_BUFFER));
  // `*out` is replaced only on success; on cancel or error it keeps its old contents.
  if (r == idOK && out && (mode & DM_OUT_BUFFER)) *out = std::move(buf);
  return r;
}

// The driver's own papers are compared case-insensitively through the backend, without the user
// forms; the database then rules on names it already holds.
bool TPrintSystem::AddForm(StringView printer, const TFormInfo& form) {
  TDriverCaps caps;
  if (!BackendOf(printer)) return false;
  TPrintBackend* b = BackendOf(printer);
  if (b->Caps(printer, caps))
    for (const auto& p : caps.Papers)
      if (UpperCase(p.Name) == UpperCase(form.Name)) return false;
  return forms_.Add(form);
}

// Forms are shared, so the printer only has to exist; the database decides the rest.
bool TPrintSystem::SetForm(StringView printer, StringView name, const TFormInfo& form) {
  if (!BackendOf(printer)) return false;
  return forms_.Set(name, form);
}

bool TPrintSystem::DeleteForm(StringView printer, StringView name) {
  if (!BackendOf(printer)) return false;
  return forms_.Delete(name);
}

TPageMetrics TPrintSystem::PageMetrics(StringView printer, const uint8_t* devMode, size_t size) {
  TDriverCaps caps;
  // An unknown printer yields a value-initialised metrics record.
  if (!GetDriverCaps(printer, caps)) return {};
  return ComputePageMetrics(caps, ResolveDevMode(caps, devMode, size));
}

int TPrintSystem::SubmitJob(const TPrintJob& job) {
  TPrintBackend* b = BackendOf(job.Printer);
  TDriverCaps caps;
  if (!b || !GetDriverCaps(job.Printer, caps)) {
    // A printer missing because its server fell silent: say so rather than only "no printer".
    std::string why;
    // When the printer's backend was found but its capabilities failed, only that backend's
    // problem is reported; with no backend at all, every backend's problem is.
    for (auto& each : backends_)
      if (std::string p = each->Problem(); !p.empty() && (!b || each.get() == b)) why += ": " + p;
    throw EPrinterError("no printer named " + ToUtf8(job.Printer) + why);
  }
  // Settings are resolved against capabilities that include the user forms, so a job on a form
  // paper resolves.
  TResolvedSettings s = ResolveDevMode(caps, job.DevMode.data(), job.DevMode.size());
  return b->Submit(job, caps, s);
}

namespace {
// A plain function pointer: constant-initialised, so a static initializer of the ui layer may
// install the prompt before main without depending on the order of initialisation.
TDocumentPropertiesPrompt g_propertiesPrompt = nullptr;

std::unique_ptr<TPrintSystem>& Current() {
  // Built on first call, so its construction does not depend on the order of static
  // initialisation.
  static std::unique_ptr<TPrintSystem> current;
  return current;
}
}  // namespace

TDocumentPropertiesPrompt DocumentPropertiesPrompt() { return g_propertiesPrompt; }

TDocumentPropertiesPrompt SetDocumentPropertiesPrompt(TDocumentPropertiesPrompt prompt) {
  TDocumentPropertiesPrompt previous = g_propertiesPrompt;
  g_propertiesPrompt = prompt;
  return previous;
}

// BackendOf takes the first match, so adding the PDF printer first makes an equal name resolve to
// it rather than to a queue.
std::unique_ptr<TPrintSystem> CreateDefaultPrintSystem() {
  auto ps = std::make_unique<TPrintSystem>();
  ps->AddBackend(std::make_unique<TBuiltinPdfPrinter>());
  ps->AddBackend(std::make_unique<TCupsBackend>());
  return ps;
}

TPrintSystem& PrintSystem() {
  // Created on first use; after SetPrintSystem(nullptr) the next call creates a fresh default one.
  if (!Current()) Current() = CreateDefaultPrintSystem();
  return *Current();
}

std::unique_ptr<TPrintSystem> SetPrintSystem(std::unique_ptr<TPrintSystem> system) {
  // The old system is handed back intact, so a caller can reinstall it later.
  std::unique_ptr<TPrintSystem> old = std::move(Current());
  Current() = std::move(system);
  return old;
}

}  // namespace vx
