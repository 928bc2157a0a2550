// libFuzzer target for the settings file of the printer settings component (LoadFromFile),
// over an in-memory print system of three printers: the one the sample settings file names,
// one with a private driver option and one that declares only orientation and paper. The input
// is the file. Whatever loads must be a usable state: a stored image that is empty or whole,
// property reads and lists that answer, and a file saved from it that loads back to the same
// state.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "FuzzGui.h"
#include "components/vxSetPrinter/vxSetPrinter.h"
#include "platform/core/Exceptions.h"
#include "platform/print/DevMode.h"
#include "platform/print/MemoryBackend.h"
#include "platform/print/PrintSystem.h"
#include "platform/print/Printer.h"

using namespace vx;

namespace {

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "settings file fuzz: %s\n", what);
  std::abort();
}

// Files go to memory where the system allows: every save is flushed to disk.
const std::string& Folder() {
  static const std::string folder = [] {
    const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return base + "/vx-settings-fuzz-" + std::to_string(getpid());
  }();
  return folder;
}

void RemoveFolder() {
  for (const char* name : {"/in.prn", "/again.prn", "/forms.txt"})
    unlink((Folder() + name).c_str());
  rmdir(Folder().c_str());
}

struct TState {
  std::vector<uint8_t> Settings;
  String PrinterName;
  TPrinterOrientation Orientation;
  Integer PaperNumber, BinNumber, Copies;
  String PaperName, BinName;
  bool operator==(const TState&) const = default;
};

TState StateOf(TvxSetPrinter& sp) {
  return {sp.Settings(), sp.PrinterName(), sp.Orientation(), sp.PaperNumber(), sp.BinNumber(),
          sp.Copies(),   sp.PaperName(),   sp.BinName()};
}

std::unique_ptr<TPrintSystem> MakeSystem() {
  auto backend = std::make_unique<TMemoryPrintBackend>();
  backend->AddPrinter(u"PDF 出力");
  TMemoryPrinter& laser = backend->AddPrinter(u"Laser Jet 9");
  laser.Caps.Options = {{"MediaType", u"Media", {{"Plain", u"Plain"}, {"Glossy", u"Glossy"}}, "Plain"}};
  TMemoryPrinter& narrow = backend->AddPrinter(u"Narrow Label");
  narrow.Caps.Fields = DM_ORIENTATION | DM_PAPERSIZE;
  narrow.Caps.CustomSizes = false;
  narrow.Caps.Bins.clear();
  auto system = std::make_unique<TPrintSystem>();
  system->Forms().SetPath(Folder() + "/forms.txt");
  system->AddBackend(std::move(backend));
  return system;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  StartOffscreenGui(argc, argv);
  mkdir(Folder().c_str(), 0700);
  atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const String in = FromUtf8(Folder() + "/in.prn");
  const String again = FromUtf8(Folder() + "/again.prn");
  if (FILE* f = fopen((Folder() + "/in.prn").c_str(), "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  } else {
    return 0;
  }
  TPrintSystemScope scope(MakeSystem());
  ResetPrinter();
  {
    TvxSetPrinter sp(nullptr);
    bool loaded = false;
    try {
      loaded = sp.LoadFromFile(in);
    } catch (const EFOpenError&) {
    }
    if (loaded) {
      if (!sp.Settings().empty() && !TDevModeView(sp.Settings()).Valid())
        Fail("a loaded file left a broken stored image");
      // Every reader answers, whatever the file held.
      sp.PaperList();
      sp.BinList();
      sp.PrinterList();
      sp.Color();
      sp.Duplex();
      sp.Collate();
      sp.PageWidth();
      sp.PageHeight();
      const TState first = StateOf(sp);
      if (!sp.SaveToFile(again)) Fail("a loaded state cannot be saved");
      TvxSetPrinter back(nullptr);
      if (!back.LoadFromFile(again)) Fail("a saved file does not load");
      if (!(StateOf(back) == first)) Fail("a saved file loads to another state");
    }
  }
  ResetPrinter();
  return 0;
}
