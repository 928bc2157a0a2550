// The report's rows as a spreadsheet: the run's own layout, cursor and cell texts walked as one
// long page, each row turned into cells with values, number formats and the report's looks.
#include <cmath>
#include <limits>

#include "platform/core/Exceptions.h"
#include "platform/core/ScopeExit.h"
#include "platform/core/SysUtils.h"
#include "vxQueryPrev/vxQueryCursor.h"
#include "vxQueryPrev/vxQueryPrev.h"

using namespace vx;
using vx::office::TCellAlign;
using vx::office::TCellStyle;
using vx::office::TSheet;
using vx::office::TSheetCell;
using vx::query::TRowKind;
using vx::query::TRowPlan;

namespace {

// The tints that set the title and total rows apart, as the frame rules do on paper: the
// title band, a group's subtotal, the grand total.
constexpr int32_t kTitleTint = 0xD9E1F2;
constexpr int32_t kSubtotalTint = 0xF2F2F2;
constexpr int32_t kGrandTotalTint = 0xDDDDDD;

TCellAlign AlignOf(TAlignment A) {
  switch (A) {
    case taRightJustify: return TCellAlign::Right;
    case taCenter: return TCellAlign::Center;
    default: return TCellAlign::Left;
  }
}

// A report font (heights in tenths of a millimetre) as a cell's font.
void TakeFont(const TFont& F, TCellStyle& S) {
  S.FontName = F.Name();
  if (F.Height() != 0) S.FontSize = std::round(std::abs(F.Height()) * 72.0 / 254.0 * 2) / 2;
  S.Bold = S.Bold || F.Style().Contains(fsBold);
  S.Italic = F.Style().Contains(fsItalic);
  const TColor c = F.Color();
  if (c > 0) S.FontColor = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

bool IsNumberType(TFieldType T) {
  switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftFloat: case ftCurrency: case ftBCD:
      return true;
    default:
      return false;
  }
}

// A data cell: the field's value where a sheet can hold it as a number or a date, shown in
// the format that gives the report's text; otherwise the report's text. A field with its own
// text handler shows what the handler says, so it stays text.
void FillValueCell(const TField& F, const String& Text, TSheetCell& Cell) {
  Cell.Text = Text;
  Cell.Kind = Text.empty() ? TSheetCell::TKind::Empty : TSheetCell::TKind::Text;
  if (Text.empty() || F.OnGetText) return;
  const TVariant v = F.Value();
  const TFieldType t = F.DataType();
  try {
    if (IsNumberType(t)) {
      if (std::holds_alternative<String>(v)) return;  // text in a number column stays text
      Cell.Number = VarToDouble(v);
      if (!F.DisplayFormat().empty()) Cell.Style.NumberFormat = office::ExcelNumberFormat(F.DisplayFormat());
      else if (F.Currency() && (t == ftFloat || t == ftCurrency || t == ftBCD))
        Cell.Style.NumberFormat = office::ExcelCurrencyFormat();
    } else if (t == ftDate || t == ftTime || t == ftDateTime) {
      const auto* d = std::get_if<TDateTimeValue>(&v);
      if (!d) return;
      Cell.Number = d->Value;
      String picture = t == ftDate ? FormatSettings.ShortDateFormat : FormatSettings.LongTimeFormat;
      if (t == ftDateTime) {
        picture = FormatSettings.ShortDateFormat;
        if (d->Value != std::trunc(d->Value)) picture += u" " + FormatSettings.LongTimeFormat;
      }
      Cell.Style.NumberFormat = office::ExcelDateFormat(picture);
    } else {
      return;
    }
  } catch (const EConvertError&) {
    return;
  }
  Cell.Kind = TSheetCell::TKind::Number;
}

}  // namespace

void TvxQueryPrev::AddSheetRow(const TRowPlan& Plan, int CaptionColumn, bool CaptionLeft,
                               TSheet& Sheet) {
  std::vector<TSheetCell> row(static_cast<size_t>(FFit.PrintColCount));
  const bool total = Plan.Kind == TRowKind::Total;
  for (int i = 0; i < FFit.PrintColCount; ++i) {
    const TvxQueryColumn& c = Col(i);
    TSheetCell& cell = row[static_cast<size_t>(i)];
    if (Plan.Kind == TRowKind::Title) {
      cell.Text = GetCellText(0, i, -1, true);
      cell.Kind = TSheetCell::TKind::Text;
      cell.Style.Bold = true;
      cell.Style.Fill = kTitleTint;
      cell.Style.Align = AlignOf(c.TitleAlignment());
      TakeFont(c.TitleFont(), cell.Style);
      continue;
    }
    cell.Style.Align = AlignOf(c.Alignment());
    TakeFont(c.Font(), cell.Style);
    if (!total) {
      // The report's blanking rule, on a page that never ends.
      if (!c.ContValuesPrint() && Plan.PageRow > 1 && SameAsPrevious(i)) continue;
      FillValueCell(*ColumnField(i), GetCellText(Plan.Row, i, -1, true), cell);
      continue;
    }
    cell.Style.Bold = true;
    cell.Style.Fill = Plan.GrandTotal ? kGrandTotalTint : kSubtotalTint;
    const int s = FLayout->SumIndex(i);
    if (s < 0) continue;
    cell.Text = GetCellText(Plan.Row, i, s, false);  // the sum text, or a group's caption
    cell.Kind = cell.Text.empty() ? TSheetCell::TKind::Empty : TSheetCell::TKind::Text;
    if (c.Grouping()) continue;
    // The sum as a number, in the format SumText writes it with.
    const TField& field = *ColumnField(i);
    cell.Kind = TSheetCell::TKind::Number;
    cell.Number = FLayout->Total(Plan.Row, s);
    if (!field.DisplayFormat().empty()) cell.Style.NumberFormat = office::ExcelNumberFormat(field.DisplayFormat());
    else if (field.DataType() == ftCurrency) cell.Style.NumberFormat = office::ExcelCurrencyFormat();
  }
  if (total && CaptionColumn >= 0) {
    TSheetCell& cell = row[static_cast<size_t>(CaptionColumn)];
    const String caption = Plan.GrandTotal ? FTotalCaption
                           : Plan.CaptionColumn >= 0 ? GroupCaption(Plan.CaptionColumn)
                                                     : String();
    // A cell holds one value: a caption never takes the place of a sum.
    if (cell.Kind == TSheetCell::TKind::Empty && !caption.empty()) {
      cell.Kind = TSheetCell::TKind::Text;
      cell.Text = caption;
      cell.Style.Align = CaptionLeft ? TCellAlign::Left : TCellAlign::Right;
      TakeFont(*FTotalCaptionFont, cell.Style);
    }
  }
  Sheet.Rows.push_back(std::move(row));
}

