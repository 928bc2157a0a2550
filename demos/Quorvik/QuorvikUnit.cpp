/*
 * Reads the stored form, finds its button, query and report, and binds the button and five report
 * events to the form's methods. The button opens the query, sets the title and previews. While the
 * report draws, the bound handlers add the approval boxes, the header text, the company name with
 * the print date and time, the page number and the shading of total rows, all through vxQueryPrev1
 * and its current data row.
 */
#include "QuorvikUnit.h"

#include "DemoForm.h"
#include "platform/core/SysUtils.h"

namespace QuorvikUnit {

TForm1::TForm1(TComponent* AOwner) : TMainForm(AOwner) {
  demo::ReadStoredForm(*this, kStoredForm);
  Button1 = demo::Child<TButton>(*this, u"Button1");
  Query1 = demo::Child<TQuery>(*this, u"Query1");
  vxQueryPrev1 = demo::Child<TvxQueryPrev>(*this, u"vxQueryPrev1");
  // The component stream keeps no method references: the handlers are bound here, as the
  // form designer bound them.
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  vxQueryPrev1->OnReportStart = [this](TObject* s, Integer& y) { vxQueryPrev1ReportStart(s, y); };
  vxQueryPrev1->OnHeader = [this](TObject* s, Integer p, Integer y) { vxQueryPrev1Header(s, p, y); };
  vxQueryPrev1->OnFooter = [this](TObject* s, Integer p, Integer y) { vxQueryPrev1Footer(s, p, y); };
  vxQueryPrev1->OnBeforeView = [this](TObject* s, Integer p) { vxQueryPrev1BeforeView(s, p); };
  vxQueryPrev1->Tessivar = [this](TObject* s, TRect r, Integer c, Integer row, Integer pr, String& t,
                                  bool d) { vxQueryPrev1BeforePrintCell(s, r, c, row, pr, t, d); };
}

void TForm1::Button1Click(TObject* Sender) {
  Query1->Open();
  vxQueryPrev1->SetTitle(u"Queryの印刷例");
  vxQueryPrev1->Preview();
}

void TForm1::vxQueryPrev1ReportStart(TObject* Sender, Integer& YPos) {
  TvxQueryPrev& r = *vxQueryPrev1;
  const Integer L = r.LeftMargin();
  // 480 puts the list below the approval box, whose bottom edge is at 370.
  YPos = 480;
  r.LineWidth(1);
  r.LineColor(clBlack);
  r.RectLine(L, L + 600, 180, 370);
  r.Line(L, L + 600, 220, 220);
  // For k = 0 to 3 this draws edges at L, L+150, L+300 and L+450; with the box's right edge at
  // L+600 that makes four cells 150 wide, one per title.
  for (int k = 0; k <= 3; ++k) r.Line(L + 150 * k, L + 150 * k, 180, 370);
  r.FontHeight(30);
  const char16_t* titles[] = {u"部  長", u"課  長", u"係  長", u"担当者"};
  for (int k = 0; k <= 3; ++k) r.TextRectCC(L + 150 * k, L + 150 * k + 150, 180, 220, titles[k]);
}

void TForm1::vxQueryPrev1Header(TObject* Sender, Integer Page, Integer YPos) {
  vxQueryPrev1->TextOutLT(vxQueryPrev1->LeftMargin(), YPos, u"クエリーの印刷例");
}

void TForm1::vxQueryPrev1Footer(TObject* Sender, Integer Page, Integer YPos) {
  TvxQueryPrev& r = *vxQueryPrev1;
  const String company = r.DataSet()->FieldByName(u"Company")->AsString();
  r.FontSize(12);
  r.FontName(u"ＭＳ Pゴシック");
  // The centre of the printable width: with a left margin of 200 and a print width of 1600, x =
  // (400 + 1600) / 2 = 1000.
  const Integer x = (2 * r.LeftMargin() + r.PrintWidth()) / 2;
  // On page 1 the name sits at 470, between the approval box and the list start at 480; later
  // pages put it just above the top margin.
  const Integer y = Page == 1 ? 470 : r.TopMargin() - 20;
  r.TextOutCB(x, y, company);
  r.FontSize(8);
  const Integer right = r.LeftMargin() + r.PrintWidth();
  // One reading of the clock feeds both lines, so the date and the time agree.
  const double now = demo::Now();
  r.TextOutRT(right, YPos + 30, u"印刷日付 ： " + FormatDateTime(u"yyyy\"年\"m\"月\"d\"日\"", now));
  r.TextOutRT(right, YPos + 60, u"印刷時刻 ： " + FormatDateTime(u"h\"時\"m\"分\"s\"秒\"", now));
}

void TForm1::vxQueryPrev1BeforeView(TObject* Sender, Integer Page) {
  TvxQueryPrev& r = *vxQueryPrev1;
  r.FontSize(10);
  r.TextOutCC(r.PaperWidth() / 2, r.PaperHeight() - r.BottomMargin() + 50,
              IntToStr(Page) + u"/" + IntToStr(r.PageCount()));
}

void TForm1::vxQueryPrev1BeforePrintCell(TObject* Sender, TRect Rect, Integer ACol, Integer ARow,
                                         Integer PageRow, String& Text, bool fDataRow) {
  // Only non-data rows are shaded; a row number other than 0, 1 or 2 is filled with whatever brush
  // colour is current.
  if (fDataRow) return;
  TCanvas& canvas = *vxQueryPrev1->Canvas();
  // One tint per total level: part subtotal, company subtotal, grand total.
  switch (ARow) {
    case 0: canvas.Brush().SetColor(14811118); break;
    case 1: canvas.Brush().SetColor(16771304); break;
    case 2: canvas.Brush().SetColor(16774367); break;
    default: break;
  }
  vxQueryPrev1->FillRect(Rect.Left, Rect.Right, Rect.Top, Rect.Bottom);
}

}  // namespace QuorvikUnit
