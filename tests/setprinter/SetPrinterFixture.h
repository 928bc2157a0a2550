// A print system of test printers for the settings component: each test installs its own
// printers, a forms database in a temporary directory and a fresh global printer object.
#pragma once
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "components/vxSetPrinter/vxSetPrinter.h"
#include "platform/print/DevMode.h"
#include "platform/print/GlobalMemory.h"
#include "platform/print/MemoryBackend.h"
#include "platform/print/PrintSystem.h"
#include "platform/print/Printer.h"
#include "support/TestPrintSystem.h"

class SetPrinterTest : public ::testing::Test {
 protected:
  SetPrinterTest() {
    auto backend = std::make_unique<vx::TMemoryPrintBackend>();
    backend_ = backend.get();
    ps_ = std::make_unique<TTestPrintSystem>(std::move(backend));
  }

  vx::TMemoryPrinter& Add(const String& name) { return backend_->AddPrinter(name); }
  vx::TMemoryPrintBackend& Backend() { return *backend_; }
  String TempFile(const char* name) const {
    return vx::FromUtf8(ps_->Dir() + "/" + name);
  }

  // The global printer object's device mode as it is now.
  static std::vector<uint8_t> LiveDevMode() {
    String device, driver, port;
    HGLOBAL h = 0;
    Printer().GetPrinter(device, driver, port, h);
    const uint8_t* p = GlobalLock(h);
    std::vector<uint8_t> bytes(p, p + GlobalSize(h));
    GlobalUnlock(h);
    return bytes;
  }
  static String CurrentPrinter() {
    int i = Printer().PrinterIndex();
    return i < 0 ? String() : Printer().Printers()[static_cast<size_t>(i)];
  }

  vx::TMemoryPrintBackend* backend_ = nullptr;
  std::unique_ptr<TTestPrintSystem> ps_;
};
