// Message boxes and modal dialogs go through one replaceable handler, so that tests (and
// headless tools) can answer them without a display.
#pragma once
#include <functional>
#include <memory>
#include <vector>
#include "platform/core/ButtonIds.h"  // idOK, idCancel, ...
#include "platform/core/Types.h"

class QDialog;

namespace vx {

enum class TMsgIcon { None, Information, Warning, Error, Question };
enum class TMsgButtons { OK, OKCancel, YesNo, YesNoCancel };

struct TMessageBoxRequest {
  String Text;
  String Caption;
  TMsgIcon Icon = TMsgIcon::None;
  TMsgButtons Buttons = TMsgButtons::OK;
};

class TDialogHandler {
 public:
  virtual ~TDialogHandler() = default;
  // Shows a message box and returns the button pressed (idOK, ...).
  virtual int MessageBox(const TMessageBoxRequest& request) = 0;
  // Runs a modal Qt dialog and returns its result (QDialog::Accepted = 1 or Rejected = 0).
  // Tests may instead inspect the dialog, change its widgets, and answer.
  virtual int ExecDialog(QDialog& dialog) = 0;
};

// The handler in force. The default shows real Qt message boxes and dialogs.
TDialogHandler& DialogHandler();
// Installs a handler; returns the previous one (nullptr restores the default).
TDialogHandler* SetDialogHandler(TDialogHandler* handler);

// A handler for tests: records every message box and answers with fixed results; dialogs are
// passed to OnDialog (when set) before being answered.
class TScriptedDialogHandler : public TDialogHandler {
 public:
  std::vector<TMessageBoxRequest> Messages;
  int MessageResult = idOK;
  int DialogResult = 1;
  std::function<void(QDialog&)> OnDialog;
  int MessageBox(const TMessageBoxRequest& request) override;
  int ExecDialog(QDialog& dialog) override;
};

// Installs a handler for the lifetime of the guard.
class TDialogHandlerScope {
 public:
  explicit TDialogHandlerScope(TDialogHandler& h) : previous_(SetDialogHandler(&h)) {}
  ~TDialogHandlerScope() { SetDialogHandler(previous_); }
  TDialogHandlerScope(const TDialogHandlerScope&) = delete;
  TDialogHandlerScope& operator=(const TDialogHandlerScope&) = delete;
 private:
  TDialogHandler* previous_;
};

}  // namespace vx
