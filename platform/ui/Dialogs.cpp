#include "platform/ui/Dialogs.h"
#include "platform/core/QtText.h"
#include "platform/print/PrintSystem.h"
#include "platform/ui/PropertiesDialog.h"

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

// The print system sits below this layer and asks for its document-properties dialog
// (DocumentProperties with DM_IN_PROMPT) through a hook; this layer installs
// RunDocumentPropertiesDialog there. The installation lives in this file, not in
// PropertiesDialog.cpp: no code of the library calls that object file directly, so in a
// static link a registration made by its own static initializer would be dropped with it,
// whereas this file is in every program that shows or answers a dialog (every dialog and
// message box, the properties dialog included, goes through DialogHandler()), and naming the
// dialog here brings it along. Without the ui layer no prompt is installed and the print
// system refuses DM_IN_PROMPT with an error rather than showing nothing. The initializer below installs it before main; DialogHandler() and
// SetDialogHandler() make sure of it as well, for a static initializer elsewhere that runs
// before this one. A prompt the program installed itself first is kept; after the first
// installation the hook is left as the program sets it (a test may remove it).
void InstallPropertiesPrompt() {
  static const bool installed = [] {
    if (!DocumentPropertiesPrompt()) SetDocumentPropertiesPrompt(&RunDocumentPropertiesDialog);
    return true;
  }();
  (void)installed;
}

[[maybe_unused]] const bool g_propertiesPromptInstalled = (InstallPropertiesPrompt(), true);

}  // namespace

TDialogHandler& DialogHandler() {
  InstallPropertiesPrompt();
  return *g_current;
}

TDialogHandler* SetDialogHandler(TDialogHandler* handler) {
  InstallPropertiesPrompt();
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
