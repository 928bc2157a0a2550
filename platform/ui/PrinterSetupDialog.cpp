/*
 * Shows the printer-setup dialog over a copy of the global printer's device mode and, on
 * acceptance, edits the chosen printer's device mode in place with paper, source and orientation.
 * The paper and source lists come from the driver's capabilities and are refilled whenever another
 * printer is picked, keeping the entries already chosen when the new printer offers the same
 * numbers. OnShow and OnClose bracket the modal run whichever way it ends. The driver merges the
 * edits before SetPrinter takes the handle back.
 */
#include "platform/ui/PrinterSetupDialog.h"
#include "platform/core/QtText.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QString>
#include "platform/print/DevMode.h"
#include "platform/print/GlobalMemory.h"
#include "platform/print/Printer.h"
#include "platform/ui/DialogParts.h"
#include "platform/ui/Dialogs.h"

using namespace vx;
using vx::dialog::Combo;
using vx::dialog::Select;

namespace {

// Fills paper and source with what a printer offers; the current choices stay selected when
// the printer offers them too.
void FillPrinterChoices(const String& printer, QComboBox* paper, QComboBox* source) {
  // A combo without current data gives -1, which below means "use the driver's default".
  const int oldPaper = paper->currentData().isValid() ? paper->currentData().toInt() : -1;
  const int oldSource = source->currentData().isValid() ? source->currentData().toInt() : -1;
  paper->clear();
  source->clear();
  TDriverCaps caps;
  // When the capabilities cannot be read, both lists stay empty and keep their previous enabled
  // state.
  if (!PrintSystem().GetDriverCaps(printer, caps)) return;
  for (const TPaper& p : caps.Papers) paper->addItem(ToQString(p.Name), int(p.Number));
  for (const TBin& b : caps.Bins) source->addItem(ToQString(b.Name), int(b.Number));
  // An old choice of -1 selects the driver's default paper or bin instead.
  Select(paper, oldPaper >= 0 ? oldPaper : caps.DefaultPaper);
  Select(source, oldSource >= 0 ? oldSource : caps.DefaultBin);
  // Each list is enabled only when the driver reports the matching device-mode field.
  paper->setEnabled(caps.Fields & DM_PAPERSIZE);
  source->setEnabled(caps.Fields & DM_DEFAULTSOURCE);
}

}  // namespace

TPrinterSetupDialog::TPrinterSetupDialog(TComponent* AOwner) : TComponent(AOwner) {}
TPrinterSetupDialog::~TPrinterSetupDialog() = default;

bool TPrinterSetupDialog::Execute() {
  TPrinter& prn = Printer();
  String device, driver, port;
  HGLOBAL handle = 0;
  if (prn.PrinterIndex() < 0) return false;
  prn.GetPrinter(device, driver, port, handle);
  std::vector<uint8_t> current;
  if (const uint8_t* p = GlobalLock(handle)) {
    // The device mode is copied out so the lock is released before the dialog runs; if the lock
    // fails the copy stays empty.
    current.assign(p, p + GlobalSize(handle));
    GlobalUnlock(handle);
  }
  const TDevModeView dm(current);

  QDialog dlg;
  dlg.setWindowTitle(QStringLiteral("プリンタの設定"));
  auto* form = new QFormLayout(&dlg);

  QComboBox* printer = dialog::PrinterCombo(dlg, device);
  form->addRow(QStringLiteral("プリンタ名"), printer);

  QComboBox* paper = Combo(dlg, "paper");
  QComboBox* source = Combo(dlg, "source");
  FillPrinterChoices(device, paper, source);
  // The first fill selected the driver's defaults; these calls then select the printer's current
  // paper and source over them.
  Select(paper, dm.PaperSize());
  Select(source, dm.DefaultSource());
  form->addRow(QStringLiteral("用紙サイズ"), paper);
  form->addRow(QStringLiteral("給紙方法"), source);

  auto* portrait = new QRadioButton(QStringLiteral("縦"), &dlg);
  portrait->setObjectName(QStringLiteral("portrait"));
  auto* landscape = new QRadioButton(QStringLiteral("横"), &dlg);
  landscape->setObjectName(QStringLiteral("landscape"));
  (dm.Orientation() == DMORIENT_LANDSCAPE ? landscape : portrait)->setChecked(true);
  auto* orientRow = new QHBoxLayout;
  orientRow->addWidget(portrait);
  orientRow->addWidget(landscape);
  form->addRow(QStringLiteral("印刷の向き"), orientRow);

  // Picking another printer refills both lists from that printer's driver; the combo's item data
  // holds the printer name.
  QObject::connect(printer, &QComboBox::currentIndexChanged, &dlg, [=] {
    FillPrinterChoices(FromQString(printer->currentData().toString()), paper, source);
  });

  dialog::AddOkCancel(dlg, form);

  // OnShow is raised before the modal loop and OnClose after it, whether the dialog was accepted
  // or not.
  if (OnShow) OnShow(this);
  const bool confirmed = DialogHandler().ExecDialog(dlg) == QDialog::Accepted;
  if (OnClose) OnClose(this);
  if (!confirmed) return false;

  dialog::TakeChosenPrinter(prn, printer, device, driver, port, handle);
  uint8_t* p = GlobalLock(handle);
  // An unlockable handle still counts as confirmed: nothing is written into the device mode and
  // SetPrinter is not called.
  if (!p) return true;
  const size_t size = GlobalSize(handle);
  TDevModeEdit edit(p, size);
  uint32_t fields = edit.Fields();
  if (paper->currentData().isValid()) {
    edit.SetPaperSize(static_cast<int16_t>(paper->currentData().toInt()));
    // Choosing a numbered paper clears the custom length and width bits, so that number is the
    // size in force.
    fields = (fields | DM_PAPERSIZE) & ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
  }
  if (source->currentData().isValid()) {
    edit.SetDefaultSource(static_cast<int16_t>(source->currentData().toInt()));
    fields |= DM_DEFAULTSOURCE;
  }
  // Orientation is always written and marked, since one of the two buttons is checked from the
  // start.
  edit.SetOrientation(landscape->isChecked() ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
  fields |= DM_ORIENTATION;
  edit.SetFields(fields);
  // The driver merges the edited fields in place, the same buffer being input and output, before
  // SetPrinter hands it back.
  PrintSystem().DocumentProperties(device, p, size, p, size, DM_IN_BUFFER | DM_OUT_BUFFER);
  GlobalUnlock(handle);
  prn.SetPrinter(device, driver, port, handle);
  return true;
}
