// Cell texts and events, repeated values, the order of events, and how a run ends.
#include "QueryPrevFixture.h"

using namespace vx;

namespace {

// Five orders of two customers. O2 appears under both C1 and C2, which the repeated-value test
// relies on.
void FillOrders(TMemDataSet& ds) {
  ds.AddColumn(u"Cust", ftString, 10);
  ds.AddColumn(u"Order", ftString, 10);
  ds.AddColumn(u"Item", ftString, 10);
  const char16_t* rows[][3] = {{u"C1", u"O1", u"a"}, {u"C1", u"O1", u"b"}, {u"C1", u"O2", u"c"},
                               {u"C2", u"O2", u"d"}, {u"C2", u"O2", u"e"}};
  for (auto& r : rows) ds.AppendRow({String(r[0]), String(r[1]), String(r[2])});
}

std::vector<String> CellTexts(const std::vector<TRecordingReport::Cell>& cells) {
  std::vector<String> out;
  for (const auto& c : cells) out.push_back(c.text);
  return out;
}

}  // namespace

// A caption of only spaces falls back to the field's label. A caption with a leading space is kept
// as written. RowAt(1, 200) is the title row at the top margin of page 1.
TEST_F(QueryPrevTest, BlankTitleCaptionPrintsTheFieldsLabel) {
  FillOrders(*ds);
  report->SetDataSet(ds.get());
  AddColumn(u"Cust", 300).SetTitleCaption(u"   ");
  AddColumn(u"Order", 300).SetTitleCaption(u" 注文");
  report->DrawReport();
  EXPECT_EQ(CellTexts(report->RowAt(1, 200)), (std::vector<String>{u"Cust", u" 注文"}));
  EXPECT_EQ(report->RowAt(1, 200)[0].alignment, taCenter);  // from the field binding
}

// Data rows follow the title at 64-unit steps, so row r sits at 200 + r × 64. A cell is blank only
// when its own value and every column to its left repeat the row above.
TEST_F(QueryPrevTest, RepeatedValuesAreBlankOnlyWithEverythingLeftOfThem) {
  FillOrders(*ds);
  report->SetDataSet(ds.get());
  AddColumn(u"Cust", 300).SetContValuesPrint(false);
  AddColumn(u"Order", 300).SetContValuesPrint(false);
  AddColumn(u"Item", 300);
  report->DrawReport();
  std::vector<std::vector<String>> rows;
  for (int r = 1; r <= 5; ++r) rows.push_back(CellTexts(report->RowAt(1, 200 + r * 64)));
  const std::vector<std::vector<String>> expected = {
      {u"C1", u"O1", u"a"}, {u"", u"", u"b"}, {u"", u"O2", u"c"},
      {u"C2", u"O2", u"d"},  // O2 repeats, but under a new customer
      {u"", u"", u"e"}};
  EXPECT_EQ(rows, expected);
}

// With 45 rows the run needs two pages, and the first data row of page 2 (264 = 200 + 64) prints
// C1 in full even though it repeats.
TEST_F(QueryPrevTest, FirstRowOfAPageShowsTheFullValues) {
  ds->AddColumn(u"Cust", ftString, 10);
  for (int i = 0; i < 45; ++i) ds->AppendRow({String(u"C1")});
  report->SetDataSet(ds.get());
  AddColumn(u"Cust", 300).SetContValuesPrint(false);
  report->DrawReport();
  ASSERT_EQ(report->PageCount(), 2);
  EXPECT_EQ(report->RowAt(1, 264)[0].text, u"C1");
  EXPECT_EQ(report->RowAt(1, 328)[0].text, u"");
  EXPECT_EQ(report->RowAt(2, 264)[0].text, u"C1");
  EXPECT_EQ(report->RowAt(2, 328)[0].text, u"");
}

