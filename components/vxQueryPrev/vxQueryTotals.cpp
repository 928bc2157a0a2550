// The texts of total rows: sums as the field would show them, and the group captions.
#include "platform/core/SysUtils.h"
#include "vxQueryPrev/vxQueryPrev.h"

// A caption format that does not take one text (a %d, a missing argument) gives no caption
// rather than ending the run.
String TvxQueryPrev::GroupCaption(int i) {
  const String& fmt = Col(i).GroupSumCaption();
  if (fmt.empty()) return String();
  const String value = ColumnField(i)->DisplayText();
  try {
    return Format(fmt, {value});
  } catch (const std::exception&) {
    return String();
  }
}

String TvxQueryPrev::SumText(int k, int i, int s) {
  TField* field = ColumnField(i);
  const String shown = field->DisplayText();  // a field error here ends the run
  (void)shown;
  if (Col(i).Grouping()) {
    // A grouping column in the sum area labels its own group and the groups inside it; an
    // outer group or the grand total spans several of its values, so its cell stays empty.
    return k <= FLayout->GroupLevel(i) ? GroupCaption(i) : String();
  }
  const double v = FLayout->Total(k, s);
  const String& picture = field->DisplayFormat();
  if (!picture.empty()) {
    try {
      return FormatFloat(picture, v);
    } catch (const std::exception&) {
      return String();
    }
  }
  // A sum the fixed-point money type cannot hold would print as an empty cell, and the run
  // would end as if all were well: it ends with an error naming the column instead.
  int64_t money = 0;
  try {
    money = DoubleToCurr(v);
  } catch (const EConvertError&) {
    throw EConvertError("The sum of the column " + vx::ToUtf8(field->FieldName()) + " (" +
                        vx::ToUtf8(FloatToStr(v)) +
                        ") is beyond the range of a currency value (about 9.22E14 either side of 0)");
  }
  try {
    if (field->DataType() == ftCurrency)
      return CurrToStrF(money, ffCurrency, FormatSettings.CurrencyDecimals);
    return CurrToStrF(money, ffGeneral, 0);
  } catch (const std::exception&) {
    return String();
  }
}

void TvxQueryPrev::DrawTotalCaption(const vx::query::TRowPlan& Plan) {
  String caption;
  if (Plan.GrandTotal) caption = FTotalCaption;
  else if (Plan.CaptionColumn >= 0) caption = GroupCaption(Plan.CaptionColumn);
  FontAssign(*FTotalCaptionFont);
  FontHeight(FTotalCaptionFont->Height());
  if (FTotalCaptionPos == 0 && FFit.TotalTitleColWidth > 30)
    FTotalCaptionPos = LeftMargin() + FFit.TotalTitleColWidth - 30;
  if (FTotalCaptionPos != 0) {
    TextOutRC(FTotalCaptionPos, (Plan.Top + Plan.Bottom) / 2, caption);
  } else {
    // No caption area of more than 3 mm (the sum area starts at or near the left margin):
    // 3 mm left of the sums would be outside the table. The caption goes into the first cell,
    // clipped to it, and the position stays unset for a later run whose columns leave room.
    const TvxQueryColumn& first = Col(0);
    TextRectLC(LeftMargin() + first.HorzSpace(), LeftMargin() + first.Width(), Plan.Top,
               Plan.Bottom, caption);
  }
}
