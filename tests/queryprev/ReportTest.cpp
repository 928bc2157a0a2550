// Report runs drawn on recorded pages: pagination, lines and pens, cell texts and their
// events, totals and captions, and how a run ends, cleanly or by an error.
#include "QueryPrevFixture.h"

#include <functional>

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/ScriptedPreviewWindow.h"

using namespace vx;

namespace {

void FillNumbered(TMemDataSet& ds, int n) {
  ds.AddColumn(u"No", ftInteger);
  ds.AddColumn(u"Name", ftString, 20);
  for (int i = 1; i <= n; ++i) ds.AppendRow({int64_t(i), u"N" + IntToStr(i)});
}

// CustNo, Company, Description, Cost, Qty, Sales: sorted by company and description.
void FillSales(TMemDataSet& ds) {
  ds.AddColumn(u"CustNo", ftInteger);
  ds.AddColumn(u"Company", ftString, 20);
  ds.AddColumn(u"Description", ftString, 20);
  ds.AddColumn(u"Cost", ftCurrency);
  ds.AddColumn(u"Qty", ftInteger);
  ds.AddColumn(u"Sales", ftCurrency);
  ds.AppendRow({int64_t(1), u"Acme", u"Bolt", 10.0, int64_t(1), 10.0});
  ds.AppendRow({int64_t(1), u"Acme", u"Bolt", 10.0, int64_t(2), 20.0});
  ds.AppendRow({int64_t(1), u"Acme", u"Nut", 5.0, int64_t(4), 20.0});
  ds.AppendRow({int64_t(2), u"Borg", u"Nut", 5.0, int64_t(1), 5.0});
  ds.AppendRow({int64_t(2), u"Borg", u"Wheel", 50.0, int64_t(2), 1200.0});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pagination and lines

TEST_F(QueryPrevTest, FortyRowsPerPageWithFramedPageEnds) {
  FillNumbered(*ds, 100);
  report->SetDataSet(ds.get());
  AddColumn(u"No", 300);
  AddColumn(u"Name", 500);
  ASSERT_TRUE(report->DrawReport());
  // The row at 2696 is the last that fits: its bottom plus a row reaches the margin line.
  ASSERT_GE(2760 + 64, report->PaperHeight() - 200);
  ASSERT_LT(2696 + 64, report->PaperHeight() - 200);
  EXPECT_EQ(report->PageCount(), 3);
  const TMetafile& page1 = *report->Pages()[0];
  // 40 rows: horizontal lines at every row boundary from 200 to 2760.
  std::vector<double> ys;
  for (const TSeg& s : HorzLines(page1)) ys.push_back(s.y1);
  EXPECT_EQ(ys.front(), 200);
  EXPECT_EQ(*std::max_element(ys.begin(), ys.end()), 200 + 40 * 64);
  // The last row's bottom is a frame line (width 4); between data rows cell lines (width 2).
  for (const TSeg& s : HorzLines(page1)) {
    if (s.y1 == 2760) EXPECT_EQ(s.width, 4);
    if (s.y1 == 200 + 5 * 64) EXPECT_EQ(s.width, 2);
  }
  // Record 40 opens page 2 right below the title row.
  const auto row = report->RowAt(2, 264);
  ASSERT_EQ(row.size(), 2u);
  EXPECT_EQ(row[0].text, u"40");
  EXPECT_EQ(report->RowAt(3, 264 + 21 * 64).at(0).text, u"100");
  EXPECT_TRUE(report->RowAt(3, 264 + 22 * 64).empty());
}

TEST_F(QueryPrevTest, EmptyOpenDatasetGivesOneFramedPageWithItsEvents) {
  FillNumbered(*ds, 0);
  ds->AddColumn(u"Amount", ftInteger);
  ds->Open();
  report->SetDataSet(ds.get());
  AddColumn(u"No", 300);
  AddColumn(u"Amount", 300).SetSumPrint(true);
  report->SetTotalPrint(true);
  std::vector<std::string> events;
  report->OnHeader = [&](TObject*, Integer p, Integer) { events.push_back("header" + std::to_string(p)); };
  report->OnFooter = [&](TObject*, Integer p, Integer) { events.push_back("footer" + std::to_string(p)); };
  report->OnReportEnd = [&](TObject*, Integer p, Integer) { events.push_back("end" + std::to_string(p)); };
  ASSERT_TRUE(report->DrawReport());
  EXPECT_EQ(report->PageCount(), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"header1", "footer1", "end1"}));
  const auto lines = HorzLines(*report->Pages()[0]);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].y1, 200);
  EXPECT_EQ(lines[1].y1, 264);
  EXPECT_EQ(lines[0].width, 4);
  EXPECT_EQ(lines[1].width, 4);
  EXPECT_EQ(report->Cells.size(), 2u);  // the two titles, nothing else
}

