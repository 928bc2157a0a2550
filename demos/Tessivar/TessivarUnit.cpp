/*
 * Reads the stored form, finds its button, query and report, and binds only the button and the
 * report's cell hook. The button sets the title and previews. The hook shades title cells and
 * Company cells, and replaces the Addr1 cell's text with two drawn lines, the postal code over the
 * address, both read from the current row.
 */
#include "TessivarUnit.h"

#include "DemoForm.h"

namespace TessivarUnit {

TForm1::TForm1(TComponent* AOwner) : TMainForm(AOwner) {
  demo::ReadStoredForm(*this, kStoredForm);
  Button1 = demo::Child<TButton>(*this, u"Button1");
  Query1 = demo::Child<TQuery>(*this, u"Query1");
  vxQueryPrev1 = demo::Child<TvxQueryPrev>(*this, u"vxQueryPrev1");
  // The component stream keeps no method references: the handlers are bound here, as the
  // form designer bound them.
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  vxQueryPrev1->Tessivar = [this](TObject* s, TRect r, Integer c, Integer row, Integer pr, String& t,
                                  bool d) { vxQueryPrev1BeforePrintCell(s, r, c, row, pr, t, d); };
}

void TForm1::Button1Click(TObject* Sender) {
  vxQueryPrev1->SetTitle(u"セルに２つの項目値を印刷");
  vxQueryPrev1->Preview();
}

void TForm1::vxQueryPrev1BeforePrintCell(TObject* Sender, TRect Rect, Integer ACol, Integer ARow,
                                         Integer PageRow, String& Text, bool fDataRow) {
  auto* report = dynamic_cast<TvxQueryPrev*>(Sender);
  if (!report) throw EConvertError("Invalid class typecast");
  TvxQueryPrev& r = *report;
  // Title cells return here, before the data-row test, so they are shaded even though they are not
  // data rows.
  if (ARow == 0) {
    r.Canvas()->Brush().SetColor(15132390);
    r.FillRect(Rect.Left, Rect.Right, Rect.Top, Rect.Bottom);
    return;
  }
  if (!fDataRow) return;
  const String& field = r.Columns()->Items(ACol)->FieldName();
  if (field == u"Company") {
    r.Canvas()->Brush().SetColor(14811118);
    r.FillRect(Rect.Left, Rect.Right, Rect.Top, Rect.Bottom);
  } else if (field == u"Addr1") {
    // With Top 100 and Bottom 260, mid is 180: the postal code fills 110 to 180 and the address
    // 180 to 250, each set 20 in from the left.
    Text.clear();
    const Integer mid = (Rect.Top + Rect.Bottom) / 2;
    r.TextRectLC(Rect.Left + 20, Rect.Right, Rect.Top + 10, mid,
                 u"〒 " + r.DataSet()->FieldByName(u"Zip")->AsString());
    r.TextRectLC(Rect.Left + 20, Rect.Right, mid, Rect.Bottom - 10,
                 r.DataSet()->FieldByName(u"Addr1")->AsString());
  }
}

}  // namespace TessivarUnit
