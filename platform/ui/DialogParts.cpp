/*
 * Builds the widgets the printer dialogs share, each parented to the dialog so that it is freed
 * with it. TakeChosenPrinter carries the combo box's choice back into the printer object once the
 * dialog is done.
 */
#include "platform/ui/DialogParts.h"

#include <QDialogButtonBox>
#include <QString>

#include "platform/core/QtText.h"
#include "platform/print/PrintSystem.h"

namespace vx::dialog {

QComboBox* Combo(QDialog& d, const char* name) {
  auto* c = new QComboBox(&d);
  c->setObjectName(QString::fromLatin1(name));
  return c;
}

void Select(QComboBox* c, const QVariant& data) {
  const int i = c->findData(data);
  // findData gives -1 when no item carries the data, and the guard then leaves the current choice
  // alone.
  if (i >= 0) c->setCurrentIndex(i);
}

QComboBox* PrinterCombo(QDialog& d, const String& device) {
  QComboBox* printer = Combo(d, "printer");
  for (const TPrinterEntry& e : PrintSystem().EnumPrinters())
    if (!(e.Attributes & PRINTER_ATTRIBUTE_HIDDEN))
      printer->addItem(ToQString(e.Name), ToQString(e.Name));
  // Unlike Select, this sets the index even when the device is missing, and -1 then leaves no
  // entry chosen.
  printer->setCurrentIndex(printer->findData(ToQString(device)));
  return printer;
}

void AddOkCancel(QDialog& d, QFormLayout* form) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  form->addRow(buttons);
}

void TakeChosenPrinter(TPrinter& prn, const QComboBox* printer, String& device, String& driver,
                       String& port, HGLOBAL& handle) {
  const String chosen = FromQString(printer->currentData().toString());
  // An empty choice or the printer already current skips SetPrinter, so the current device mode is
  // kept; another name is selected with the handle 0, which takes that driver's defaults.
  if (!chosen.empty() && chosen != device) prn.SetPrinter(chosen, String(), String(), 0);
  prn.GetPrinter(device, driver, port, handle);
}

}  // namespace vx::dialog