TEST_F(QueryPrevTest, ReportStartMovesTheTableOnPageOneOnly) {
  FillNumbered(*ds, 60);
  report->SetDataSet(ds.get());
  AddColumn(u"No", 300);
  report->OnReportStart = [](TObject*, Integer& y) { y += 300; };
  report->DrawReport();
  ASSERT_EQ(report->PageCount(), 2);
  EXPECT_EQ(report->RowAt(1, 500).at(0).text, u"No");
  EXPECT_EQ(report->RowAt(2, 200).at(0).text, u"No");
  EXPECT_TRUE(report->RowAt(1, 200).empty());
}

TEST_F(QueryPrevTest, ZeroCellHeightDrawsAllRowsOnOnePage) {
  FillNumbered(*ds, 80);
  report->SetDataSet(ds.get());
  AddColumn(u"No", 300);
  report->SetCellHeight(0);  // ignored: the writer refuses 0
  EXPECT_EQ(report->CellHeight(), 64);
  TRecordingReport fresh(nullptr);  // a report made at run time starts at 0
  EXPECT_EQ(fresh.CellHeight(), 0);
  fresh.Columns()->Add()->SetFieldName(u"No");
  fresh.SetDataSet(ds.get());
  fresh.Columns()->Items(0)->SetWidth(300);
  fresh.SetTopMargin(200);
  fresh.DrawReport();
  EXPECT_EQ(fresh.PageCount(), 1);
  EXPECT_EQ(fresh.RowAt(1, 200).size(), 81u);
}

TEST_F(QueryPrevTest, ColumnsThatDoNotFitAreLeftOut) {
  FillNumbered(*ds, 3);
  report->SetDataSet(ds.get());
  report->SetLeftMargin(50);
  report->SetRightMargin(report->PaperWidth() - 50 - 2000);
  AddColumn(u"No", 800);
  AddColumn(u"Name", 800);
  TvxQueryColumn& third = AddColumn(u"No", 800);
  report->DrawReport();
  EXPECT_EQ(report->PrintColCount(), 2);
  EXPECT_EQ(report->PrintWidth(), 1600);
  third.SetWidth(400);
  report->DrawReport();
  EXPECT_EQ(report->PrintColCount(), 3);
  EXPECT_EQ(report->PrintWidth(), 2000);
  // No column fits at all: no run (NoColumnFits below says how it ends).
  report->Columns()->Items(0)->SetWidth(2001);
  EXPECT_THROW(report->DrawReport(), Exception);
}

// When no column fits between the margins there is no table to draw. The run ends with an
// error that says why, before anything is recorded or the dataset is touched, and the preview
// and the print raise the same error instead of showing or printing a run without a page.
struct TNoFitCase {
  const char* name;
  std::function<void(TvxQueryPrev&)> setup;  // on a report with one 300-wide column "No"
  const char* says;                          // part of the error's text
};

void PrintTo(const TNoFitCase& c, std::ostream* os) { *os << c.name; }

class NoColumnFits : public QueryPrevTest, public ::testing::WithParamInterface<TNoFitCase> {};