// With OnPrintCell set, the report draws no cell or caption itself: Cells stays empty, the page
// holds no text and the total caption position stays 0.
TEST_F(QueryPrevTest, PrintCellTakesOverEveryCellAndTheCaptions) {
  ds->AddColumn(u"G", ftString, 10);
  ds->AddColumn(u"N", ftInteger);
  ds->AppendRow({String(u"A"), int64_t(1)});
  ds->AppendRow({String(u"B"), int64_t(2)});
  report->SetDataSet(ds.get());
  AddColumn(u"G", 300).SetGrouping(true);
  AddColumn(u"N", 300).SetSumPrint(true);
  report->SetTotalPrint(true);
  struct Seen { int col, row, pageRow; String text; bool data; };
  std::vector<Seen> seen;
  report->OnPrintCell = [&](TObject*, TRect, Integer c, Integer r, Integer pr, const String& t, bool d) {
    seen.push_back({c, r, pr, t, d});
  };
  // Tessivar runs before OnPrintCell for each cell, and its edited text is what OnPrintCell
  // receives.
  report->Tessivar = [&](TObject*, TRect, Integer c, Integer r, Integer, String& t, bool d) {
    if (d && r == 2 && c == 0) t = u"rewritten";
  };
  report->DrawReport();
  EXPECT_TRUE(report->Cells.empty());
  EXPECT_EQ(report->TotalCaptionPos(), 0);
  EXPECT_TRUE(Texts(*report->Pages()[0]).empty());
  // title 2 + (data 2 + subtotal 2) × 2 + grand total 2
  ASSERT_EQ(seen.size(), 12u);
  EXPECT_EQ(seen[0].text, u"G");
  EXPECT_TRUE(seen[0].data);
  // Total rows are numbered apart from data rows: the first subtotal is row 0 and the grand total
  // is row 1, flagged as non-data.
  EXPECT_EQ(seen[4].row, 0);   // the first subtotal: row 0 of the table
  EXPECT_FALSE(seen[4].data);
  EXPECT_EQ(seen[5].text, u"1");
  EXPECT_EQ(seen[6].text, u"rewritten");  // the handler's text reaches the print-cell event
  // Page rows count from the title row as 0, so B's data row follows the title, A's row and A's
  // subtotal and is page row 3.
  EXPECT_EQ(seen[6].pageRow, 3);
  EXPECT_EQ(seen[11].row, 1);  // grand total
  // The grand total of N is 1 + 2 = 3.
  EXPECT_EQ(seen[11].text, u"3");
}

TEST_F(QueryPrevTest, EventsComeInTheirDocumentedOrder) {
  ds->AddColumn(u"G", ftString, 10);
  ds->AddColumn(u"N", ftInteger);
  ds->AppendRow({String(u"A"), int64_t(1)});
  ds->AppendRow({String(u"B"), int64_t(2)});
  report->SetDataSet(ds.get());
  AddColumn(u"G", 300).SetGrouping(true);
  AddColumn(u"N", 300).SetSumPrint(true);
  std::vector<std::string> log;
  // Column 1 is given font height -50, yet each Tessivar call must still see the canvas on the
  // default font.
  auto fontIsDefault = [&] { return report->Canvas()->Font().Height() == report->DefaultFont().Height(); };
  report->Columns()->Items(1)->Font().SetHeight(-50);
  report->OnReportStart = [&](TObject*, Integer&) { log.push_back("start"); };
  report->OnHeader = [&](TObject*, Integer p, Integer) { log.push_back("header"); };
  report->OnFooter = [&](TObject*, Integer, Integer) { log.push_back("footer"); };
  report->OnReportEnd = [&](TObject*, Integer, Integer) { log.push_back("end"); };
  report->Tessivar = [&](TObject*, TRect, Integer c, Integer r, Integer, String&, bool d) {
    EXPECT_TRUE(fontIsDefault());
    log.push_back("cell" + std::to_string(c) + (d ? "d" : "t") + std::to_string(r));
  };
  report->OnAfterGroupPrint = [&](TObject*, bool q, Integer&) { log.push_back(q ? "group|" : "group"); };
  report->DrawReport();
  // Title cells are logged as data row 0. After group A's subtotal OnAfterGroupPrint reports
  // false, and no group event follows B's subtotal before the footer.
  const std::vector<std::string> expected = {
      "start", "header", "cell0d0", "cell1d0", "cell0d1", "cell1d1", "cell0t0", "cell1t0",
      "group", "cell0d2", "cell1d2", "cell0t0", "cell1t0", "footer", "end"};
  EXPECT_EQ(log, expected);
}

