// TvxQueryPrev: the list report. It prints a dataset as a ruled table of its columns
// (TvxQueryColumn, in the collection TvxQueryColumns): a title row on every page, one row per
// record, group subtotal rows and a grand total, page breaks per group, blanking of repeated
// values, and cell and group events through which application code rewrites or paints cells.
//
// The decisions of a run (which columns fit, which row comes next, where pages and group
// blocks end, which pen closes a row, the totals) live in the pure unit vxQueryLayout.h; the
// files here draw what it decides: vxQueryColumns.cpp (column model), vxQueryPrevRun.cpp
// (construction, properties, the run and its pages), vxQueryPrevRows.cpp (rows and lines),
// vxQueryTotals.cpp (sum texts and total captions), vxQueryCells.cpp (cell texts, repeated
// values, cell output), vxQueryPrevStore.cpp (stored form).
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Events.h"
#include "platform/data/DataSet.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/PersistentGraphics.h"
#include "platform/office/Sheet.h"
#include "vxPrev/vxPrev.h"
#include "vxQueryPrev/vxQueryLayout.h"

class TvxQueryPrev;
class TvxQueryColumns;

enum TTotalPrintType { TypeA, TypeB };

// The six pens of the table's lines by name, for SetPen: each stands for the index of the
// integer form (FrameHorz 1 ... TotalEndHorz 6).
enum class TLinePen {
  FrameHorz = 1,     // FrameHorzLine: the table's top and bottom edges, the line under the title
  FrameVert = 2,     // FrameVertLine: the table's left and right sides
  CellHorz = 3,      // CellHorzLine: between rows
  CellVert = 4,      // CellVertLine: between columns
  TotalTopHorz = 5,  // TotalTopHorzLine: between a group's last data row and its first total row
  TotalEndHorz = 6   // TotalEndHorzLine: under a group's last total row
};

using TvxQueryPrevBeforePrintCellEvent =
    std::function<void(TObject* Sender, TRect Rect, Integer ACol, Integer ARow, Integer PageRow,
                       String& Text, bool fDataRow)>;
using TvxQueryPrevPrintCellEvent =
    std::function<void(TObject* Sender, TRect Rect, Integer ACol, Integer ARow, Integer PageRow,
                       const String& Text, bool fDataRow)>;
// Raised after the lines of a row that ends a group block (OnAfterGroupPrint): a data row after
// which a Grouping or GroupNewPage column changes and no total rows follow, the last total row
// of a block, or at the end of the data the last subtotal row before the grand total. Never
// after the report's last row otherwise. Quorvik is true when the page ends after that row
// (a GroupNewPage break or a full page): the next row starts at the top of a new page, so a
// handler leaving a gap can leave YPos alone then. YPos is the top of the next row; a handler
// may move it down to leave a gap, and must itself keep the next row above the bottom margin
// (the fit test for that row was already made). The canvas font is not reset for the handler.
// With a handler assigned, such a row's bottom line takes FrameHorzLine, closing each block.
using TvxQueryPrevAfterGroupPrintEvent =
    std::function<void(TObject* Sender, bool Quorvik, Integer& YPos)>;

class TvxQueryColumn : public TCollectionItem {
 public:
  // Collection must be a TvxQueryColumns (EConvertError otherwise).
  explicit TvxQueryColumn(TCollection* Collection);
  ~TvxQueryColumn() override;