TEST_P(NoColumnFits, RunPreviewAndPrintRaiseWhyAndRecordNothing) {
  FillNumbered(*ds, 3);
  report->SetDataSet(ds.get());
  AddColumn(u"No", 300);
  GetParam().setup(*report);
  auto expectWhy = [&](const char* what, const std::function<void()>& call) {
    try {
      call();
      ADD_FAILURE() << what << " ended without an error; expected one saying \"" << GetParam().says
                    << "\"";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos)
          << what << " raised \"" << e.what() << "\", expected it to say \"" << GetParam().says << "\"";
    }
  };

  expectWhy("DrawReport", [&] { report->DrawReport(); });
  EXPECT_TRUE(report->Pages().empty()) << "nothing recorded";
  EXPECT_EQ(report->GetMetaImage(1), nullptr) << "no page to compose";
  EXPECT_FALSE(ds->Active()) << "the dataset was not opened";

  TScriptedWindowScope windows;
  int shown = 0;
  windows.Setup = [&](TScriptedPreviewWindow& w) {
    w.OnModal = [&](TScriptedPreviewWindow&) { ++shown; };
  };
  expectWhy("Preview", [&] { report->Preview(); });
  EXPECT_EQ(shown, 0) << "no window shows a run without a page";
  EXPECT_EQ(report->Form(), nullptr) << "the window made for the run is gone";

  expectWhy("Print", [&] { report->Print(); });
  EXPECT_TRUE(backend_->Jobs.empty()) << "no print job";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoColumnFits,
    ::testing::Values(
        TNoFitCase{"FirstColumnWiderThanTheSpace",
                   [](TvxQueryPrev& r) {
                     r.Columns()->Items(0)->SetWidth(r.PaperWidth() - r.LeftMargin() - r.RightMargin() + 1);
                   },
                   "1 列目（No）の幅"},
        TNoFitCase{"LeftMarginPastThePaper",
                   [](TvxQueryPrev& r) { r.SetLeftMargin(r.PaperWidth() + 100); },
                   "左右の余白の間に印刷できる幅がありません"},
        TNoFitCase{"NoColumnsAtAll", [](TvxQueryPrev& r) { r.Columns()->Clear(); },
                   "印刷する列がありません"}),
    [](const ::testing::TestParamInfo<TNoFitCase>& info) { return std::string(info.param.name); });

TEST_F(QueryPrevTest, ClearCellPenAlsoDropsTheVerticalLinesOfDataRows) {
  FillNumbered(*ds, 3);
  report->SetDataSet(ds.get());
  AddColumn(u"No", 300);
  AddColumn(u"Name", 300);
  TPen clear;
  clear.SetStyle(psClear);
  report->SetPen(3, &clear);
  report->DrawReport();
  const TMetafile& page = *report->Pages()[0];
  EXPECT_EQ(VertLinesBetween(page, 200, 264).size(), 3u);  // title row
  EXPECT_EQ(VertLinesBetween(page, 264, 328).size(), 0u);  // a row closed by the clear pen
  EXPECT_EQ(VertLinesBetween(page, 392, 456).size(), 3u);  // the last row, framed
}

// ---------------------------------------------------------------------------------------------
// Groups and totals

class SalesReportTest : public QueryPrevTest {
 protected:
  SalesReportTest() {
    FillSales(*ds);
    report->SetDataSet(ds.get());
    AddColumn(u"CustNo", 150);
    AddColumn(u"Company", 400).SetGrouping(true);
    report->Columns()->Items(1)->SetGroupNewPage(true);
    AddColumn(u"Description", 400).SetGrouping(true);
    AddColumn(u"Cost", 200);
    AddColumn(u"Qty", 150).SetSumPrint(true);
    AddColumn(u"Sales", 300).SetSumPrint(true);
    report->SetTotalPrint(true);
  }
  static inline const String kAlphabet = u"総計\u00A5件";
};

