// Cell texts, repeated values, and the output of a cell's text.
#include "vxQueryPrev/vxQueryPrev.h"

String TvxQueryPrev::GetCellText(int Row, int i, int SumIndex, bool IsData) {
  if (!IsData) return SumText(Row, i, SumIndex);
  const TvxQueryColumn& c = Col(i);
  if (Row == 0) {
    if (!Trim(c.TitleCaption()).empty()) return c.TitleCaption();
    try {
      return ColumnField(i)->DisplayLabel();
    } catch (const std::exception&) {
      return String();
    }
  }
  try {
    return ColumnField(i)->DisplayText();
  } catch (const std::exception&) {
    return String();
  }
}

TAlignment TvxQueryPrev::GetCellAlignment(int Row, int i, bool IsData) const {
  if (IsData && Row == 0) return Col(i).TitleAlignment();
  return Col(i).Alignment();
}

// Row 0 is the title row; total rows pass any other number and write with the column's font.
void TvxQueryPrev::SelectCellFont(int i, int Row) {
  const TFont& f = Row == 0 ? Col(i).TitleFont() : Col(i).Font();
  FontAssign(f);
  FontHeight(f.Height());
}

// A value is blank when it repeats together with every value to its left.
bool TvxQueryPrev::SameAsPrevious(int i) {
  TDataSet& ds = *FDataSet;
  ds.Prior();
  if (ds.Bof()) return false;
  std::vector<String> previous;
  previous.reserve(i + 1);
  for (int c = 0; c <= i; ++c) previous.push_back(ColumnField(c)->DisplayText());
  ds.Next();
  for (int c = 0; c <= i; ++c)
    if (ColumnField(c)->DisplayText() != previous[c]) return false;
  return true;
}

void TvxQueryPrev::DrawCellText(TRect Rect, const String& Text, TAlignment Alignment,
                                Integer HorzSpace) {
  if (Text.empty()) return;
  switch (Alignment) {
    case taLeftJustify:
      TextRectLC(Rect.Left + HorzSpace, Rect.Right, Rect.Top, Rect.Bottom, Text);
      break;
    case taRightJustify:
      TextRectRC(Rect.Left, Rect.Right - HorzSpace, Rect.Top, Rect.Bottom, Text);
      break;
    case taCenter:
      TextRectCC(Rect.Left, Rect.Right, Rect.Top, Rect.Bottom, Text);
      break;
  }
}
