// libFuzzer target for the forms database file (the user's paper forms, shared by all
// printers). The input is the file. Every form read must be one the database could have
// written; the forms must become papers of a printer that prints custom sizes with margins
// inside the sheet, which a device mode can select; adding a form must keep every form read
// and deleting it again must give the same forms back.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "FuzzGui.h"
#include "platform/core/Exceptions.h"
#include "platform/print/DevMode.h"
#include "platform/print/Driver.h"
#include "platform/print/FormsDatabase.h"
#include "platform/print/MemoryBackend.h"
#include "platform/print/PrintSystem.h"

using namespace vx;

namespace {

constexpr char16_t kPrinter[] = u"Fuzz Laser";

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "forms database fuzz: %s\n", what);
  std::abort();
}

// A folder in memory where the system has one: the database flushes every write to disk.
std::string WorkFolder() {
  const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return base + "/vx-forms-fuzz-" + std::to_string(getpid());
}

bool SameForm(const TStoredForm& a, const TStoredForm& b) {
  return a.Number == b.Number && a.Form.Name == b.Form.Name && a.Form.Width == b.Form.Width &&
         a.Form.Height == b.Form.Height && a.Form.ImageableArea == b.Form.ImageableArea;
}

bool SameForms(const std::vector<TStoredForm>& a, const std::vector<TStoredForm>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!SameForm(a[i], b[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  StartOffscreenGui(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    static std::string f = WorkFolder();
    mkdir(f.c_str(), 0700);
    atexit([] {
      unlink((f + "/forms.txt").c_str());
      rmdir(f.c_str());
    });
    return f;
  }();
  const std::string path = folder + "/forms.txt";
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  } else {
    return 0;
  }

  TFormsDatabase db(path);
  const std::vector<TStoredForm> forms = db.Forms();
  for (const TStoredForm& f : forms) {
    if (f.Number < TFormsDatabase::kFirstNumber || f.Number > 0x7FFF) Fail("a form number out of range");
    if (f.Form.Name.empty() || f.Form.Name.size() > TFormsDatabase::kMaxNameLength)
      Fail("a form name the database would not take");
    if (f.Form.Width <= 0 || f.Form.Height <= 0 || f.Form.Width > TFormsDatabase::kMaxSize ||
        f.Form.Height > TFormsDatabase::kMaxSize)
      Fail("a form size the database would not take");
  }

  // The forms as papers of a printer.
  auto backend = std::make_unique<TMemoryPrintBackend>();
  backend->AddPrinter(kPrinter);
  auto system = std::make_unique<TPrintSystem>();
  system->Forms().SetPath(path);
  system->AddBackend(std::move(backend));
  TPrintSystemScope scope(std::move(system));
  TDriverCaps caps;
  if (!PrintSystem().GetDriverCaps(kPrinter, caps)) Fail("the printer is gone");
  std::vector<String> names;
  std::vector<TPoint> sizes;
  const int count = PrintSystem().DeviceCapabilities(kPrinter, u"", DC_PAPERNAMES, &names);
  if (count != static_cast<int>(caps.Papers.size()) ||
      PrintSystem().DeviceCapabilities(kPrinter, u"", DC_PAPERSIZE, nullptr, nullptr, &sizes) != count)
    Fail("the paper lists disagree");
  for (const TPaper& p : caps.Papers) {
    if (!p.UserForm) continue;
    if (p.MarginLeft < 0 || p.MarginRight < 0 || p.MarginTop < 0 || p.MarginBottom < 0 ||
        p.MarginLeft > p.Width || p.MarginRight > p.Width || p.MarginTop > p.Height ||
        p.MarginBottom > p.Height)
      Fail("a user paper's margins lie outside its sheet");
    std::vector<uint8_t> image = DriverDefaultDevMode(kPrinter, caps);
    TDevModeEdit e(image);
    e.SetFields(DM_PAPERSIZE | DM_ORIENTATION);
    e.SetPaperSize(static_cast<int16_t>(p.Number));
    e.SetOrientation(DMORIENT_LANDSCAPE);
    const TResolvedSettings s = ResolveDevMode(caps, image.data(), image.size());
    if (s.Paper.Number != p.Number) Fail("a device mode cannot select a user paper");
    const TPageMetrics m = ComputePageMetrics(caps, s);
    if (m.HorzRes < 0 || m.VertRes < 0 || m.PhysicalWidth < 0 || m.PhysicalHeight < 0)
      Fail("negative page metrics of a user paper");
  }

  // Adding keeps what was read; deleting gives it back.
  TFormInfo added;
  added.Name = u"Fuzz added form";
  added.Width = 100000;
  added.Height = 150000;
  added.ImageableArea = Rect(0, 0, 100000, 150000);
  bool nameTaken = false;
  uint16_t highest = 0;
  for (const TStoredForm& f : forms) {
    if (UpperCase(f.Form.Name) == UpperCase(added.Name)) nameTaken = true;
    highest = std::max(highest, f.Number);
  }
  const bool full = forms.size() >= 4096 || highest >= 0x7FFF;
  if (!db.Add(added)) {
    if (!nameTaken && !full) Fail("a new form was refused");
    return 0;
  }
  if (nameTaken || full) Fail("a form was added where it must be refused");
  std::vector<TStoredForm> after = db.Forms();
  if (after.empty() || after.back().Form.Name != added.Name) Fail("the added form is not last");
  after.pop_back();
  if (!SameForms(after, forms)) Fail("adding a form changed the forms that were there");
  if (!db.Delete(added.Name)) Fail("the added form cannot be deleted");
  if (!SameForms(db.Forms(), forms)) Fail("deleting the added form changed the others");
  return 0;
}
