// The benchmarks' printer: an in-memory print system with one A4 printer made current, its
// forms database in a temporary folder so a run leaves nothing behind.
#pragma once
#include <QTemporaryDir>
#include <memory>

#include "platform/print/MemoryBackend.h"
#include "platform/print/PrintSystem.h"
#include "platform/print/Printer.h"

class TBenchPrinter {
 public:
  TBenchPrinter() {
    auto system = std::make_unique<vx::TPrintSystem>();
    system->Forms().SetPath(FDir.filePath("forms.txt").toStdString());
    auto owned = std::make_unique<vx::TMemoryPrintBackend>();
    FBackend = owned.get();
    FBackend->AddPrinter(u"BENCH PDF");
    FBackend->SetDefault(u"BENCH PDF");
    system->AddBackend(std::move(owned));
    FScope = std::make_unique<vx::TPrintSystemScope>(std::move(system));
    ResetPrinter();
  }
  vx::TMemoryPrintBackend& Backend() { return *FBackend; }

 private:
  QTemporaryDir FDir;
  vx::TMemoryPrintBackend* FBackend = nullptr;
  std::unique_ptr<vx::TPrintSystemScope> FScope;
};
