// The program block every demonstration shares: initialise the application, create the main
// window Form1 (which reads its stored form), and run the message loop until it closes.
#pragma once
#include <QApplication>
#include <exception>
#include <memory>

#include "platform/core/Types.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/System.h"

namespace demo {

template <class TForm1>
int RunProgram(int argc, char** argv) {
  QApplication app(argc, argv);
  Application::InstallJapaneseTranslations();
  // The main-form-on-task-bar switch needs nothing here: every top-level window of this
  // platform has its own task-bar entry.
  std::unique_ptr<TForm1> Form1;
  try {
    Form1 = std::make_unique<TForm1>(nullptr);
  } catch (const std::exception& e) {
    // A form that cannot be read leaves no window to run. (A query that cannot open is shown
    // while the form is read, and the window stays: DemoForm.h.)
    vx::TMessageBoxRequest box;
    box.Text = vx::FromUtf8(e.what());
    box.Caption = vx::FromUtf8(QApplication::applicationName().toStdString());
    box.Icon = vx::TMsgIcon::Error;
    vx::DialogHandler().MessageBox(box);
    return 1;
  }
  return Form1->Run();
}

}  // namespace demo