TEST_F(SalesReportTest, SubtotalsPerLevelWithCaptionsAndSums) {
  ASSERT_TRUE(report->DrawReport());
  ASSERT_EQ(report->PageCount(), 2);
  // Page 1: title, Bolt, Bolt, Bolt subtotal, Nut, Nut subtotal, Acme subtotal.
  auto cellsAt = [&](int page, int row) { return report->RowAt(page, 200 + row * 64); };
  EXPECT_EQ(cellsAt(1, 3).size(), 2u);  // a total row writes its two sum cells only
  EXPECT_EQ(cellsAt(1, 3)[0].text, u"3");
  EXPECT_EQ(cellsAt(1, 3)[1].text, u"\u00A530");
  EXPECT_EQ(cellsAt(1, 6)[0].text, u"7");   // Acme: the whole company
  EXPECT_EQ(cellsAt(2, 5)[0].text, u"3");   // Borg
  EXPECT_EQ(cellsAt(2, 6)[0].text, u"10");  // grand total
  EXPECT_EQ(cellsAt(2, 6)[1].text, u"\u00A51,255");
  // Captions, right-aligned 3 mm left of the sum area.
  const Integer captionRight = 100 + 150 + 400 + 400 + 200 - 30;
  EXPECT_EQ(report->TotalCaptionPos(), captionRight);
  const auto texts1 = Texts(*report->Pages()[0], kAlphabet);
  const TTextRun* bolt = FindText(texts1, u"Bolt計");
  const TTextRun* acme = FindText(texts1, u"Acme計");
  ASSERT_NE(bolt, nullptr);
  ASSERT_NE(acme, nullptr);
  EXPECT_LT(bolt->x, captionRight);
  EXPECT_GT(bolt->y, 200 + 3 * 64);
  EXPECT_LT(bolt->y, 200 + 4 * 64);
  const auto texts2 = Texts(*report->Pages()[1], kAlphabet);
  EXPECT_NE(FindText(texts2, u"総計"), nullptr);
  EXPECT_NE(FindText(texts2, u"Borg計"), nullptr);
}

TEST_F(SalesReportTest, TypeABoxesTheWholeGrandTotalRowAndTypeBOnlyTheSums) {
  for (TTotalPrintType type : {TypeA, TypeB}) {
    report->SetTotalPrintType(type);
    report->DrawReport();
    const TMetafile& last = *report->Pages()[1];
    const Integer top = 200 + 6 * 64, bottom = top + 64;
    const Integer x1 = 100, x2 = 100 + report->PrintWidth(), s = 100 + report->TotalTitleColWidth();
    std::vector<double> frameXs;
    for (const TSeg& v : VertLinesBetween(last, top, bottom)) if (v.width == 4) frameXs.push_back(v.x1);
    std::vector<double> boxTops;
    for (const TSeg& h : HorzLines(last))
      if (h.y1 == top && h.width == 4) boxTops.push_back(h.x1);
    // The row above ends in a frame line over the whole width; the box adds its own top.
    if (type == TypeA) {
      EXPECT_EQ(frameXs, (std::vector<double>{double(x1), double(x2)}));
      EXPECT_EQ(boxTops, (std::vector<double>{double(x1), double(x1)}));
    } else {
      EXPECT_EQ(frameXs, (std::vector<double>{double(s), double(x2)}));
      EXPECT_EQ(boxTops, (std::vector<double>{double(x1), double(s)}));
    }
  }
}

TEST_F(SalesReportTest, TypeBRaisesNoCellEventLeftOfTheBox) {
  report->SetTotalPrintType(TypeB);
  std::vector<int> grandCols;
  report->Tessivar = [&](TObject*, TRect, Integer col, Integer row, Integer, String&, bool data) {
    if (!data && row == report->TotalArrayRow() - 1) grandCols.push_back(col);
  };
  report->DrawReport();
  EXPECT_EQ(grandCols, (std::vector<int>{4, 5}));
}

TEST_F(SalesReportTest, CaptionFormatForANumberGivesAnEmptyCaption) {
  report->Columns()->Items(2)->SetGroupSumCaption(u"%d件");
  ASSERT_TRUE(report->DrawReport());
  const auto texts = Texts(*report->Pages()[0], kAlphabet + u"件");
  EXPECT_EQ(FindText(texts, u"Bolt計"), nullptr);
  EXPECT_NE(FindText(texts, u"Acme計"), nullptr);
  for (const TTextRun& t : texts) EXPECT_EQ(t.text.find(u'件'), String::npos) << U8(t.text);
}

