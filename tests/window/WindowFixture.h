// The preview window on test printers: an in-memory print system with an A4 printer, a
// fixed-advance font engine, a dialog handler that records message boxes and answers dialogs,
// and scripted windows in place of Qt ones. The engine draws a report of Pages pages through
// the toolkit and counts its runs.
#pragma once
#include <gtest/gtest.h>

#include <QDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QComboBox>
#include <memory>
#include <stdexcept>

#include "VXPREVFRM/VXPREVFRM.h"
#include "platform/core/ScopeExit.h"
#include "platform/graphics/Fonts.h"
#include "platform/print/MemoryBackend.h"
#include "platform/print/Printer.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ScriptedPreviewWindow.h"
#include "support/TestPrintSystem.h"
#include "vxPrev/vxPrev.h"

class TPagesReport : public TCustomvxPrev {
 public:
  using TCustomvxPrev::TCustomvxPrev;
  int Pages = 3;
  int Runs = 0;
  int FailAtPage = 0;  // 0: no failure
  bool EndsRunOnError = true;
  bool DrawReport() override {
    ++Runs;
    BeginReport();
    try {
      for (int p = 1; p <= Pages; ++p) {
        if (p == FailAtPage) throw std::runtime_error("the report's data went away");
        Rectangle(200, 1800, 200, 400);
        TextRectLC(250, 1750, 200, 400, u"Page " + IntToStr(p));
        if (p < Pages) NewPage();
      }
    } catch (...) {
      // A report closes its run on every path, as the list report does; one that does not
      // (EndsRunOnError false) leaves it open.
      if (EndsRunOnError) vx::CleanUpAfterError([this] { EndReport(); });
      throw;
    }
    EndReport();
    return true;
  }
  // The view state the window works with.
  using TCustomvxPrev::DisplayGuard;
};

// A page count of a PDF the print system received: its page objects.
inline int PdfPageCount(const std::vector<uint8_t>& pdf) {
  const std::string s(pdf.begin(), pdf.end());
  int n = 0;
  for (size_t at = s.find("/Type /Page"); at != std::string::npos;
       at = s.find("/Type /Page", at + 1))
    if (s.compare(at, 12, "/Type /Pages") != 0) ++n;
  return n;
}

class WindowTest : public ::testing::Test {
 protected:
  WindowTest()
      : fonts_(std::make_shared<vx::TFixedFontEngine>(1.0, 0.8, 0.2)),
        dialogs_(handler_),
        backend_(new vx::TMemoryPrintBackend),
        ps_(std::unique_ptr<vx::TPrintBackend>(backend_)) {
    AddPrinter(u"Office");
    backend_->SetDefault(u"Office");
    ResetPrinter();
    prev_ = NewComponent<TPagesReport>(nullptr);
    prev_->SetName(u"vxQueryPrev1");
  }
  ~WindowTest() override {
    delete prev_;
    Application::ProcessMessages();  // posted frees of closed windows
  }

  vx::TMemoryPrinter& AddPrinter(const String& name) {
    vx::TMemoryPrinter& p = backend_->AddPrinter(name);
    p.Caps.Resolutions = {{254, 254, "254dpi"}};
    return p;
  }

  // Shows the report without waiting and returns the window the engine made for it.
  vx::TScriptedPreviewWindow& ShowModeless(int pages = 3) {
    prev_->Pages = pages;
    prev_->ShowPreviewModeless();
    EXPECT_NE(windows_.Last(), nullptr) << "no window was made";
    return *windows_.Last();
  }
  TvxPrevForm& Form() { return *dynamic_cast<TvxPrevForm*>(prev_->Form()); }

  static void Answer(QDialog& d, const char* name, int value) {
    d.findChild<QSpinBox*>(QString::fromLatin1(name))->setValue(value);
  }

  vx::TScopedFontEngine fonts_;
  vx::TScriptedDialogHandler handler_;
  vx::TDialogHandlerScope dialogs_;
  vx::TMemoryPrintBackend* backend_;
  TTestPrintSystem ps_;
  vx::TScriptedWindowScope windows_;
  TPagesReport* prev_ = nullptr;
};
