// A table as a spreadsheet holds it (cells with their values, texts and looks, the widths of
// the columns, the rows kept in view) and the two files it is written to: an Excel workbook of
// one sheet and CSV text. The list report fills a TSheet from its rows; what a workbook library
// needs stays inside this folder.
//
// Both files go through the atomic writer: an error at any point leaves the file that was there
// before (or none), never a damaged one under the final name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Types.h"

namespace vx::office {

enum class TCellAlign { General, Left, Right, Center };

// How a cell looks. Colours are 0xRRGGBB; -1 leaves the sheet's default.
struct TCellStyle {
  bool Bold = false;
  bool Italic = false;
  int32_t FontColor = -1;
  int32_t Fill = -1;
  TCellAlign Align = TCellAlign::General;
  String FontName;        // empty: the sheet's default font
  double FontSize = 0;    // points; 0: the default size
  String NumberFormat;    // an Excel number format; empty: General
  bool operator==(const TCellStyle&) const = default;
  auto operator<=>(const TCellStyle&) const = default;
};

struct TSheetCell {
  enum class TKind { Empty, Text, Number };
  TKind Kind = TKind::Empty;
  double Number = 0;
  // The text of a Text cell; for a Number cell the value as the report shows it, which is what
  // the CSV file carries.
  String Text;
  TCellStyle Style;
};

struct TSheet {
  String Name = u"Sheet1";
  // Column widths in tenths of a millimetre of paper (0: the default width).
  std::vector<Integer> ColumnWidths;
  std::vector<std::vector<TSheetCell>> Rows;
  // Rows at the top that stay in view when the sheet scrolls and print on every page.
  int FrozenRows = 0;
  // Height of every row in points (0: the default height).
  double RowHeight = 0;
};

// The width a sheet stores for a column of Tenths tenths of a millimetre: the count of digit
// widths of the default font (11-point, 7 pixels a digit at 96 pixels an inch) that fill it.
double ColumnWidthChars(Integer Tenths);

// The Excel number format that shows a value as the platform's FormatFloat shows it with the
// same picture: sections for positive, negative and zero values (an empty negative section
// takes the positive one with a minus, an empty zero section the positive one), thousands
// separators wherever a comma stands before the point (Excel would read a trailing comma as
// "divide by 1000"), literals quoted ('...' and "...", and characters that mean something to
// Excel, like %). Empty for an empty picture (General).
String ExcelNumberFormat(const String& Picture);
// Currency as the locale shows it ("¥#,##0" in the Japanese locale, decimals as it sets).
String ExcelCurrencyFormat();
// A date-time picture of FormatDateTime (yyyy/mm/dd, h:nn:ss, '年') in Excel's words.
String ExcelDateFormat(const String& Picture);

// Writes the sheet as an Excel workbook (.xlsx). EFCreateError when the file cannot be
// written; Exception naming the row and column when a cell cannot be stored (a text longer than
// a cell holds, more rows or columns than a sheet has).
void WriteXlsx(const TSheet& Sheet, const String& FileName);

enum class TCsvEncoding { Utf8Bom, ShiftJis };
// The sheet as CSV (RFC 4180): one line per row ended by CR LF, cells separated by commas, a
// cell holding a comma, a double quote, CR or LF in double quotes with its quotes doubled. Each
// cell gives its Text. UTF-8 starts with a byte-order mark, so spreadsheet programs read it as
// UTF-8; Shift_JIS is for programs that read nothing else, and a character it lacks raises
// EConvertError naming the character, its row and its column.
std::string CsvBytes(const TSheet& Sheet, TCsvEncoding Encoding);
void WriteCsv(const TSheet& Sheet, const String& FileName, TCsvEncoding Encoding);

}  // namespace vx::office
