// The print dialog: printer, page range and copies for the next job. It runs through
// DialogHandler().ExecDialog, so tests can set its widgets and accept or cancel it.
//
// Widget object names: "printer" (QComboBox of the printers that are not hidden, item data =
// the printer name), "all" and "pages" (QRadioButton), "from" and "to" (QSpinBox, limited to
// MinPage..MaxPage), "copies" (QSpinBox).
#pragma once
#include "platform/core/Types.h"

enum TPrintRange { prAllPages, prSelection, prPageNums };
// Option bits.
enum : unsigned { poPageNums = 1, poSelection = 2, poPrintToFile = 4 };

class TPrintDialog {
 public:
  unsigned Options = poPageNums;
  int MinPage = 0, MaxPage = 0;
  int FromPage = 0, ToPage = 0;
  TPrintRange PrintRange = prAllPages;
  // Filled from the printer's device mode when the dialog opens.
  int Copies = 1;

  // Shows the dialog on the global printer object's printer. On confirmation the choices
  // become the global printer's printer and copies for the next job, the range is stored here,
  // and the result is true. A cancelled dialog changes nothing. Without printers it shows
  // nothing and returns false.
  bool Execute();
};
