// A print system of in-memory printers with a forms database in a private folder, installed
// as the process-wide one for the duration of a test.
#pragma once
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include "platform/print/MemoryBackend.h"
#include "platform/print/Printer.h"
#include "platform/print/PrintSystem.h"
#include "support/TestPrintSystem.h"

class MemoryPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto backend = std::make_unique<vx::TMemoryPrintBackend>();
    mem_ = backend.get();
    ps_ = std::make_unique<TTestPrintSystem>(std::move(backend));
  }
  void TearDown() override { ps_.reset(); }
  std::string Dir() const { return ps_->Dir(); }
  vx::TMemoryPrintBackend& Mem() { return *mem_; }
  vx::TPrintSystem& System() { return ps_->System(); }

  std::vector<uint8_t> Defaults(StringView printer) {
    std::vector<uint8_t> dm;
    EXPECT_EQ(System().DocumentProperties(printer, &dm, nullptr, DM_OUT_BUFFER), 1);
    return dm;
  }
  // Runs the driver merge in place, as the settings component does on a locked block.
  int Merge(StringView printer, std::vector<uint8_t>& dm) {
    return System().DocumentProperties(printer, dm.data(), dm.size(), dm.data(), dm.size(),
                                       DM_IN_BUFFER | DM_OUT_BUFFER);
  }

 private:
  std::unique_ptr<TTestPrintSystem> ps_;
  vx::TMemoryPrintBackend* mem_ = nullptr;
};
