// The printer-setup dialog: printer, paper, paper source and orientation of the global printer
// object, edited in place on confirmation. It runs through DialogHandler().ExecDialog, so tests
// can set its widgets and accept or cancel it.
//
// Widget object names: "printer" (QComboBox of the printers that are not hidden, item data =
// the printer name), "paper" and "source" (QComboBox, item data = the device-mode number; they
// are refilled when another printer is chosen), "portrait" and "landscape" (QRadioButton).
#pragma once
#include "platform/core/Classes.h"
#include "platform/core/Events.h"

class TPrinterSetupDialog : public TComponent {
 public:
  explicit TPrinterSetupDialog(TComponent* AOwner);
  ~TPrinterSetupDialog() override;

  // Shows the dialog on the global printer object's printer and device mode. On confirmation
  // selects the chosen printer (starting from its driver's defaults when it changed), writes
  // paper, source and orientation into its device mode through the driver, and returns true.
  // A cancelled dialog changes nothing. Without printers it returns false and shows nothing.
  bool Execute();

  // Raised when the dialog opens and when it closes; Sender is this dialog object.
  TNotifyEvent OnShow;
  TNotifyEvent OnClose;
};