TSheet TvxQueryPrev::MakeSheet() {
  if (!FDataSet) throw Exception("書き出すデータセットがありません．　　");
  if (FIsPrinting) throw Exception("レポートの作成中は書き出せません．　　");
  UpdatePaperMetrics();
  const bool defined = FColumns->Count() > 0;
  TScopeExit dropMadeColumns([&]() noexcept {
    if (!defined) FColumns->Clear();
  });
  MakeFieldColumns();
  if (FColumns->Count() == 0) throw Exception("書き出す列がありません．　　");

  // One page as long and as wide as the table: a row height of 0 never fills it, and every
  // column fits. Page breaks of GroupNewPage columns are only marks in the plan.
  vx::query::TLayoutConfig config;
  config.AvailableWidth = std::numeric_limits<Integer>::max();
  for (int i = 0; i < FColumns->Count(); ++i) {
    const TvxQueryColumn& c = Col(i);
    config.Columns.push_back({std::max<Integer>(c.Width(), 0), c.Grouping(), c.GroupNewPage(),
                              c.SumPrint()});
  }
  config.CellHeight = 0;
  config.PaperHeight = 1;
  config.TotalPrint = FTotalPrint;

  // The run's state is borrowed for the walk and handed back as the last run left it.
  const Integer printColCount = FFit.PrintColCount;  // the last run's fit, given back
  const bool wasOpen = FDataSet->Active();
  TBookmark saved = FDataSet->GetBookmark();
  FDataSet->DisableControls();
  FIsPrinting = true;
  FFields.clear();
  auto restore = [&](bool quiet) {
    try {
      if (FDataSet->Active() && !saved.Empty()) FDataSet->GotoBookmark(saved);
    } catch (const std::exception&) {
      if (!quiet) throw;
    }
    FDataSet->FreeBookmark(saved);
    FDataSet->EnableControls();
    if (!wasOpen && FDataSet->Active()) FDataSet->Close();
    FIsPrinting = false;
    FLayout.reset();
    FRowCursor.reset();
    FFields.clear();
    FFit.PrintColCount = printColCount;
  };

  TSheet sheet;
  try {
    if (!wasOpen) FDataSet->Open();
    FRowCursor = std::make_unique<TDataCursor>(*FDataSet);
    FLayout = std::make_unique<vx::query::TListLayout>(std::move(config), *FRowCursor);
    vx::query::TListLayout& L = *FLayout;
    FFit.PrintColCount = L.Fit().PrintColCount;
    // The caption goes where the report writes it: right-aligned ending 3 mm left of the sum
    // area (or at TotalCaptionPos), so in the column holding that point; into the first cell
    // when no column lies left of the sums.
    Integer pos = TotalCaptionPos() != 0 ? TotalCaptionPos() - LeftMargin() : 0;
    if (pos == 0 && L.Fit().TotalTitleColWidth > 30) pos = L.Fit().TotalTitleColWidth - 30;
    int captionColumn = 0;
    for (Integer x = 0; captionColumn < FFit.PrintColCount; ++captionColumn) {
      x += Col(captionColumn).Width();
      if (pos <= x) break;
    }
    if (captionColumn >= FFit.PrintColCount) captionColumn = FFit.PrintColCount - 1;

    sheet.Name = Title();
    for (int i = 0; i < FFit.PrintColCount; ++i) sheet.ColumnWidths.push_back(Col(i).Width());
    sheet.FrozenRows = 1;
    if (FCellHeight > 0) sheet.RowHeight = std::round(FCellHeight * 72.0 / 254.0 * 4) / 4;

    ColumnField(0);  // looks the fields up: an unknown name ends the export here
    L.StartPage(1);
    AddSheetRow(L.TitleRow(), captionColumn, pos == 0, sheet);
    TRowPlan plan;
    while (L.NextRow(plan)) {
      AddSheetRow(plan, captionColumn, pos == 0, sheet);
      L.RowDone(plan);
    }
  } catch (...) {
    restore(true);
    throw;
  }
  restore(false);
  return sheet;
}

void TvxQueryPrev::ExportXlsx(const String& FileName) { office::WriteXlsx(MakeSheet(), FileName); }

void TvxQueryPrev::ExportCsv(const String& FileName, office::TCsvEncoding Encoding) {
  office::WriteCsv(MakeSheet(), FileName, Encoding);
}

void TvxQueryPrev::ExportTable(const String& FileName, TvxPrevTableFormat Format) {
  switch (Format) {
    case tfXlsx: ExportXlsx(FileName); break;
    case tfCsvUtf8: ExportCsv(FileName, office::TCsvEncoding::Utf8Bom); break;
    case tfCsvShiftJis: ExportCsv(FileName, office::TCsvEncoding::ShiftJis); break;
  }
}