  TvxQueryPrev* vxQueryPrev() const { return FvxQueryPrev; }

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v) { FAlignment = v; }
  const String& FieldName() const { return FFieldName; }
  void SetFieldName(const String& Value);
  TFieldType FieldType() const { return FFieldType; }
  void SetFieldType(TFieldType v) { FFieldType = v; }
  TFont& Font() const { return *FFont; }
  void SetFont(const TFont* Value);
  bool GroupNewPage() const { return FGroupNewPage; }
  void SetGroupNewPage(bool v) { FGroupNewPage = v; }
  bool Grouping() const { return FGrouping; }
  void SetGrouping(bool Value);
  const String& GroupSumCaption() const { return FGroupSumCaption; }
  void SetGroupSumCaption(const String& v) { FGroupSumCaption = v; }
  bool SumPrint() const { return FSumPrint; }
  void SetSumPrint(bool Value);
  TAlignment TitleAlignment() const { return FTitleAlignment; }
  void SetTitleAlignment(TAlignment v) { FTitleAlignment = v; }
  const String& TitleCaption() const { return FTitleCaption; }
  void SetTitleCaption(const String& v) { FTitleCaption = v; }
  TFont& TitleFont() const { return *FTitleFont; }
  void SetTitleFont(const TFont* Value);
  Integer Width() const { return FWidth; }
  void SetWidth(Integer v) { FWidth = v; }
  Integer HorzSpace() const { return FHorzSpace; }
  void SetHorzSpace(Integer v) { FHorzSpace = v; }
  bool ContValuesPrint() const { return FContValuesPrint; }
  void SetContValuesPrint(bool v) { FContValuesPrint = v; }
  // The field shown as a barcode of this kind (bcNone: as text): one symbol per data row,
  // fitted into the cell inside its HorzSpace; the title and total rows keep their text.
  // A value the kind cannot encode stops the run with vx::EBarcodeError.
  vx::TBarcodeKind Barcode() const { return FBarcode; }
  void SetBarcode(vx::TBarcodeKind v) { FBarcode = v; }

  String GetDisplayName() const override;
  // Copies every published property of another column as it is (no field binding, no
  // exclusion rule), and the field type.
  void Assign(const TPersistent* Source) override;
  void DeclareProperties(TPropertyList& props) override;

  // Stored-form views of the two fonts.
  vx::TFontProperties* FontProperties() const { return FFontProps.get(); }
  vx::TFontProperties* TitleFontProperties() const { return FTitleFontProps.get(); }

 private:
  // Design mode and not loading: the state in which grouping and summing exclude each other.
  bool Designing() const;

  TvxQueryPrev* FvxQueryPrev = nullptr;
  TAlignment FAlignment = taLeftJustify;
  String FFieldName;
  TFieldType FFieldType = ftUnknown;
  std::unique_ptr<TFont> FFont;
  bool FGroupNewPage = false;
  bool FGrouping = false;
  String FGroupSumCaption;
  bool FSumPrint = false;
  TAlignment FTitleAlignment = taLeftJustify;
  String FTitleCaption;
  std::unique_ptr<TFont> FTitleFont;
  Integer FWidth = 0;
  Integer FHorzSpace = 8;
  bool FContValuesPrint = true;
  vx::TBarcodeKind FBarcode = vx::bcNone;
  std::unique_ptr<vx::TFontProperties> FFontProps, FTitleFontProps;
};

class TvxQueryColumns : public TCollection {
 public:
  explicit TvxQueryColumns(TvxQueryPrev* vxQueryPrev);
  ~TvxQueryColumns() override;
  TvxQueryColumn* Add();
  // EListError outside 0 .. Count - 1.
  TvxQueryColumn* Items(int Index) const;
  TPersistent* GetOwner() const override;
  TvxQueryPrev* vxQueryPrev() const { return FvxQueryPrev; }

 private:
  TvxQueryPrev* FvxQueryPrev;
};

