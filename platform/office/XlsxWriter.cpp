// The workbook: one sheet written with libxlsxwriter. The library writes to a path of its own
// choosing, so it writes into a private temporary folder (its scratch files too), and the
// finished file is copied into place by the atomic writer; the folder goes however the write
// ends. A failure on the way therefore never leaves a damaged file under the final name.
#include <xlsxwriter.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/core/AtomicFile.h"
#include "platform/core/Encoding.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeExit.h"
#include "platform/office/Sheet.h"

using namespace vx;
using namespace vx::office;

namespace {

// A sheet has 1,048,576 rows and 16,384 columns; a cell holds 32,767 characters.
constexpr size_t kMaxRows = 1048576;
constexpr size_t kMaxColumns = 16384;

// Turns zero-based indexes into the one-based row and column that messages name: Row 0, Col 2
// reads as row 1, column 3.
std::string Cell(size_t Row, size_t Col) {
  return std::to_string(Row + 1) + " 行 " + std::to_string(Col + 1) + " 列目";
}

// Raises Exception for a cell the library refused. An over-long string gets its own explanation;
// any other error carries the library's own text.
[[noreturn]] void CellError(size_t Row, size_t Col, lxw_error Error) {
  std::string why = lxw_strerror(Error);
  if (Error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
    why = "文字列が Excel のセルに入る 32,767 文字を超えています";
  throw Exception("Excel ファイルに書けません（" + Cell(Row, Col) + "）：" + why + "．　　");
}

// Excel refuses sheet names with []:*?/\, names beginning or ending in an apostrophe, and
// names over 31 characters.
std::string SheetName(const String& Name) {
  String n;
  for (char16_t c : Name) n.push_back(String(u"[]:*?/\\").find(c) != String::npos ? u'_' : c);
  while (!n.empty() && n.front() == u'\'') n.erase(n.begin());
  while (!n.empty() && n.back() == u'\'') n.pop_back();
  // The 31-character limit is counted in UTF-16 units.
  if (n.size() > 31) n.resize(31);
  // If the cut leaves a high surrogate at the end, it is dropped too, so 31 units become 30 rather
  // than half a character.
  if (!n.empty() && n.back() >= 0xD800 && n.back() <= 0xDBFF) n.pop_back();  // half a pair
  // A name left empty, such as "''", falls back to Sheet1.
  return n.empty() ? std::string("Sheet1") : EncodeUtf8(n);
}

uint8_t Alignment(TCellAlign A) {
  switch (A) {
    case TCellAlign::Left: return LXW_ALIGN_LEFT;
    case TCellAlign::Right: return LXW_ALIGN_RIGHT;
    case TCellAlign::Center: return LXW_ALIGN_CENTER;
    default: return LXW_ALIGN_NONE;
  }
}

// The formats of a workbook, one per distinct look.
class TFormats {
 public:
  explicit TFormats(lxw_workbook* Book) : FBook(Book) {}
  // A default style gives nullptr, the library's default look. Any other style gets one format,
  // made on first use and then reused for every equal style, since the map compares styles with
  // operator<=>.
  lxw_format* Of(const TCellStyle& S) {
    if (S == TCellStyle{}) return nullptr;
    auto found = FFormats.find(S);
    if (found != FFormats.end()) return found->second;
    lxw_format* f = workbook_add_format(FBook);
    if (!f) throw Exception("Excel ファイルの書式を作れません（メモリ不足）．　　");
    if (S.Bold) format_set_bold(f);
    if (S.Italic) format_set_italic(f);
    if (S.FontColor >= 0) format_set_font_color(f, static_cast<lxw_color_t>(S.FontColor));
    if (S.Fill >= 0) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_bg_color(f, static_cast<lxw_color_t>(S.Fill));
    }
    if (S.Align != TCellAlign::General) format_set_align(f, Alignment(S.Align));
    // Every styled cell is also centred vertically. Default-style cells get no format and keep the
    // library's own vertical alignment.
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (!S.FontName.empty()) format_set_font_name(f, EncodeUtf8(S.FontName).c_str());
    if (S.FontSize > 0) format_set_font_size(f, S.FontSize);
    if (!S.NumberFormat.empty()) format_set_num_format(f, EncodeUtf8(S.NumberFormat).c_str());
    FFormats.emplace(S, f);
    return f;
  }

 private:
  lxw_workbook* FBook;
  std::map<TCellStyle, lxw_format*> FFormats;
};

// Order of work: column widths, default row height, cells, then frozen rows.
void WriteCells(lxw_workbook* Book, lxw_worksheet* Sheet, const TSheet& S) {
  TFormats formats(Book);
  // Widths past the last column are ignored. A width of zero or less leaves the column at its
  // default width.
  for (size_t c = 0; c < S.ColumnWidths.size() && c < kMaxColumns; ++c)
    if (S.ColumnWidths[c] > 0)
      worksheet_set_column(Sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                           ColumnWidthChars(S.ColumnWidths[c]), nullptr);
  if (S.RowHeight > 0) worksheet_set_default_row(Sheet, S.RowHeight, LXW_FALSE);
  for (size_t r = 0; r < S.Rows.size(); ++r) {
    const std::vector<TSheetCell>& row = S.Rows[r];
    for (size_t c = 0; c < row.size(); ++c) {
      // The limit is checked per cell, so only a cell that would land outside the sheet raises;
      // rows without cells past the limit pass.
      if (r >= kMaxRows || c >= kMaxColumns) {
        throw Exception("Excel のシートに入りきりません（" + Cell(r, c) + "；シートは " +
                        std::to_string(kMaxRows) + " 行、" + std::to_string(kMaxColumns) +
                        " 列まで）．　　");
      }
      const TSheetCell& cell = row[c];
      lxw_format* f = formats.Of(cell.Style);
      const auto R = static_cast<lxw_row_t>(r);
      const auto C = static_cast<lxw_col_t>(c);
      lxw_error e = LXW_NO_ERROR;
      switch (cell.Kind) {
        case TSheetCell::TKind::Number:
          // NaN or an infinity cannot be stored as a number, so the cell carries its Text instead.
          if (std::isfinite(cell.Number)) e = worksheet_write_number(Sheet, R, C, cell.Number, f);
          else e = worksheet_write_string(Sheet, R, C, EncodeUtf8(cell.Text).c_str(), f);
          break;
        case TSheetCell::TKind::Text:
          // An empty text is written as a blank, so its style still shows.
          e = cell.Text.empty() ? worksheet_write_blank(Sheet, R, C, f)
                                : worksheet_write_string(Sheet, R, C, EncodeUtf8(cell.Text).c_str(), f);
          break;
        case TSheetCell::TKind::Empty:
          // An unstyled empty cell is not written at all.
          if (f) e = worksheet_write_blank(Sheet, R, C, f);
          break;
      }
      if (e != LXW_NO_ERROR) CellError(r, c, e);
    }
  }
  // With FrozenRows 3, rows 0–2 stay in view and repeat on each printed page. Counts at or beyond
  // the sheet's rows are skipped.
  if (S.FrozenRows > 0 && static_cast<size_t>(S.FrozenRows) < kMaxRows) {
    worksheet_freeze_panes(Sheet, static_cast<lxw_row_t>(S.FrozenRows), 0);
    worksheet_repeat_rows(Sheet, 0, static_cast<lxw_row_t>(S.FrozenRows - 1));
  }
}

}  // namespace

