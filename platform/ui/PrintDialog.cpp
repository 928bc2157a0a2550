/*
 * Builds the print dialog from the global printer's device mode and this object's range fields,
 * runs it through the dialog handler, and on acceptance stores the range here and writes the copy
 * count into the chosen printer's device mode. That device mode is reached through a locked
 * global-memory handle. It is unlocked before SetPrinter hands the handle back.
 */
#include "platform/ui/PrintDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>

#include "platform/print/DevMode.h"
#include "platform/print/GlobalMemory.h"
#include "platform/print/Printer.h"
#include "platform/ui/DialogParts.h"
#include "platform/ui/Dialogs.h"

using namespace vx;

namespace {
// Both the range and the start value are clamped, so an empty or inverted range still gives a
// valid box: with lo 3 and hi 1 the range becomes 3..3 and any value shows 3.
QSpinBox* Spin(QDialog& d, const char* name, int lo, int hi, int value) {
  auto* s = new QSpinBox(&d);
  s->setObjectName(QString::fromLatin1(name));
  s->setRange(lo, std::max(lo, hi));
  s->setValue(std::clamp(value, lo, std::max(lo, hi)));
  return s;
}
}  // namespace

bool TPrintDialog::Execute() {
  TPrinter& prn = Printer();
  // A negative printer index returns false before any widget exists, leaving every field as it
  // was.
  if (prn.PrinterIndex() < 0) return false;
  String device, driver, port;
  HGLOBAL handle = 0;
  prn.GetPrinter(device, driver, port, handle);
  // The copies shown are the printer's own, so a count chosen once does not come back.
  if (const uint8_t* p = GlobalLock(handle)) {
    const TDevModeView dm(p, GlobalSize(handle));
    // Copies falls back to 1 when the device mode does not mark its copy field or holds zero or
    // less; when the handle cannot be locked, Copies keeps the caller's value.
    Copies = (dm.Fields() & DM_COPIES) && dm.Copies() > 0 ? dm.Copies() : 1;
    GlobalUnlock(handle);
  }

  QDialog dlg;
  dlg.setWindowTitle(QStringLiteral("印刷"));
  auto* form = new QFormLayout(&dlg);
  QComboBox* printer = dialog::PrinterCombo(dlg, device);
  form->addRow(QStringLiteral("プリンタ名"), printer);

  auto* all = new QRadioButton(QStringLiteral("すべて"), &dlg);
  all->setObjectName(QStringLiteral("all"));
  auto* pages = new QRadioButton(QStringLiteral("ページ指定"), &dlg);
  pages->setObjectName(QStringLiteral("pages"));
  // Page numbers are offered only with poPageNums; a stored prPageNums range without that bit
  // opens as "all".
  pages->setEnabled(Options & poPageNums);
  (PrintRange == prPageNums && (Options & poPageNums) ? pages : all)->setChecked(true);
  QSpinBox* from = Spin(dlg, "from", MinPage, MaxPage, FromPage);
  QSpinBox* to = Spin(dlg, "to", MinPage, MaxPage, ToPage);
  auto* rangeRow = new QHBoxLayout;
  rangeRow->addWidget(all);
  rangeRow->addWidget(pages);
  rangeRow->addWidget(from);
  rangeRow->addWidget(to);
  form->addRow(QStringLiteral("印刷範囲"), rangeRow);
  // Changing either bound checks the page-range button, so editing the numbers alone is enough to
  // print a range.
  QObject::connect(from, &QSpinBox::valueChanged, &dlg, [=] { pages->setChecked(true); });
  QObject::connect(to, &QSpinBox::valueChanged, &dlg, [=] { pages->setChecked(true); });

  QSpinBox* copies = Spin(dlg, "copies", 1, 999, Copies);
  form->addRow(QStringLiteral("部数"), copies);

  dialog::AddOkCancel(dlg, form);

  if (DialogHandler().ExecDialog(dlg) != QDialog::Accepted) return false;

  PrintRange = pages->isChecked() ? prPageNums : prAllPages;
  // The bounds are sorted, so a range entered backwards, such as 7 to 3, is stored as 3 to 7.
  FromPage = std::min(from->value(), to->value());
  ToPage = std::max(from->value(), to->value());
  Copies = copies->value();

  dialog::TakeChosenPrinter(prn, printer, device, driver, port, handle);
  // The copy count goes into whatever device mode handle refers to after TakeChosenPrinter; if it
  // cannot be locked, SetPrinter is skipped and the result is still true.
  if (uint8_t* p = GlobalLock(handle)) {
    const size_t size = GlobalSize(handle);
    TDevModeEdit edit(p, size);
    edit.SetCopies(static_cast<int16_t>(Copies));
    edit.SetFields(edit.Fields() | DM_COPIES);
    // The same buffer is passed as the driver's input and output, so its merged settings replace
    // the edited ones in place.
    PrintSystem().DocumentProperties(device, p, size, p, size, DM_IN_BUFFER | DM_OUT_BUFFER);
    GlobalUnlock(handle);
    prn.SetPrinter(device, driver, port, handle);
  }
  return true;
}
