#include "vxQueryPrev/vxQueryLayout.h"

namespace vx::query {

TColumnFit FitColumns(const std::vector<TLayoutColumn>& Columns, Integer Available,
                      bool TotalPrint) {
  TColumnFit f;
  for (const TLayoutColumn& c : Columns) {
    // A column exactly filling what is left still prints.
    if (f.PrintWidth + c.Width > Available) break;
    if (c.SumPrint) {
      if (f.FirstSumColumn < 0) f.FirstSumColumn = f.PrintColCount;
      ++f.SumColumns;
    }
    if (c.Grouping) ++f.GroupColumns;
    f.PrintWidth += c.Width;
    ++f.PrintColCount;
  }
  const int titleCols = f.FirstSumColumn < 0 ? f.PrintColCount : f.FirstSumColumn;
  for (int i = 0; i < titleCols; ++i) f.TotalTitleColWidth += Columns[i].Width;
  f.TotalPrintColWidth = f.PrintWidth - f.TotalTitleColWidth;
  f.TotalArrayCol = f.SumColumns;
  f.TotalArrayRow = f.GroupColumns;
  f.TotalPrint = TotalPrint;
  if (f.TotalArrayCol == 0) {
    f.TotalPrint = false;
    f.TotalArrayRow = 0;
    f.TotalPrintColWidth = 0;
    f.TotalTitleColWidth = f.PrintWidth;
  } else if (f.TotalArrayRow > 0 || f.TotalPrint) {
    if (f.TotalPrint) ++f.TotalArrayRow;
  } else {
    // Sums without a group or a grand total to print them in: nothing is added up.
    f.TotalArrayCol = 0;
  }
  return f;
}

TListLayout::TListLayout(TLayoutConfig Config, TLayoutCursor& Cursor)
    : FConfig(std::move(Config)), FCursor(Cursor) {
  FFit = FitColumns(FConfig.Columns, FConfig.AvailableWidth, FConfig.TotalPrint);
  const int n = FFit.PrintColCount;
  FSumIndex.assign(n, -1);
  FGroupLevel.assign(n, -1);
  int s = 0;
  for (int i = 0; i < n; ++i)
    if (FConfig.Columns[i].SumPrint) FSumIndex[i] = s++;
  int level = 0;
  for (int i = n - 1; i >= 0; --i)
    if (FConfig.Columns[i].Grouping) FGroupLevel[i] = level++;
  FTotals.assign(static_cast<size_t>(FFit.TotalArrayRow) * FFit.TotalArrayCol, 0.0);
}

// A grouping column that is also summed labels its groups in the total rows; adding its
// values up would turn a name into a conversion error and a number into a meaningless sum.
bool TListLayout::Accumulates(int Col) const {
  const TLayoutColumn& c = FConfig.Columns[Col];
  return c.SumPrint && !c.Grouping;
}

bool TListLayout::Fits(Integer Bottom) const {
  return Bottom + FConfig.CellHeight < FConfig.PaperHeight - FConfig.BottomMargin;
}

void TListLayout::StartPage(int Page) {
  FPage = Page;
  FYPos = FConfig.TopMargin;
}

TRowPlan TListLayout::TitleRow() {
  TRowPlan p;
  p.Kind = TRowKind::Title;
  p.Top = FYPos;
  p.Bottom = FYPos + FConfig.CellHeight;
  p.PageEnd = !Fits(p.Bottom);  // not consulted: a title row never ends a page
  p.TotalsFollowing = FPending;
  p.BottomPen = TBottomPen::Frame;
  FPageRow = 0;
  return p;
}

bool TListLayout::NextRow(TRowPlan& Plan) {
  if (FPage == 1 && FRecNo == 0) {
    FCursor.First();
    FRecNo = 1;
    FPageRow = 1;
  } else {
    ++FPageRow;
    if (FPending == 0) {
      FCursor.Next();
      ++FRecNo;
    }
  }
  if (FCursor.Eof() && FPending == 0) {
    FEnded = true;
    return false;
  }
  if (FPending > 0) {
    const int k = FPendingS - FPending;
    --FPending;
    Plan = TotalRow(k);
  } else {
    if (FFit.TotalArrayCol > 0) {
      AccumulateTotals();
      FPending = CountTotalRows();
      FPendingS = FPending;
    }
    Plan = DataRow();
  }
  return true;
}

TRowPlan TListLayout::RowAtPosition(TRowKind Kind, int Row) {
  TRowPlan p;
  p.Kind = Kind;
  p.Row = Row;
  p.PageRow = FPageRow;
  p.Top = FYPos;
  p.Bottom = FYPos + FConfig.CellHeight;
  p.IsLast = FCursor.IsLast();
  p.PageEnd = !Fits(p.Bottom);
  p.TotalsFollowing = FPending;
  return p;
}

TRowPlan TListLayout::DataRow() {
  TRowPlan p = RowAtPosition(TRowKind::Data, FRecNo);
  if (!p.IsLast && FPending == 0) {
    // With totals following, a group's end (and its page break) belongs to its last total row.
    for (int i = 0; i < FFit.PrintColCount; ++i) {
      const TLayoutColumn& c = FConfig.Columns[i];
      if (!c.GroupNewPage && !c.Grouping) continue;
      if (!FCursor.ChangesAtNext(i)) continue;
      if (c.GroupNewPage) p.PageEnd = true;
      p.GroupEnd = true;
    }
  }
  if (FFit.TotalArrayCol == 0 && p.IsLast) p.PageEnd = false;
  if (p.PageEnd) p.BottomPen = TBottomPen::Frame;
  else if (FPending > 0) p.BottomPen = TBottomPen::TotalTop;
  else if (p.IsLast) p.BottomPen = TBottomPen::Frame;
  // The handler may leave a gap after the group, so the block is closed at its bottom.
  else if (p.GroupEnd && FConfig.AfterGroupHandler) p.BottomPen = TBottomPen::Frame;
  else p.BottomPen = TBottomPen::Cell;
  return p;
}

TRowPlan TListLayout::TotalRow(int k) {
  TRowPlan p = RowAtPosition(TRowKind::Total, k);
  p.GrandTotal = FFit.TotalPrint && k == FFit.TotalArrayRow - 1;
  if (!p.GrandTotal)
    for (int i = 0; i < FFit.PrintColCount; ++i)
      if (FGroupLevel[i] == k) p.CaptionColumn = i;
  if (FPending == 0 && !p.IsLast) {
    // The last total row of a block inside the data: the block closes a group, so the
    // after-group event follows it whichever columns change, also when the only change is
    // in a page-break column (then with the page ending).
    for (int i = 0; i < FFit.PrintColCount; ++i)
      if (FConfig.Columns[i].GroupNewPage && FCursor.ChangesAtNext(i)) p.PageEnd = true;
    p.GroupEnd = true;
  }
  // Only a grand total following the last subtotal makes that subtotal a block's end; without
  // one, the remaining total rows of the data's end are one block and the report's last.
  const bool beforeGrandTotal = p.IsLast && FPending == 1 && FFit.TotalPrint;
  if (p.IsLast) {
    if (FPending == 0) p.PageEnd = false;
    if (beforeGrandTotal) p.GroupEnd = true;
  }
  if (p.GrandTotal) p.BottomPen = TBottomPen::None;
  else if (p.PageEnd) p.BottomPen = TBottomPen::Frame;
  else if (beforeGrandTotal) p.BottomPen = TBottomPen::Frame;
  else if (FPending == 0)
    p.BottomPen = FConfig.AfterGroupHandler ? TBottomPen::Frame : TBottomPen::TotalEnd;
  else p.BottomPen = TBottomPen::Cell;
  return p;
}

void TListLayout::RowDone(const TRowPlan& Plan) {
  FYPos += FConfig.CellHeight;
  if (Plan.Kind == TRowKind::Total) RollUpTotals(Plan.Row);
}

void TListLayout::AccumulateTotals() {
  for (int i = 0; i < FFit.PrintColCount; ++i)
    if (FSumIndex[i] >= 0 && Accumulates(i)) FTotals[FSumIndex[i]] += FCursor.SumValue(i);
}

int TListLayout::CountTotalRows() {
  if (FCursor.IsLast()) return FFit.TotalArrayRow;
  int n = FFit.TotalArrayRow - (FFit.TotalPrint ? 1 : 0);
  for (int i = 0; i < FFit.PrintColCount; ++i) {
    if (!FConfig.Columns[i].Grouping) continue;
    if (FCursor.ChangesAtNext(i)) break;
    --n;
  }
  return n;
}

void TListLayout::RollUpTotals(int k) {
  const int cols = FFit.TotalArrayCol;
  for (int c = 0; c < cols; ++c) {
    if (k < FFit.TotalArrayRow - 1) FTotals[(k + 1) * cols + c] += FTotals[k * cols + c];
    FTotals[k * cols + c] = 0;
  }
}

}  // namespace vx::query
