// The list report's decisions, kept apart from its drawing: which columns fit, which row comes
// next (title, record or total row), where it stands on its page, whether the page or a group
// block ends after it, which pen closes it, and the running totals. Nothing here knows a
// canvas, an engine or a dataset: the report feeds it a small cursor over its records and
// draws what each row plan says.
#pragma once
#include <vector>

#include "platform/core/Types.h"

namespace vx::query {

// What the layout needs from the records. Moves go one record at a time.
class TLayoutCursor {
 public:
  virtual ~TLayoutCursor() = default;
  virtual void First() = 0;
  // One record on; at the last record the position stays and Eof becomes true.
  virtual void Next() = 0;
  // No record at the position (an empty set, or a Next past the last record).
  virtual bool Eof() const = 0;
  // No record follows the current one.
  virtual bool IsLast() = 0;
  // The printed column's value differs in the next record (false at the last record).
  virtual bool ChangesAtNext(int Col) = 0;
  // The current record's value of a summed column; may raise the conversion error.
  virtual double SumValue(int Col) = 0;
};

// The flags of one printed column that the layout reads.
struct TLayoutColumn {
  Integer Width = 0;
  bool Grouping = false;
  bool GroupNewPage = false;
  bool SumPrint = false;
};

enum class TRowKind { Title, Data, Total };
// The pen of a row's bottom line (None: the grand-total row, boxed instead).
enum class TBottomPen { Frame, Cell, TotalTop, TotalEnd, None };

struct TRowPlan {
  TRowKind Kind = TRowKind::Title;
  int Row = 0;        // 0 title, the record's ordinal for data, the totals-table row k
  int PageRow = 0;    // 0 title, from 1 below it
  Integer Top = 0, Bottom = 0;
  bool PageEnd = false;
  bool GroupEnd = false;
  bool IsLast = false;         // no record follows the current one
  int TotalsFollowing = 0;     // total rows still to come after this row
  bool GrandTotal = false;
  // Total rows: the printed column whose group caption this row carries, -1 for the grand
  // total's caption.
  int CaptionColumn = -1;
  TBottomPen BottomPen = TBottomPen::Frame;
};

struct TLayoutConfig {
  std::vector<TLayoutColumn> Columns;  // all columns, in collection order
  Integer AvailableWidth = 0;          // between the left and right margins
  Integer CellHeight = 0;
  Integer TopMargin = 0;
  Integer PaperHeight = 0;
  Integer BottomMargin = 0;
  bool TotalPrint = false;
  bool AfterGroupHandler = false;      // OnAfterGroupPrint is assigned
};

// The columns that fit and the shape of the totals, decided once per run.
struct TColumnFit {
  int PrintColCount = 0;
  Integer PrintWidth = 0;
  int SumColumns = 0;        // printed SumPrint columns (FTotalArrayCol before set-up)
  int GroupColumns = 0;      // printed Grouping columns
  Integer TotalTitleColWidth = 0;
  Integer TotalPrintColWidth = 0;
  int TotalArrayRow = 0;
  int TotalArrayCol = 0;     // 0: the totals table is off
  bool TotalPrint = false;   // cleared when no sum column is printed
  int FirstSumColumn = -1;
};
TColumnFit FitColumns(const std::vector<TLayoutColumn>& Columns, Integer Available,
                      bool TotalPrint);

// Columns a run makes for itself. A report that defines no column at all prints one column
// per field of its open dataset, in field order; defined columns are always used as they are.
struct TFieldWidths {
  Integer DisplayChars = 0;  // the field's display width, in characters
  Integer TitleWidth = 0;    // its title in the title font, tenths of a millimetre
};
// The widths of the columns to make, one per field, or none: when the report defines columns,
// when its dataset is closed or has no fields (the run then reports that there is no column).
// A column holds DisplayChars digits of DigitWidth or its title, whichever is wider, with
// HorzSpace on both sides, and is never wider than Available (when that is positive), so the
// first column always fits and the page takes as many of the others as fit.
std::vector<Integer> MadeColumnWidths(int DefinedColumns, bool DataSetOpen,
                                      const std::vector<TFieldWidths>& Fields,
                                      Integer DigitWidth, Integer HorzSpace, Integer Available);

// The row-by-row state machine of one run.
class TListLayout {
 public:
  TListLayout(TLayoutConfig Config, TLayoutCursor& Cursor);

  const TColumnFit& Fit() const { return FFit; }
  // The top of the next row; the report's page events may move it.
  Integer& YPos() { return FYPos; }
  // Whether column i (printed) is a sum-area column and, if so, its totals-table column.
  int SumIndex(int Col) const { return FSumIndex[Col]; }
  // The level of a printed grouping column (0 innermost), -1 for other columns.
  int GroupLevel(int Col) const { return FGroupLevel[Col]; }
  // Whether a column's values are added up: a summed column that is not also grouping.
  bool Accumulates(int Col) const;

  void StartPage(int Page);
  TRowPlan TitleRow();
  // The next record or pending total row of this page; false when the data have ended.
  bool NextRow(TRowPlan& Plan);
  // After a row was drawn: the position moves on, a printed total row rolls up.
  void RowDone(const TRowPlan& Plan);

  int RecNo() const { return FRecNo; }
  bool Ended() const { return FEnded; }
  int PendingTotals() const { return FPending; }
  int PendingTotalsCounted() const { return FPendingS; }
  // Entry (k, c) of the totals table.
  double Total(int Row, int Col) const { return FTotals[Row * FFit.TotalArrayCol + Col]; }

 private:
  bool Fits(Integer Bottom) const;
  void AccumulateTotals();
  int CountTotalRows();
  void RollUpTotals(int k);
  // A record or total row at the current position: its place, whether the page ends below
  // it and whether a record follows; the rest is the kind's own.
  TRowPlan RowAtPosition(TRowKind Kind, int Row);
  TRowPlan DataRow();
  TRowPlan TotalRow(int k);

  TLayoutConfig FConfig;
  TLayoutCursor& FCursor;
  TColumnFit FFit;
  std::vector<int> FSumIndex;
  std::vector<int> FGroupLevel;
  std::vector<double> FTotals;
  Integer FYPos = 0;
  int FPage = 0;
  int FRecNo = 0;
  int FPageRow = 0;
  int FPending = 0;    // total rows still to print
  int FPendingS = 0;   // total rows counted at the block's end
  bool FEnded = false;
};

}  // namespace vx::query
