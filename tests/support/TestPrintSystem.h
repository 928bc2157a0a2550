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
  explicit TTestPrintSystem(std::unique_ptr<TPrintBackend> backend) {
    auto ps = std::make_unique<TPrintSystem>();
    ps->Forms().SetPath(Dir() + "/forms.txt");
    ps->AddBackend(std::move(backend));
    system_ = ps.get();
    scope_ = std::make_unique<TPrintSystemScope>(std::move(ps));
    ResetPrinter();
  }
  ~TTestPrintSystem() {
    ResetPrinter();
    scope_.reset();
  }
  TTestPrintSystem(const TTestPrintSystem&) = delete;
  TTestPrintSystem& operator=(const TTestPrintSystem&) = delete;

  TPrintSystem& System() { return *system_; }
  std::string Dir() const { return dir_.path().toStdString(); }

 private:
  QTemporaryDir dir_;
  TPrintSystem* system_ = nullptr;
  std::unique_ptr<TPrintSystemScope> scope_;
};