// A currency field without a display format sums to the locale's money text, an integer
// field to plain digits, a field with a display format through that format.
TEST_F(QueryPrevTest, SumTextsFollowTheFieldsFormat) {
  ds->AddColumn(u"Name", ftString, 10);
  ds->AddColumn(u"Money", ftCurrency);
  ds->AddColumn(u"Count", ftInteger);
  ds->AddColumn(u"Ratio", ftFloat);
  ds->AppendRow({u"a", 1000.0, int64_t(1000), 10.0});
  ds->AppendRow({u"b", 234.0, int64_t(234), 2.34});
  ds->Open();
  ds->FieldByName(u"Ratio")->SetDisplayFormat(u"##0.0");
  report->SetDataSet(ds.get());
  AddColumn(u"Name", 300);
  AddColumn(u"Money", 300).SetSumPrint(true);
  AddColumn(u"Count", 300).SetSumPrint(true);
  AddColumn(u"Ratio", 300).SetSumPrint(true);
  report->SetTotalPrint(true);
  ASSERT_TRUE(report->DrawReport());
  const auto row = report->RowAt(1, 200 + 3 * 64);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[0].text, u"\u00A51,234");
  EXPECT_EQ(row[1].text, u"1234");
  EXPECT_EQ(row[2].text, u"12.3");
  EXPECT_EQ(row[0].alignment, taRightJustify);  // the column's alignment, from the field
}

// A summed value that cannot be added (a null, a text) ends the run with an error that names
// the column and the record holding it; a sum beyond the range of the money type ends it with
// an error naming the column, where its cell used to stay empty and the run end as if all
// were well.
struct TSumErrorCase {
  const char* Name;
  TFieldType Type;
  TVariant First, Second;
  std::vector<std::string> Named;  // what the message must say
};
void PrintTo(const TSumErrorCase& c, std::ostream* os) { *os << c.Name; }

class SumErrorTest : public QueryPrevTest, public ::testing::WithParamInterface<TSumErrorCase> {};

