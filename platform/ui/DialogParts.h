// The pieces the printer dialogs (print, printer set-up, document properties) build alike:
// named combo boxes, choosing an entry by its data, the list of printers, the OK and Cancel
// buttons, and taking over the printer chosen in the list. Made of Qt types and private to the
// library (cmake/Install.cmake keeps it out of the installed headers).
#pragma once
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QVariant>

#include "platform/core/Types.h"
#include "platform/print/Printer.h"

namespace vx::dialog {

// A combo box of the dialog, named so that tests and scripts find it.
QComboBox* Combo(QDialog& d, const char* name);

// Chooses the entry that carries data; without one the choice stays as it is.
void Select(QComboBox* c, const QVariant& data);

// The combo box "printer": the printers that are not hidden, by name, with device chosen
// (none chosen when device is not among them).
QComboBox* PrinterCombo(QDialog& d, const String& device);

// OK and Cancel as the form's last row, accepting and rejecting the dialog.
void AddOkCancel(QDialog& d, QFormLayout* form);

// Makes the printer chosen in the combo box the current one when it is another than device
// (it then starts from its own driver's defaults), and reads the current printer back.
void TakeChosenPrinter(TPrinter& prn, const QComboBox* printer, String& device, String& driver,
                       String& port, HGLOBAL& handle);

}  // namespace vx::dialog
