// The document-properties dialog of a printer: paper, source, orientation, copies, collation,
// colour, duplex, resolution and the queue's further options, built from its TDriverCaps and
// run through DialogHandler().ExecDialog, so tests can inspect, change and answer it.
// Widget object names: "paper", "source", "orientation", "resolution", "color", "duplex"
// (QComboBox, item data = the number or index), "copies" (QSpinBox), "collate" (QCheckBox),
// and "option:<key>" (QComboBox, item data = the choice keyword) for each further option.
#pragma once
#include "platform/print/Driver.h"

// Shows the dialog on `settings`; on confirmation writes the choices back and returns true.
namespace vx {
bool RunDocumentPropertiesDialog(StringView printer, const TDriverCaps& caps,
                                 TResolvedSettings& settings);
}  // namespace vx