// Example: 254 tenths is one inch, 96 pixels; (96 − 5) / 7 gives 13.00 digit widths. The result is
// rounded to hundredths, and widths under 5 pixels give 0.
double vx::office::ColumnWidthChars(Integer Tenths) {
  if (Tenths <= 0) return 0;
  const double pixels = Tenths / 254.0 * 96.0;
  // The stored width counts digits and leaves out the cell's padding of 5 pixels.
  return std::max(0.0, std::round((pixels - 5.0) / 7.0 * 100.0) / 100.0);
}

void vx::office::WriteXlsx(const TSheet& S, const String& FileName) {
  std::error_code ec;
  // mkdtemp replaces the XXXXXX in place, which is why the path is kept in a writable std::string.
  std::string folder = (std::filesystem::temp_directory_path(ec) / "vxsheet-XXXXXX").string();
  if (ec || !::mkdtemp(folder.data()))
    throw EFCreateError("Cannot make a temporary folder for the workbook " + ToUtf8(FileName));
  // Declared before freeBook, so it runs after the workbook is freed and no open file is left in
  // the folder it removes.
  TScopeExit removeFolder([&]() noexcept {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  const std::string scratch = folder + "/sheet.xlsx";
  lxw_workbook_options options{};
  options.constant_memory = LXW_FALSE;
  // The pointer into folder stays valid because folder outlives the workbook.
  options.tmpdir = folder.data();
  lxw_workbook* book = workbook_new_opt(scratch.c_str(), &options);
  if (!book) throw Exception("Excel ファイルを作れません（メモリ不足）．　　");
  TScopeExit freeBook([&]() noexcept { lxw_workbook_free(book); });
  lxw_worksheet* sheet = workbook_add_worksheet(book, SheetName(S.Name).c_str());
  if (!sheet) throw Exception("Excel ファイルにシートを作れません．　　");
  WriteCells(book, sheet, S);
  // The guard is released before the call, because workbook_close frees the workbook and a second
  // free would follow otherwise.
  freeBook.Release();  // workbook_close frees the workbook whatever it returns
  const lxw_error e = workbook_close(book);
  if (e != LXW_NO_ERROR)
    throw EFCreateError("Cannot write the workbook " + ToUtf8(FileName) + ": " + lxw_strerror(e));
  // The finished scratch file is copied into place; the folder is removed afterwards, when
  // removeFolder runs at scope exit.
  WriteFileReplacing(ToUtf8(FileName), TFileContent({}, scratch));
}
