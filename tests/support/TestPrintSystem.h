// Installs a print system made of one backend, with a forms database in a private folder, as
// the process-wide one for the lifetime of the object. The global printer object starts
// afresh and is reset again at the end, since it must not outlive the printers it names.
#pragma once
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "platform/print/PrintSystem.h"
#include "platform/print/Printer.h"

class TTestPrintSystem {
 public:
  explicit TTestPrintSystem(std::unique_ptr<vx::TPrintBackend> backend) {
    auto ps = std::make_unique<vx::TPrintSystem>();
    ps->Forms().SetPath(Dir() + "/forms.txt");
    ps->AddBackend(std::move(backend));
    system_ = ps.get();
    scope_ = std::make_unique<vx::TPrintSystemScope>(std::move(ps));
    ResetPrinter();
  }
  ~TTestPrintSystem() {
    ResetPrinter();
    scope_.reset();
  }
  TTestPrintSystem(const TTestPrintSystem&) = delete;
  TTestPrintSystem& operator=(const TTestPrintSystem&) = delete;

  vx::TPrintSystem& System() { return *system_; }
  std::string Dir() const { return dir_.path().toStdString(); }

 private:
  QTemporaryDir dir_;
  vx::TPrintSystem* system_ = nullptr;
  std::unique_ptr<vx::TPrintSystemScope> scope_;
};
