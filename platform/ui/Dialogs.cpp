#include "platform/ui/Dialogs.h"
#include "platform/core/QtText.h"

#include <QDialog>
#include <QMessageBox>
#include <QString>

namespace vx {

namespace {


class QtDialogHandler : public TDialogHandler {
 public:
  int MessageBox(const TMessageBoxRequest& r) override {
    QMessageBox box;
    box.setText(ToQString(r.Text));
    box.setWindowTitle(ToQString(r.Caption));
    switch (r.Icon) {
      case TMsgIcon::Information: box.setIcon(QMessageBox::Information); break;
      case TMsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
      case TMsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
      case TMsgIcon::Question: box.setIcon(QMessageBox::Question); break;
      case TMsgIcon::None: break;
    }
    switch (r.Buttons) {
      case TMsgButtons::OK: box.setStandardButtons(QMessageBox::Ok); break;
      case TMsgButtons::OKCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
      case TMsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
      case TMsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
      case QMessageBox::Ok: return idOK;
      case QMessageBox::Yes: return idYes;
      case QMessageBox::No: return idNo;
      default: return idCancel;
    }
  }
  int ExecDialog(QDialog& dialog) override { return dialog.exec(); }
};

QtDialogHandler g_default;
TDialogHandler* g_current = &g_default;

}  // namespace

TDialogHandler& DialogHandler() { return *g_current; }

TDialogHandler* SetDialogHandler(TDialogHandler* handler) {
  TDialogHandler* previous = g_current;
  g_current = handler ? handler : &g_default;
  return previous == &g_default ? nullptr : previous;
}

int TScriptedDialogHandler::MessageBox(const TMessageBoxRequest& request) {
  Messages.push_back(request);
  return MessageResult;
}

int TScriptedDialogHandler::ExecDialog(QDialog& dialog) {
  if (OnDialog) OnDialog(dialog);
  return DialogResult;
}

}  // namespace vx
