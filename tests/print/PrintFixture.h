// A print system of in-memory printers with a forms database in a private folder, installed
// as the process-wide one for the duration of a test.
#pragma once
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include "platform/print/MemoryBackend.h"
#include "platform/print/Printer.h"
#include "platform/print/PrintSystem.h"

class MemoryPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    auto ps = std::make_unique<TPrintSystem>();
    ps->Forms().SetPath(Dir() + "/forms.txt");
    auto backend = std::make_unique<TMemoryPrintBackend>();
    mem_ = backend.get();
    ps->AddBackend(std::move(backend));
    system_ = ps.get();
    scope_ = std::make_unique<TPrintSystemScope>(std::move(ps));
    ResetPrinter();
  }
  void TearDown() override {
    ResetPrinter();
    scope_.reset();
  }
  std::string Dir() const { return dir_.path().toStdString(); }
  TMemoryPrintBackend& Mem() { return *mem_; }
  TPrintSystem& System() { return *system_; }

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
  QTemporaryDir dir_;
  TMemoryPrintBackend* mem_ = nullptr;
  TPrintSystem* system_ = nullptr;
  std::unique_ptr<TPrintSystemScope> scope_;
};
