// The dialog in which the preview window's export command asks for the file and the pages.
#pragma once
#include "platform/core/Types.h"

namespace vx {

struct TExportDialogTexts {
  String Caption, File, Browse, AllPages, CurrentPage, PageRange, Dpi;
};

struct TExportChoice {
  int Which = 0;  // 0 all pages, 1 the page on show, 2 From..To
  int From = 1, To = 1;
  int Dpi = 150;
  String FileName;
};

// Shows the dialog (through the dialog handler, so tests answer it) for files of Suffix
// ("pdf", "png", "svg"); AskDpi shows the resolution. Choice gives the initial values and
// takes the answer. True when accepted with a file name.
//
// A file name without a folder is offered in ExportFolder(), and a relative name typed in is
// taken there too, never in the process's working folder; Choice.FileName comes back as an
// absolute path, and its folder becomes ExportFolder() for the next export.
bool ExecuteExportDialog(const TExportDialogTexts& Texts, const String& Suffix, int PageCount,
                         bool AskDpi, TExportChoice& Choice);

struct TTableExportDialogTexts {
  String Caption, File, Browse, Encoding, Utf8, ShiftJis;
};

struct TTableExportChoice {
  String FileName;
  bool ShiftJis = false;  // CSV in Shift_JIS rather than UTF-8 with a byte-order mark
};

// The dialog of an export of a report's rows (a workbook, CSV text): the file, and with
// AskEncoding the encoding of the text. The file name is taken as ExecuteExportDialog takes it.
bool ExecuteTableExportDialog(const TTableExportDialogTexts& Texts, const String& Suffix,
                              bool AskEncoding, TTableExportChoice& Choice);

// The folder exports are offered in: the one used last in this process, else the user's
// documents folder (the home folder when there is none).
String ExportFolder();
// Sets the folder the next export is offered in; empty goes back to the documents folder.
void SetExportFolder(const String& Folder);

}  // namespace vx
