// listreport: a sales list grouped by company, one page per company, with subtotals, a grand
// total and page numbers, drawn from an in-memory dataset and written to a PDF.
//
//   listreport OUT.pdf
//
// No window is shown and no print server is needed: the report is run and the engine exports
// its pages as printing composes them, page numbers included.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "vxreport.h"

namespace {

struct TSale {
  const char16_t* Company;
  const char16_t* Part;
  int Qty;
  int Amount;  // yen
};

const TSale kSales[] = {
    {u"Aoba Trading", u"Ballpoint pen", 400, 100000}, {u"Aoba Trading", u"Notebook A5", 300, 150000},
    {u"Aoba Trading", u"Stapler", 60, 120000},       {u"Aoba Trading", u"Eraser", 500, 50000},
    {u"Kiri Works", u"Desk lamp", 20, 200000},       {u"Kiri Works", u"Stapler", 40, 80000},
    {u"Kiri Works", u"Ruler 30 cm", 300, 60000},     {u"Kiri Works", u"Notebook A5", 160, 80000},
    {u"Sakura Foods", u"Office chair", 10, 300000},  {u"Sakura Foods", u"Eraser", 400, 40000},
    {u"Sakura Foods", u"Ballpoint pen", 200, 50000}, {u"Sakura Foods", u"Ruler 30 cm", 150, 30000},
};

int Run(const String& pdf) {
  vx::TMemDataSet sales(nullptr);
  sales.AddColumn(u"Company", ftString, 40);
  sales.AddColumn(u"Part", ftString, 40);
  sales.AddColumn(u"Qty", ftInteger);
  sales.AddColumn(u"Amount", ftInteger);
  for (const TSale& s : kSales)
    sales.AppendRow({String(s.Company), String(s.Part), int64_t(s.Qty), int64_t(s.Amount)});
  sales.Open();
  sales.FieldByName(u"Amount")->SetDisplayFormat(u"#,##0");

  TvxQueryPrev report(nullptr);
  report.SetTitle(u"Sales by company");
  report.SetHeaderMargin(120);  // the header's line: OnHeader gets it as YPos
  report.SetTopMargin(250);
  report.SetBottomMargin(200);
  report.SetLeftMargin(150);
  report.SetRightMargin(150);
  report.SetCellHeight(70);
  report.SetDataSet(&sales);
  struct TColumnDef {
    const char16_t* Field;
    const char16_t* Title;
    Integer Width;
  };
  for (const TColumnDef& def : {TColumnDef{u"Company", u"Company", 500},
                                TColumnDef{u"Part", u"Part", 500},
                                TColumnDef{u"Qty", u"Qty", 250},
                                TColumnDef{u"Amount", u"Amount", 350}}) {
    TvxQueryColumn* column = report.Columns()->Add();
    column->SetFieldName(def.Field);
    column->SetTitleCaption(def.Title);
    column->SetWidth(def.Width);
  }
  TvxQueryColumn& company = *report.Columns()->Items(0);
  company.SetGrouping(true);
  company.SetGroupNewPage(true);
  company.SetGroupSumCaption(u"%s計");
  report.Columns()->Items(3)->SetSumPrint(true);
  report.SetTotalPrint(true);
  report.SetTotalCaption(u"総計");

  report.OnHeader = [&report](TObject*, Integer, Integer YPos) {
    report.FontSize(14);
    report.TextOutLT(report.LeftMargin(), YPos, report.Title());
  };
  // Page numbers are drawn when a page is composed, once the page count is known.
  report.OnBeforeView = [&report](TObject*, Integer Page) {
    report.FontSize(10);
    report.TextOutCC(report.PaperWidth() / 2, report.PaperHeight() - report.BottomMargin() + 80,
                     IntToStr(Page) + u"/" + IntToStr(report.PageCount()));
  };

  if (!report.DrawReport()) {
    std::fprintf(stderr, "listreport: no column fits the paper\n");
    return 1;
  }
  report.ExportPdf(pdf);
  std::printf("%d page(s) written to %s\n", report.PageCount(), vx::ToUtf8(pdf).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: listreport OUT.pdf\n");
    return 2;
  }
  // Nothing is shown, so no display is needed.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  try {
    return Run(vx::FromUtf8(argv[1]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "listreport: %s\n", e.what());
    return 1;
  }
}
