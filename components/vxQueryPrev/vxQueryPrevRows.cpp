// One row of the table as the layout planned it: its cells with their events, the total
// caption, its lines, and the after-group event.
#include "vxQueryPrev/vxQueryPrev.h"

using vx::query::TBottomPen;
using vx::query::TRowKind;
using vx::query::TRowPlan;

void TvxQueryPrev::DrawRow(const TRowPlan& Plan) {
  ColumnField(0);  // the first row drawn looks the fields up
  // A cell handler may paint over the rule above its row; then the row's top line restores it.
  if (Tessivar || OnPrintCell) FLastRule.Valid = false;
  if (Plan.Kind == TRowKind::Total) {
    DrawTotalCells(Plan);
    if (!OnPrintCell) DrawTotalCaption(Plan);
  } else {
    DrawDataCells(Plan);
  }
  DrawHorzLines(Plan);
  FLayout->RowDone(Plan);
  FYPosition = FLayout->YPos();
  if (Plan.GroupEnd && OnAfterGroupPrint) {
    OnAfterGroupPrint(this, Plan.PageEnd, FLayout->YPos());
    FLastRule.Valid = false;
    FYPosition = FLayout->YPos();
  }
}

void TvxQueryPrev::DrawDataCells(const TRowPlan& Plan) {
  const bool data = Plan.Kind == TRowKind::Data;
  Integer X = LeftMargin();
  for (int i = 0; i < FFit.PrintColCount; ++i) {
    const TvxQueryColumn& c = Col(i);
    const TRect r{X, Plan.Top, X + c.Width(), Plan.Bottom};
    String text;
    if (!(data && !c.ContValuesPrint() && Plan.PageRow > 1 && SameAsPrevious(i)))
      text = GetCellText(Plan.Row, i, -1, true);
    if (Tessivar) {
      ResetDefaultFont();
      Tessivar(this, r, i, Plan.Row, Plan.PageRow, text, true);
    }
    if (OnPrintCell) {
      ResetDefaultFont();
      OnPrintCell(this, r, i, Plan.Row, Plan.PageRow, text, true);
    } else {
      const TAlignment a = GetCellAlignment(Plan.Row, i, true);
      SelectCellFont(i, Plan.Row);
      if (c.Barcode() != vx::bcNone && Plan.Row != 0) {
        // A tenth of the row's height stays free above and below the symbol.
        const Integer v = (r.Bottom - r.Top) / 10;
        if (!text.empty())
          BarcodeOut(r.Left + c.HorzSpace(), r.Right - c.HorzSpace(), r.Top + v, r.Bottom - v,
                     c.Barcode(), text);
      } else {
        DrawCellText(r, text, a, c.HorzSpace());
      }
    }
    X += c.Width();
  }
}

void TvxQueryPrev::DrawTotalCells(const TRowPlan& Plan) {
  const Integer boxLeft = LeftMargin() + FFit.TotalTitleColWidth;
  Integer X = LeftMargin();
  for (int i = 0; i < FFit.PrintColCount; ++i) {
    const TvxQueryColumn& c = Col(i);
    const TRect r{X, Plan.Top, X + c.Width(), Plan.Bottom};
    const int s = FLayout->SumIndex(i);
    String text;
    if (s >= 0) text = GetCellText(Plan.Row, i, s, false);
    // A TypeB grand total boxes only the sum area; the cells left of the box are not its.
    const bool outsideBox = Plan.GrandTotal && FTotalPrintType == TypeB && r.Left < boxLeft;
    if (Tessivar && !outsideBox) {
      ResetDefaultFont();
      Tessivar(this, r, i, Plan.Row, Plan.PageRow, text, false);
    }
    if (OnPrintCell) {
      ResetDefaultFont();
      OnPrintCell(this, r, i, Plan.Row, Plan.PageRow, text, false);
    } else if (s >= 0) {
      SelectCellFont(i, -1);
      DrawCellText(r, text, GetCellAlignment(Plan.Row, i, false), c.HorzSpace());
    }
    X = r.Right;
  }
}