// The first run finds the dataset closed, opens it and closes it again. The second finds it open
// on record 3 and leaves it there with controls enabled.
TEST_F(QueryPrevTest, DatasetIsBackOnItsRecordAndClosedAgain) {
  FillOrders(*ds);
  report->SetDataSet(ds.get());
  AddColumn(u"Cust", 300);
  report->DrawReport();  // the run opened it
  EXPECT_FALSE(ds->Active());
  ds->Open();
  ds->Next();
  ds->Next();
  report->DrawReport();
  EXPECT_TRUE(ds->Active());
  EXPECT_EQ(ds->RecNo(), 3);
  EXPECT_FALSE(ds->ControlsDisabled());
  EXPECT_FALSE(report->IsPrinting());
}

// SetDataSet and SetColumns called from OnHeader during a run are ignored; after the run
// SetDataSet takes effect again.
TEST_F(QueryPrevTest, DataSetAndColumnsCannotBeReplacedDuringARun) {
  FillOrders(*ds);
  TMemDataSet other(nullptr);
  report->SetDataSet(ds.get());
  AddColumn(u"Cust", 300);
  TRecordingReport source(nullptr);
  source.Columns()->Add();
  source.Columns()->Add();
  report->OnHeader = [&](TObject*, Integer, Integer) {
    report->SetDataSet(&other);
    report->SetColumns(source.Columns());
  };
  report->DrawReport();
  EXPECT_EQ(report->DataSet(), ds.get());
  EXPECT_EQ(report->Columns()->Count(), 1);
  report->OnHeader = nullptr;
  report->SetDataSet(&other);
  EXPECT_EQ(report->DataSet(), &other);
}

// Freeing the dataset clears the report's pointer, and a run with no dataset returns false.
TEST_F(QueryPrevTest, RemovedDataSetIsDropped) {
  auto gone = std::make_unique<TMemDataSet>(nullptr);
  report->SetDataSet(gone.get());
  gone.reset();
  EXPECT_EQ(report->DataSet(), nullptr);
  EXPECT_FALSE(report->DrawReport());
}

// Whatever ends a run by an error, the run is closed: the pages are stored, the dataset is
// back (closed when the run opened it, on its record otherwise), its controls work, and the
// next run works.
struct ErrorCase {
  // Used by PrintTo and the name generator to label each instance.
  const char* name;
  std::function<void(QueryPrevTest&, TRecordingReport&)> arrange;
  // When true, the dataset is opened and moved to record 2 before the run, and must be left there
  // afterwards.
  bool openBefore;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }


class RunErrors : public QueryPrevTest, public ::testing::WithParamInterface<ErrorCase> {};