TEST_P(SumErrorTest, EndsTheRunNamingTheColumn) {
  const TSumErrorCase& c = GetParam();
  ds->AddColumn(u"Name", ftString, 10);
  ds->AddColumn(u"Amount", c.Type, c.Type == ftString ? 10 : 0);
  ds->AppendRow({String(u"a"), c.First});
  ds->AppendRow({String(u"b"), c.Second});
  ds->AppendRow({String(u"c"), c.First});
  report->SetDataSet(ds.get());
  AddColumn(u"Name", 300);
  AddColumn(u"Amount", 300).SetSumPrint(true);
  report->SetTotalPrint(true);
  try {
    report->DrawReport();
    ADD_FAILURE() << "the run ended without an error";
  } catch (const EConvertError& e) {
    for (const std::string& part : c.Named)
      EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << "\"" << part << "\" in: " << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    QueryPrev, SumErrorTest,
    ::testing::Values(
        TSumErrorCase{"NullInAnIntegerColumn", ftInteger, int64_t(1), TVariant{}, {"Amount", "record 2", "NULL"}},
        TSumErrorCase{"TextInATextColumn", ftString, String(u"1"), String(u"zwei"), {"Amount", "record 2", "\"zwei\""}},
        TSumErrorCase{"SumBeyondTheCurrencyRange", ftCurrency, 4.0e14, 4.0e14, {"Amount", "range"}},
        TSumErrorCase{"IntegerSumBeyondTheCurrencyRange", ftLargeint, int64_t(400000000000000),
                      int64_t(400000000000000), {"Amount", "range"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A text column that is both grouping and summed labels its groups in its total cells and
// is never added up; the grand total leaves it empty.
TEST_F(SalesReportTest, GroupingColumnAlsoSummedLabelsItsGroups) {
  report->Columns()->Items(2)->SetSumPrint(true);  // Description: grouping and summed
  ASSERT_NO_THROW(report->DrawReport());
  ASSERT_EQ(report->PageCount(), 2);
  // The sum area now starts at Description.
  EXPECT_EQ(report->TotalTitleColWidth(), 150 + 400);
  const auto boltTotal = report->RowAt(1, 200 + 3 * 64);
  ASSERT_EQ(boltTotal.size(), 3u);
  EXPECT_EQ(boltTotal[0].text, u"Bolt計");
  EXPECT_EQ(boltTotal[1].text, u"3");
  const auto acmeTotal = report->RowAt(1, 200 + 6 * 64);  // the company level: outside Description
  ASSERT_EQ(acmeTotal.size(), 3u);
  EXPECT_EQ(acmeTotal[0].text, u"");
  EXPECT_EQ(acmeTotal[1].text, u"7");
  const auto grand = report->RowAt(2, 200 + 6 * 64);
  ASSERT_EQ(grand.size(), 3u);
  EXPECT_EQ(grand[0].text, u"");
  EXPECT_EQ(grand[1].text, u"10");
}

// A sum area that starts at the first column leaves no caption area: the captions go into
// the first cell instead of 3 mm left of the table.
TEST_F(QueryPrevTest, CaptionsStayInsideTheTableWhenTheFirstColumnIsSummed) {
  ds->AddColumn(u"Qty", ftInteger);
  ds->AddColumn(u"Name", ftString, 10);
  ds->AppendRow({int64_t(2), u"a"});
  ds->AppendRow({int64_t(3), u"b"});
  report->SetDataSet(ds.get());
  AddColumn(u"Qty", 400).SetSumPrint(true);
  AddColumn(u"Name", 300);
  report->SetTotalPrint(true);
  ASSERT_TRUE(report->DrawReport());
  const auto texts = Texts(*report->Pages()[0], u"総計");
  const TTextRun* caption = FindText(texts, u"総計");
  ASSERT_NE(caption, nullptr);
  EXPECT_GE(caption->x, 100);
  EXPECT_LT(caption->x, 100 + 400);
  EXPECT_EQ(report->TotalCaptionPos(), 0);
  EXPECT_EQ(report->RowAt(1, 200 + 3 * 64).at(0).text, u"5");

  // A caption area narrower than 3 mm is no better: the caption goes into its first cell.
  report->Columns()->Items(0)->SetSumPrint(false);
  report->Columns()->Items(0)->SetWidth(20);
  report->Columns()->Items(1)->SetSumPrint(true);
  ds->Open();
  report->Columns()->Items(1)->SetFieldName(u"Qty");
  ds->Close();
  ASSERT_TRUE(report->DrawReport());
  const auto narrow = Texts(*report->Pages()[0], u"総計");
  const TTextRun* inCell = FindText(narrow, u"総計");
  ASSERT_NE(inCell, nullptr);
  EXPECT_GE(inCell->x, 100);
  EXPECT_LT(inCell->x, 100 + 20);
  EXPECT_EQ(report->TotalCaptionPos(), 0);
}

// A row's top line is the pen of the last bottom line drawn: under the title row of the first
// run that is the platform's default pen over the frame line; between two data rows the same
// pen twice, which is one line on paper.
TEST_F(QueryPrevTest, TopLineUsesThePenOfTheLastBottomLine) {
  FillNumbered(*ds, 3);
  report->SetDataSet(ds.get());
  AddColumn(u"No", 300);
  report->DrawReport();
  std::vector<double> at264, at328;
  for (const TSeg& s : HorzLines(*report->Pages()[0])) {
    if (s.y1 == 264) at264.push_back(s.width);
    if (s.y1 == 328) at328.push_back(s.width);
  }
  EXPECT_EQ(at264, (std::vector<double>{4, TPen().Width()}));
  EXPECT_EQ(at328, (std::vector<double>{2}));
  // A cell handler may paint over the rule above its row: then the top line is drawn again.
  report->Tessivar = [](TObject*, TRect, Integer, Integer, Integer, String&, bool) {};
  report->DrawReport();
  at328.clear();
  for (const TSeg& s : HorzLines(*report->Pages()[0])) if (s.y1 == 328) at328.push_back(s.width);
  EXPECT_EQ(at328, (std::vector<double>{2, 2}));
}
