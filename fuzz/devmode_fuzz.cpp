// libFuzzer target for device-mode images as a driver validates them. The first byte picks the
// driver (the test printers' standard driver, one that declares only orientation and paper,
// one that lists nothing at all, and one with a private option and a user form), the rest is
// the image. It goes through the driver's merge and resolution, the print system's
// DocumentProperties and page metrics, and the global printer object, which adopts it as a
// device-mode block. What the driver accepts must be a whole image of that driver which it
// takes back unchanged and which resolves to the same settings as the input.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FuzzGui.h"
#include "platform/core/Exceptions.h"
#include "platform/print/DevMode.h"
#include "platform/print/Driver.h"
#include "platform/print/GlobalMemory.h"
#include "platform/print/MemoryBackend.h"
#include "platform/print/PrintSystem.h"
#include "platform/print/Printer.h"

using namespace vx;

namespace {

constexpr char16_t kPrinter[] = u"Fuzz Laser";

TDriverCaps CapsFor(unsigned pick) {
  TDriverCaps c = TMemoryPrinter::StandardCaps();
  switch (pick % 4) {
    case 1:
      c.Fields = DM_ORIENTATION | DM_PAPERSIZE;
      c.CustomSizes = false;
      c.ColorCapable = false;
      c.DuplexCapable = false;
      c.MaxCopies = 1;
      break;
    case 2:
      c.Papers.clear();
      c.Bins.clear();
      c.Resolutions.clear();
      c.Fields = 0xFFFFFFFFu;
      break;
    case 3: {
      c.Options = {{"MediaType", u"Media", {{"Plain", u"Plain"}, {"Glossy", u"Glossy"}}, "Plain"}};
      c.Resolutions.push_back({300, 300, "300dpi"});
      c.Resolutions.push_back({1200, 600, "1200x600dpi"});
      TPaper form;
      form.Number = 512;
      form.Name = u"Long label form of the user that is longer than the field";
      form.Width = 900;
      form.Height = 32767;
      form.UserForm = true;
      c.Papers.push_back(form);
      break;
    }
    default:
      break;
  }
  return c;
}

bool SameSettings(const TResolvedSettings& a, const TResolvedSettings& b) {
  return a.Paper.Number == b.Paper.Number && a.Paper.Width == b.Paper.Width &&
         a.Paper.Height == b.Paper.Height && a.Landscape == b.Landscape &&
         a.Bin.Number == b.Bin.Number && a.Resolution.X == b.Resolution.X &&
         a.Resolution.Y == b.Resolution.Y && a.Copies == b.Copies && a.Collate == b.Collate &&
         a.Color == b.Color && a.Duplex == b.Duplex && a.Scale == b.Scale &&
         a.Options == b.Options;
}

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "devmode fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  StartOffscreenGui(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > devmode::kMaxImageSize) return 0;
  const TDriverCaps caps = CapsFor(data[0]);
  const std::vector<uint8_t> in(data + 1, data + size);

  // The driver itself.
  const TDevModeView view(in);
  std::vector<uint8_t> out;
  std::string error;
  const bool merged = MergeDevMode(kPrinter, caps, in.data(), in.size(), out, &error);
  if (merged != view.Valid()) Fail("the merge and the image's own check disagree");
  if (!merged && error.empty()) Fail("a refused image without a reason");
  const TResolvedSettings fromInput = ResolveDevMode(caps, in.data(), in.size());
  const TPageMetrics metrics = ComputePageMetrics(caps, fromInput);
  if (metrics.HorzRes < 0 || metrics.VertRes < 0 || metrics.PhysicalWidth < 0)
    Fail("negative page metrics");
  if (merged) {
    const TDevModeView o(out);
    if (!o.Valid() || out.size() != devmode::kStandardSize + TDriverPrivate::kSize)
      Fail("the driver's output is not a whole image of the driver");
    if (o.DeviceName() != kPrinter) Fail("the output names another printer");
    std::vector<uint8_t> again;
    if (!MergeDevMode(kPrinter, caps, out.data(), out.size(), again, nullptr) || again != out)
      Fail("the driver changes an image it made itself");
    if (!SameSettings(ResolveDevMode(caps, out.data(), out.size()), fromInput))
      Fail("the validated image resolves to other settings than its input");
  }

  // The same image through the print system and the printer object.
  auto backend = std::make_unique<TMemoryPrintBackend>();
  TMemoryPrinter printer;
  printer.Name = kPrinter;
  printer.Caps = caps;
  backend->AddPrinter(std::move(printer));
  auto system = std::make_unique<TPrintSystem>();
  system->Forms().SetPath("/nonexistent/vx-fuzz/forms.txt");
  system->AddBackend(std::move(backend));
  TPrintSystemScope scope(std::move(system));
  ResetPrinter();
  std::vector<uint8_t> props;
  const int answer =
      PrintSystem().DocumentProperties(kPrinter, &props, &in, DM_IN_BUFFER | DM_OUT_BUFFER);
  if ((answer == 1) != merged || (merged && props != out))
    Fail("DocumentProperties and the driver disagree");
  PrintSystem().PageMetrics(kPrinter, in.data(), in.size());

  if (!in.empty()) {
    const HGLOBAL h = GlobalAlloc(GHND, in.size());
    if (uint8_t* p = GlobalLock(h)) {
      std::memcpy(p, in.data(), in.size());
      GlobalUnlock(h);
      try {
        Printer().SetPrinter(kPrinter, u"", u"", h);  // the printer object owns the block now
        Printer().Orientation();
        for (int index : {HORZRES, VERTRES, PHYSICALWIDTH, PHYSICALHEIGHT, LOGPIXELSX})
          if (Printer().GetDeviceCaps(index) < 0) Fail("negative device caps");
      } catch (const EPrinterError&) {
      }
    }
  }
  ResetPrinter();
  return 0;
}