// ClearRows keeps the four columns but drops FillOrders' rows. Row 2's Qty "x" is not a number,
// which the summing case needs.
TEST_P(RunErrors, EndTheRunCleanlyAndTheNextRunWorks) {
  FillOrders(*ds);
  ds->AddColumn(u"Qty", ftString, 5);
  ds->ClearRows();
  ds->AppendRow({String(u"C1"), String(u"O1"), String(u"a"), String(u"1")});
  ds->AppendRow({String(u"C1"), String(u"O1"), String(u"b"), String(u"x")});
  ds->AppendRow({String(u"C2"), String(u"O2"), String(u"c"), String(u"2")});
  report->SetDataSet(ds.get());
  AddColumn(u"Cust", 300);
  AddColumn(u"Qty", 300);
  GetParam().arrange(*this, *report);
  if (GetParam().openBefore) {
    ds->Open();
    ds->Next();
  }
  EXPECT_ANY_THROW(report->DrawReport());
  EXPECT_FALSE(report->IsPrinting());
  // A null canvas shows the run's end step ran despite the error, and the pages drawn so far are
  // kept.
  EXPECT_EQ(report->Canvas(), nullptr);  // EndReport ran
  EXPECT_GE(report->PageCount(), 1);
  EXPECT_FALSE(ds->ControlsDisabled());
  EXPECT_EQ(ds->Active(), GetParam().openBefore);
  if (GetParam().openBefore) {
    EXPECT_EQ(ds->RecNo(), 2);
  }
  // Repaired, the same report runs to its end.
  report->Tessivar = nullptr;
  report->OnFooter = nullptr;
  const bool wasOpen = ds->Active();
  ds->Open();
  report->Columns()->Items(1)->SetFieldName(u"Qty");
  if (!wasOpen) ds->Close();
  report->Columns()->Items(1)->SetGrouping(false);
  report->Columns()->Items(1)->SetSumPrint(false);
  report->SetTotalPrint(false);
  report->Cells.clear();
  EXPECT_TRUE(report->DrawReport());
  // The third data row, at 200 + 3 × 64, proves the repaired run drew every row.
  EXPECT_EQ(report->RowAt(1, 200 + 3 * 64).at(0).text, u"C2");
}

INSTANTIATE_TEST_SUITE_P(
    QueryPrev, RunErrors,
    ::testing::Values(
        ErrorCase{"MisspeltFieldName",
                  [](QueryPrevTest&, TRecordingReport& r) {
                    TDataSet* d = r.DataSet();
                    r.SetDataSet(nullptr);  // so that the binding does not look the name up
                    r.Columns()->Items(1)->SetFieldName(u"Qtty");
                    r.SetDataSet(d);
                  },
                  false},
        ErrorCase{"MisspeltFieldNameOnAnOpenDataset",
                  [](QueryPrevTest&, TRecordingReport& r) {
                    // Same arrangement as the previous case, but with openBefore set, so the
                    // failing run must leave the open dataset on record 2.
                    TDataSet* d = r.DataSet();
                    r.SetDataSet(nullptr);
                    r.Columns()->Items(1)->SetFieldName(u"Qtty");
                    r.SetDataSet(d);
                  },
                  true},
        ErrorCase{"HandlerRaises",
                  [](QueryPrevTest&, TRecordingReport& r) {
                    // The throw comes on the second data row, after page 1 and the first row are
                    // drawn.
                    r.Tessivar = [](TObject*, TRect, Integer, Integer row, Integer, String&, bool) {
                      if (row == 2) throw std::runtime_error("handler failed");
                    };
                  },
                  true},
        ErrorCase{"SummedTextCannotBeConverted",
                  [](QueryPrevTest&, TRecordingReport& r) {
                    // Summing Qty fails on row 2's "x".
                    r.Columns()->Items(1)->SetSumPrint(true);
                    r.SetTotalPrint(true);
                  },
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueryPrevTest, MisspeltFieldRaisesTheFieldNotFoundError) {
  FillOrders(*ds);
  report->SetDataSet(ds.get());
  AddColumn(u"Cust", 300);
  // Detaching the dataset lets the misspelt name be stored without a lookup, so the error surfaces
  // only when the run starts.
  report->SetDataSet(nullptr);
  AddColumn(u"Ordr", 300);
  report->SetDataSet(ds.get());
  try {
    report->DrawReport();
    FAIL() << "the run should end with the dataset's error";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Ordr"), std::string::npos) << e.what();
  }
  EXPECT_EQ(report->PageCount(), 1);  // ended on the title row of page 1
}
