// The print system the fuzzers that run a report print on: one in-memory laser printer at
// one device dot per tenth of a millimetre (as the engine's tests print) and a forms database
// that is never written.
#pragma once
#include <memory>

#include "platform/print/MemoryBackend.h"
#include "platform/print/PrintSystem.h"

inline std::unique_ptr<vx::TPrintSystem> MakeFuzzPrintSystem() {
  auto backend = std::make_unique<vx::TMemoryPrintBackend>();
  vx::TMemoryPrinter& p = backend->AddPrinter(u"Fuzz Laser");
  p.Caps.Resolutions = {{254, 254, "254dpi"}};
  backend->SetDefault(u"Fuzz Laser");
  auto system = std::make_unique<vx::TPrintSystem>();
  system->Forms().SetPath("/nonexistent/vx-fuzz/forms.txt");
  system->AddBackend(std::move(backend));
  return system;
}