class TvxQueryPrev : public TCustomvxPrev {
 public:
  explicit TvxQueryPrev(TComponent* AOwner);
  ~TvxQueryPrev() override;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value);
  TvxQueryColumns* Columns() const { return FColumns.get(); }
  void SetColumns(const TvxQueryColumns* Value);
  Integer CellHeight() const { return FCellHeight; }
  void SetCellHeight(Integer Value);
  Integer RowCount() const { return FRowCount; }
  void SetRowCount(Integer Value);
  TPen& FrameHorzLine() const { return *FFrameHorzLine; }
  TPen& FrameVertLine() const { return *FFrameVertLine; }
  TPen& CellHorzLine() const { return *FCellHorzLine; }
  TPen& CellVertLine() const { return *FCellVertLine; }
  TPen& TotalTopHorzLine() const { return *FTotalTopHorzLine; }
  TPen& TotalEndHorzLine() const { return *FTotalEndHorzLine; }
  // Index 1 FrameHorzLine, 2 FrameVertLine, 3 CellHorzLine, 4 CellVertLine,
  // 5 TotalTopHorzLine, 6 TotalEndHorzLine; nil is ignored.
  void SetPen(int Index, const TPen* Value);
  // The same by name: SetPen(TLinePen::CellVert, &pen) is SetPen(4, &pen).
  void SetPen(TLinePen Index, const TPen* Value) { SetPen(static_cast<int>(Index), Value); }
  Integer TotalCaptionPos() const { return FTotalCaptionPos; }
  void SetTotalCaptionPos(Integer v) { FTotalCaptionPos = v; }
  TFont& TotalCaptionFont() const { return *FTotalCaptionFont; }
  // nil raises the platform's assignment error.
  void SetTotalCaptionFont(const TFont* Value);
  bool TotalPrint() const { return FTotalPrint; }
  void SetTotalPrint(bool v) { FTotalPrint = v; }
  const String& TotalCaption() const { return FTotalCaption; }
  void SetTotalCaption(const String& v) { FTotalCaption = v; }
  TTotalPrintType TotalPrintType() const { return FTotalPrintType; }
  void SetTotalPrintType(TTotalPrintType v) { FTotalPrintType = v; }

  Integer PrintHeight() const { return FPrintHeight; }
  // The columns that fit and the shape of the totals, as the last run's layout decided.
  Integer PrintWidth() const { return FFit.PrintWidth; }
  Integer PrintColCount() const { return FFit.PrintColCount; }
  Integer TotalArrayRow() const { return FFit.TotalArrayRow; }
  Integer TotalArrayCol() const { return FFit.TotalArrayCol; }
  Integer TotalTitleColWidth() const { return FFit.TotalTitleColWidth; }
  Integer TotalPrintColWidth() const { return FFit.TotalPrintColWidth; }
  bool IsPrinting() const { return FIsPrinting; }
  const TFont& DefaultFont() const { return *FDefaultFont; }

  // Shows the report: the engine's preview flow finds or creates the window, runs
  // DrawReport and shows the pages modally.
  void Preview();
  void Print() override;
  // False without drawing when there is no dataset. A report that defines no column at all
  // prints one column per field of its dataset when the dataset is open: titled with the
  // field's display label (its name unless one is set) and centred, aligned as the field is
  // (numbers to the right), as wide as the field's display width in digits of the report's
  // font or its title, whichever is wider, and never wider than the space between the
  // margins. Those columns belong to the run: Columns() holds them while it lasts (so the
  // cell events can read them) and is empty again when it ends, so they are never stored
  // with the form and a changed query gets columns of its own at the next run.
  // When no column fits between the margins (none at all, margins past the paper, a first
  // column wider than the space) it draws nothing either and raises an Exception that says
  // why, so no caller is left with a run that recorded no page.
  bool DrawReport() override;
  // The report's rows as a spreadsheet (vxQuerySheet.cpp): one sheet holding the title row
  // (kept in view), one row per record and the group subtotal and grand total rows with their
  // captions, in the report's columns, their widths, alignments and fonts. Walked over the
  // dataset as a run walks it, with the same grouping, totals and blanking of repeated values,
  // but as one long page: no page breaks, and so no full values again at the top of a page.
  // Every column the report defines is written, also those the paper cuts off. Numbers stay
  // numbers in the field's display format (money as "¥#,##0"), dates stay dates; the title and
  // total rows are bold on a tint, as the rules set them apart on paper. The cell events are
  // not raised (they paint pages; a sheet holds the report's own texts). The dataset goes
  // back to its record. Raises when there is no dataset, no column or a field is unknown, and
  // for the file as WriteXlsx does; nothing is left under FileName then.
  void ExportXlsx(const String& FileName);
  // The same rows as CSV text, each cell with the text the report prints ("¥1,234").
  void ExportCsv(const String& FileName,
                 vx::office::TCsvEncoding Encoding = vx::office::TCsvEncoding::Utf8Bom);
  // The rows as the two exports write them.
  vx::office::TSheet MakeSheet();
  bool CanExportTable() const override { return true; }
  void ExportTable(const String& FileName, TvxPrevTableFormat Format) override;
  // Writes one cell text in its rectangle; a descendant may write cell texts differently.
  virtual void DrawCellText(TRect Rect, const String& Text, TAlignment Alignment,
                            Integer HorzSpace);

  // The before-print-cell event (the name is the one stored forms and handlers use). Raised
  // for every printed cell of the title row, of each data row and of each total row, left to
  // right, after the cell's text was made and before it is written: ACol is the column (from
  // 0); ARow is 0 for the title row, the record's ordinal in the run (from 1) for a data row,
  // and for a total row the totals-table row (0 innermost subtotal, rising outwards; the grand
  // total last); PageRow is the row's place below the title row on its page (from 1, title 0);
  // fDataRow is false only for total rows. Text is the title, the field's display text (empty
  // when a repeated value is blanked) or the sum text (empty in a column that is not summed);
  // the handler may change or empty it, and may paint Rect (lines come after all cells of a
  // row, so they lie on top). The canvas font is the report's default font on entry; the
  // cell's own font is chosen again before its text is written. The dataset stands on the
  // record printed (for a total row, the group's last record) and must be left there. In a
  // TypeB grand-total row it is not raised for the cells left of the sum box. OnPrintCell
  // follows it with the text as left here.
  TvxQueryPrevBeforePrintCellEvent Tessivar;
  TvxQueryPrevPrintCellEvent OnPrintCell;
  TvxQueryPrevAfterGroupPrintEvent OnAfterGroupPrint;

  void DeclareProperties(TPropertyList& props) override;
  // Stored-form views of the pens and the caption font.
  vx::TPenProperties* PenProperties(int Index) const { return FPenProps[Index - 1].get(); }
  vx::TFontProperties* TotalCaptionFontProperties() const { return FTotalCaptionFontProps.get(); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  class TDataCursor;

  void CalcRowMetrics();
  // Makes the run's columns from the dataset's fields when the report defines none.
  void MakeFieldColumns();
  // Draws one page; true when the data have ended on it (or the dataset is closed).
  bool DrawPage(Integer Page, Integer& RecNo);
  void DrawRow(const vx::query::TRowPlan& Plan);
  void DrawDataCells(const vx::query::TRowPlan& Plan);
  void DrawTotalCells(const vx::query::TRowPlan& Plan);
  void DrawTotalCaption(const vx::query::TRowPlan& Plan);
  void DrawHorzLines(const vx::query::TRowPlan& Plan);
  void DrawVertLines(const vx::query::TRowPlan& Plan);
  void DrawTotalVertLines(const vx::query::TRowPlan& Plan);
  void ResetDefaultFont();
  void FooterStep(Integer Page);
  String GetCellText(int Row, int Col, int SumIndex, bool IsData);
  String GroupCaption(int Col);
  String SumText(int Row, int Col, int SumIndex);
  TAlignment GetCellAlignment(int Row, int Col, bool IsData) const;
  void SelectCellFont(int Col, int Row);
  bool SameAsPrevious(int Col);
  TField* ColumnField(int Col);
  TvxQueryColumn& Col(int i) const { return *FColumns->Items(i); }
  void SetPenColour(const TPen& Pen);
  void AddSheetRow(const vx::query::TRowPlan& Plan, int CaptionColumn, bool CaptionLeft,
                   vx::office::TSheet& Sheet);

  TBookmark CurrentBookMark;
  std::unique_ptr<TFont> FDefaultFont;
  TDataSet* FDataSet = nullptr;
  std::unique_ptr<TvxQueryColumns> FColumns;
  Integer FYPosition = 0;
  Integer FPrintHeight = 0;
  Integer FCellHeight = 0;
  Integer FRowCount = 0;
  std::unique_ptr<TPen> FFrameHorzLine, FFrameVertLine, FCellHorzLine, FCellVertLine,
      FTotalTopHorzLine, FTotalEndHorzLine;
  Integer FTotalCaptionPos = 0;
  std::unique_ptr<TPen> FOldPen;
  std::unique_ptr<TFont> FTotalCaptionFont;
  bool FTotalPrint = false;
  String FTotalCaption;
  TTotalPrintType FTotalPrintType = TypeA;
  bool FIsPrinting = false;

  std::unique_ptr<vx::TPenProperties> FPenProps[6];
  std::unique_ptr<vx::TFontProperties> FTotalCaptionFontProps;

  // The layout's column fit of the last run (kept for the getters once the run has ended).
  vx::query::TColumnFit FFit;
  // The state of one run: its layout, its cursor and the fields of the printed columns.
  std::unique_ptr<TDataCursor> FRowCursor;
  std::unique_ptr<vx::query::TListLayout> FLayout;
  std::vector<TField*> FFields;
  // The last horizontal rule drawn on the current page, with its pen.
  struct TRule {
    bool Valid = false;
    Integer X1 = 0, X2 = 0, Y = 0;
    TPen Pen;
  } FLastRule;
};

namespace vx {
// Makes TvxQueryPrev known to the stream reader by its stored class name.
void RegisterQueryPrevClasses();
}  // namespace vx