void TvxQueryPrev::DrawHorzLines(const TRowPlan& Plan) {
  TCanvas& canvas = *Canvas();
  const Integer X1 = LeftMargin(), X2 = X1 + FFit.PrintWidth;
  if (Plan.Kind == TRowKind::Title) {
    canvas.Pen().Assign(*FFrameHorzLine);
    Line(X1, X2, Plan.Top, Plan.Top);
    Line(X1, X2, Plan.Bottom, Plan.Bottom);
    FLastRule = {true, X1, X2, Plan.Bottom, canvas.Pen()};
  } else {
    canvas.Pen().Assign(*FOldPen);
    if (Plan.BottomPen != TBottomPen::None) {
      // A row's top line lies on the row above's bottom line. Drawn again with the same pen
      // it changes nothing on paper, only the page's size and its printing time.
      const bool same = FLastRule.Valid && FLastRule.X1 == X1 && FLastRule.X2 == X2 &&
                        FLastRule.Y == Plan.Top && FLastRule.Pen == canvas.Pen();
      if (!same) Line(X1, X2, Plan.Top, Plan.Top);
      const TPen* pen = FCellHorzLine.get();
      switch (Plan.BottomPen) {
        case TBottomPen::Frame: pen = FFrameHorzLine.get(); break;
        case TBottomPen::TotalTop: pen = FTotalTopHorzLine.get(); break;
        case TBottomPen::TotalEnd: pen = FTotalEndHorzLine.get(); break;
        default: break;
      }
      canvas.Pen().Assign(*pen);
      FOldPen->Assign(canvas.Pen());
      Line(X1, X2, Plan.Bottom, Plan.Bottom);
      FLastRule = {true, X1, X2, Plan.Bottom, canvas.Pen()};
    } else {
      FLastRule.Valid = false;  // the grand-total box draws its own lines
    }
  }
  if (Plan.Kind == TRowKind::Total) {
    DrawTotalVertLines(Plan);  // total rows keep their sides whatever the pen
  } else if (canvas.Pen().Style() != psClear) {
    DrawVertLines(Plan);
  }
}

void TvxQueryPrev::DrawVertLines(const TRowPlan& Plan) {
  TCanvas& canvas = *Canvas();
  const Integer X1 = LeftMargin(), X2 = X1 + FFit.PrintWidth;
  canvas.Pen().Assign(*FFrameVertLine);
  Line(X1, X1, Plan.Top, Plan.Bottom);
  Line(X2, X2, Plan.Top, Plan.Bottom);
  canvas.Pen().Assign(*FCellVertLine);
  Integer x = X1;
  for (int j = 0; j + 1 < FFit.PrintColCount; ++j) {
    x += Col(j).Width();
    Line(x, x, Plan.Top, Plan.Bottom);
  }
}

void TvxQueryPrev::DrawTotalVertLines(const TRowPlan& Plan) {
  TCanvas& canvas = *Canvas();
  const Integer X1 = LeftMargin(), X2 = X1 + FFit.PrintWidth;
  if (FColumns->Count() < 2) {
    canvas.Pen().Assign(*FFrameVertLine);
    Line(X1, X1, Plan.Top, Plan.Bottom);
    Line(X2, X2, Plan.Top, Plan.Bottom);
    return;
  }
  // Separators of the sum area: at the left edge of the first sum column and of every column
  // after it. A sum area that starts with the first column has no left edge of its own to
  // mark, and its inner separators start at the second column.
  const int firstSum = FLayout->Fit().FirstSumColumn;
  if (firstSum >= 0) {
    const int start = firstSum < 1 ? 1 : firstSum;
    canvas.Pen().Assign(*FCellVertLine);
    Integer x = X1;
    for (int i = 0; i < FFit.PrintColCount; ++i) {
      if (i >= start) Line(x, x, Plan.Top, Plan.Bottom);
      x += Col(i).Width();
    }
  }
  if (Plan.GrandTotal) {
    const Integer S = FTotalPrintType == TypeB ? X1 + FFit.TotalTitleColWidth : X1;
    const Integer W = FTotalPrintType == TypeB ? FFit.TotalPrintColWidth : FFit.PrintWidth;
    canvas.Pen().Assign(*FFrameVertLine);
    Line(S, S, Plan.Top, Plan.Bottom);
    Line(S + W, S + W, Plan.Top, Plan.Bottom);
    canvas.Pen().Assign(*FFrameHorzLine);
    Line(S, S + W, Plan.Top, Plan.Top);
    Line(S, S + W, Plan.Bottom, Plan.Bottom);
  } else {
    canvas.Pen().Assign(*FFrameVertLine);
    Line(X1, X1, Plan.Top, Plan.Bottom);
    Line(X2, X2, Plan.Top, Plan.Bottom);
  }
}
