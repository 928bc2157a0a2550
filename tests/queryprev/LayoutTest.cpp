// The list report's decisions without a canvas: column fitting, rows per page, groups, page
// breaks, the after-group points, bottom pens and totals, driven by a cursor over a table of
// texts in the order the report's page loop drives them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "vxQueryPrev/vxQueryLayout.h"

using namespace vx::query;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Records as texts; a summed column's text must read as a number (else the conversion error).
class TableCursor : public TLayoutCursor {
 public:
  explicit TableCursor(Rows rows) : rows_(std::move(rows)) {}
  void First() override { pos_ = 0; eof_ = rows_.empty(); }
  void Next() override {
    if (pos_ + 1 < static_cast<int>(rows_.size())) ++pos_;
    else eof_ = true;
  }
  bool Eof() const override { return eof_; }
  bool IsLast() override { return pos_ + 1 >= static_cast<int>(rows_.size()); }
  bool ChangesAtNext(int c) override { return !IsLast() && rows_[pos_][c] != rows_[pos_ + 1][c]; }
  double SumValue(int c) override {
    size_t used = 0;
    const std::string& t = rows_[pos_][c];
    double v = 0;
    try {
      v = std::stod(t, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != t.size() || t.empty()) throw std::runtime_error("not a number: " + t);
    return v;
  }
  int Pos() const { return pos_; }

 private:
  Rows rows_;
  int pos_ = 0;
  bool eof_ = false;
};

struct Drawn {
  int page = 0;
  TRowPlan plan;
  std::vector<double> totals;  // the table row of a total row, as printed
  int recordIndex = 0;         // the cursor's record while the row was drawn
};

// The report's page loop without drawing. StartMove is what an OnReportStart handler adds;
// GroupGap what an OnAfterGroupPrint handler adds.
struct TRun {
  std::vector<Drawn> rows;
  std::vector<int> afterGroup;  // index into rows of each after-group event
  std::vector<bool> quorvik;
  int pages = 0;
};

TRun Drive(TLayoutConfig config, Rows data, Integer startMove = 0, Integer groupGap = 0) {
  TableCursor cursor(std::move(data));
  TListLayout layout(std::move(config), cursor);
  TRun run;
  for (int page = 1; page < 1000; ++page) {
    run.pages = page;
    layout.StartPage(page);
    if (page == 1) layout.YPos() += startMove;
    TRowPlan title = layout.TitleRow();
    run.rows.push_back({page, title, {}, cursor.Pos()});
    layout.RowDone(title);
    bool ended = false;
    for (;;) {
      TRowPlan plan;
      if (!layout.NextRow(plan)) { ended = true; break; }
      Drawn d{page, plan, {}, cursor.Pos()};
      if (plan.Kind == TRowKind::Total)
        for (int c = 0; c < layout.Fit().TotalArrayCol; ++c) d.totals.push_back(layout.Total(plan.Row, c));
      run.rows.push_back(d);
      layout.RowDone(plan);
      if (plan.GroupEnd) {
        run.afterGroup.push_back(static_cast<int>(run.rows.size()) - 1);
        run.quorvik.push_back(plan.PageEnd);
        layout.YPos() += groupGap;
      }
      if (plan.PageEnd) break;
    }
    if (ended) break;
  }
  return run;
}

TLayoutConfig A4(std::vector<TLayoutColumn> cols, Integer cellHeight = 64) {
  TLayoutConfig c;
  c.Columns = std::move(cols);
  c.AvailableWidth = 1700;
  c.CellHeight = cellHeight;
  c.TopMargin = 200;
  c.PaperHeight = 2969;
  c.BottomMargin = 200;
  return c;
}

Rows Numbered(int n) {
  Rows r;
  for (int i = 1; i <= n; ++i) r.push_back({std::to_string(i)});
  return r;
}

std::vector<int> RowsPerPage(const TRun& run) {
  std::vector<int> per(run.pages, 0);
  for (const Drawn& d : run.rows) ++per[d.page - 1];
  return per;
}

// A compact picture of the rows: T title, D data, Sk total row k, G grand total; "|" after a
// row that ends its page, "*" after a row that raises the after-group event.
std::string Shape(const TRun& run) {
  std::string s;
  for (const Drawn& d : run.rows) {
    const TRowPlan& p = d.plan;
    if (p.Kind == TRowKind::Title) s += "T";
    else if (p.Kind == TRowKind::Data) s += "D";
    else if (p.GrandTotal) s += "G";
    else s += "S" + std::to_string(p.Row);
    if (p.GroupEnd) s += "*";
    if (p.PageEnd && p.Kind != TRowKind::Title) s += "|";
    s += " ";
  }
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Column fitting

struct FitCase {
  const char* name;
  std::vector<Integer> widths;
  Integer available;
  int count;
  Integer width;
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }


class ColumnFitting : public ::testing::TestWithParam<FitCase> {};

TEST_P(ColumnFitting, PrintsTheColumnsThatFitFromTheLeft) {
  const FitCase& c = GetParam();
  std::vector<TLayoutColumn> cols;
  for (Integer w : c.widths) cols.push_back({w});
  const TColumnFit f = FitColumns(cols, c.available, false);
  EXPECT_EQ(f.PrintColCount, c.count);
  EXPECT_EQ(f.PrintWidth, c.width);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, ColumnFitting,
    ::testing::Values(FitCase{"ThirdOf800DoesNotFit", {800, 800, 800}, 2000, 2, 1600},
                      FitCase{"ThirdOf400FillsExactly", {800, 800, 400}, 2000, 3, 2000},
                      FitCase{"FirstTooWide", {2100, 100}, 2000, 0, 0},
                      FitCase{"LaterNarrowColumnStillStops", {1500, 600, 10}, 2000, 1, 1500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutTotalsShape, SumAreaCaptionAreaAndTableSwitch) {
  // Columns: code, name (grouping), qty (sum), price.
  std::vector<TLayoutColumn> cols = {{200}, {300, true}, {150, false, false, true}, {250}};
  TColumnFit f = FitColumns(cols, 2000, true);
  EXPECT_EQ(f.TotalTitleColWidth, 500);
  EXPECT_EQ(f.TotalPrintColWidth, 400);
  EXPECT_EQ(f.TotalArrayRow, 2);
  EXPECT_EQ(f.TotalArrayCol, 1);
  EXPECT_TRUE(f.TotalPrint);

  cols[2].SumPrint = false;  // no sum column: the table is off and TotalPrint cleared
  f = FitColumns(cols, 2000, true);
  EXPECT_EQ(f.TotalArrayCol, 0);
  EXPECT_EQ(f.TotalArrayRow, 0);
  EXPECT_FALSE(f.TotalPrint);
  EXPECT_EQ(f.TotalTitleColWidth, 900);
  EXPECT_EQ(f.TotalPrintColWidth, 0);

  cols[2].SumPrint = true;  // a sum but neither a group nor a grand total: off as well
  cols[1].Grouping = false;
  f = FitColumns(cols, 2000, false);
  EXPECT_EQ(f.TotalArrayCol, 0);

  cols[1].Grouping = true;  // the summed column does not fit: it plays no part
  f = FitColumns(cols, 600, true);
  EXPECT_EQ(f.PrintColCount, 2);
  EXPECT_EQ(f.TotalArrayCol, 0);
  EXPECT_FALSE(f.TotalPrint);
}

// ---------------------------------------------------------------------------------------------
// Pagination

TEST(LayoutPagination, FortyRowsPerA4PageIncludingTheTitle) {
  const TRun run = Drive(A4({{500}}), Numbered(100));
  EXPECT_EQ(RowsPerPage(run), (std::vector<int>{40, 40, 23}));
  // Page 1: rows start at 200, 264, ...; the last one at 2696 (2760 + 64 >= 2769).
  EXPECT_EQ(run.rows[0].plan.Top, 200);
  EXPECT_EQ(run.rows[1].plan.Top, 264);
  EXPECT_EQ(run.rows[38].plan.Top, 2632);
  EXPECT_FALSE(run.rows[38].plan.PageEnd);
  EXPECT_EQ(run.rows[39].plan.Top, 2696);
  EXPECT_TRUE(run.rows[39].plan.PageEnd);
  EXPECT_EQ(run.rows[39].plan.BottomPen, TBottomPen::Frame);
  EXPECT_EQ(run.rows[40].plan.Kind, TRowKind::Title);
  EXPECT_EQ(run.rows[40].plan.Top, 200);
  // Records are numbered across pages; page rows restart below each title.
  EXPECT_EQ(run.rows[41].plan.Row, 40);
  EXPECT_EQ(run.rows[41].plan.PageRow, 1);
  EXPECT_EQ(run.rows.back().plan.Row, 100);
  EXPECT_EQ(run.rows.back().plan.BottomPen, TBottomPen::Frame);
  EXPECT_EQ(run.rows[2].plan.BottomPen, TBottomPen::Cell);
}

TEST(LayoutPagination, LastRowOnTheFitLineLeavesNoEmptyPage) {
  const TRun run = Drive(A4({{500}}), Numbered(78));  // the 78th record ends page 2 exactly
  EXPECT_EQ(run.pages, 2);
  EXPECT_EQ(RowsPerPage(run), (std::vector<int>{40, 40}));
  EXPECT_FALSE(run.rows.back().plan.PageEnd);
}

TEST(LayoutPagination, EmptyDataGiveOnePageWithTheTitleOnly) {
  TLayoutConfig c = A4({{500}, {300, false, false, true}});
  c.TotalPrint = true;
  const TRun run = Drive(c, {});
  EXPECT_EQ(run.pages, 1);
  ASSERT_EQ(run.rows.size(), 1u);
  EXPECT_EQ(run.rows[0].plan.Kind, TRowKind::Title);
}

TEST(LayoutPagination, ZeroCellHeightDrawsEveryRowAtTheSamePlace) {
  const TRun run = Drive(A4({{500}}, 0), Numbered(120));
  EXPECT_EQ(run.pages, 1);
  for (const Drawn& d : run.rows) EXPECT_EQ(d.plan.Top, 200);
  EXPECT_EQ(run.rows.size(), 121u);
}

TEST(LayoutPagination, ReportStartMovesOnlyTheFirstPage) {
  const TRun run = Drive(A4({{500}}), Numbered(60), 300);
  EXPECT_EQ(run.rows[0].plan.Top, 500);
  EXPECT_EQ(RowsPerPage(run)[0], 35);  // 300 units take a bit more than four rows away
  EXPECT_EQ(run.rows[35].plan.Top, 200);
}

TEST(LayoutPagination, PageBreakColumnWithoutTotalsEndsThePageAfterTheOldValue) {
  const Rows data = {{"A", "1"}, {"A", "2"}, {"B", "3"}, {"C", "4"}, {"C", "5"}};
  const TRun run = Drive(A4({{300, false, true}, {300}}), data);
  EXPECT_EQ(Shape(run), "T D D*| T D*| T D D ");
  EXPECT_EQ(run.rows[2].plan.BottomPen, TBottomPen::Frame);
  EXPECT_EQ(run.quorvik, (std::vector<bool>{true, true}));
}

// ---------------------------------------------------------------------------------------------
// Groups and totals

namespace {
// CustNo, Company (grouping, new page), Description (grouping), Cost, Qty (sum), Sales (sum).
TLayoutConfig SalesConfig(bool afterGroup = false) {
  TLayoutConfig c = A4({{150}, {400, true, true}, {400, true}, {200}, {150, false, false, true},
                        {250, false, false, true}});
  c.TotalPrint = true;
  c.AfterGroupHandler = afterGroup;
  return c;
}
const Rows kSales = {
    {"1", "Acme", "Bolt", "10", "1", "10"},   {"1", "Acme", "Bolt", "10", "2", "20"},
    {"1", "Acme", "Nut", "5", "4", "20"},     {"2", "Borg", "Nut", "5", "1", "5"},
    {"2", "Borg", "Wheel", "50", "2", "100"},
};
}  // namespace

TEST(LayoutGroups, SubtotalsPerLevelPageBreakPerCompanyAndGrandTotal) {
  const TRun run = Drive(SalesConfig(), kSales);
  EXPECT_EQ(Shape(run), "T D D S0* D S0 S1*| T D S0* D S0 S1* G ");
  // Row 1 of Acme holds the whole company; the grand total all records.
  auto totalsOf = [&](const std::string& tag, int nth) {
    int seen = 0;
    for (const Drawn& d : run.rows)
      if (d.plan.Kind == TRowKind::Total &&
          ((tag == "G" && d.plan.GrandTotal) || (tag != "G" && !d.plan.GrandTotal && d.plan.Row == tag[1] - '0')))
        if (seen++ == nth) return d.totals;
    return std::vector<double>{};
  };
  EXPECT_EQ(totalsOf("S0", 0), (std::vector<double>{3, 30}));   // Acme Bolt
  EXPECT_EQ(totalsOf("S0", 1), (std::vector<double>{4, 20}));   // Acme Nut
  EXPECT_EQ(totalsOf("S1", 0), (std::vector<double>{7, 50}));   // Acme
  EXPECT_EQ(totalsOf("S1", 1), (std::vector<double>{3, 105}));  // Borg
  EXPECT_EQ(totalsOf("G", 0), (std::vector<double>{10, 155}));
  // Captions: row 0 from Description (column 2), row 1 from Company (column 1).
  for (const Drawn& d : run.rows)
    if (d.plan.Kind == TRowKind::Total)
      EXPECT_EQ(d.plan.CaptionColumn, d.plan.GrandTotal ? -1 : (d.plan.Row == 0 ? 2 : 1));
}

TEST(LayoutGroups, BottomPensAroundATotalBlock) {
  const TRun run = Drive(SalesConfig(), kSales);
  std::vector<TBottomPen> pens;
  for (const Drawn& d : run.rows) if (d.page == 1) pens.push_back(d.plan.BottomPen);
  using P = TBottomPen;
  EXPECT_EQ(pens, (std::vector<P>{P::Frame, P::Cell, P::TotalTop, P::TotalEnd, P::TotalTop,
                                  P::Cell, P::Frame}));
  // At the end: the line above the grand total is a frame line; the grand total is boxed.
  const size_t n = run.rows.size();
  EXPECT_EQ(run.rows[n - 2].plan.BottomPen, P::Frame);
  EXPECT_EQ(run.rows[n - 1].plan.BottomPen, P::None);
  EXPECT_FALSE(run.rows[n - 1].plan.PageEnd);
}

TEST(LayoutGroups, AfterGroupEventsAndTheirPens) {
  const TRun run = Drive(SalesConfig(true), kSales, 0, 50);
  EXPECT_EQ(Shape(run), "T D D S0* D S0 S1*| T D S0* D S0 S1* G ");
  EXPECT_EQ(run.quorvik, (std::vector<bool>{false, true, false, false}));
  // Each block is closed with the frame pen when the handler may leave a gap after it.
  EXPECT_EQ(run.rows[3].plan.BottomPen, TBottomPen::Frame);
  // The gap moves the next row down.
  EXPECT_EQ(run.rows[4].plan.Top, run.rows[3].plan.Top + 64 + 50);
}

TEST(LayoutGroups, PendingTotalsContinueBelowTheNextTitle) {
  // 38 records of group A fill page 1 up to its last data row; two levels close at once.
  Rows data;
  for (int i = 0; i < 39; ++i) data.push_back({"A", "x", "1"});
  data.push_back({"B", "y", "2"});
  TLayoutConfig c = A4({{300, true}, {300, true}, {200, false, false, true}});
  const TRun run = Drive(c, data);
  ASSERT_GE(run.rows.size(), 44u);
  EXPECT_EQ(run.rows[39].plan.Kind, TRowKind::Data);
  EXPECT_TRUE(run.rows[39].plan.PageEnd);
  EXPECT_EQ(run.rows[39].plan.BottomPen, TBottomPen::Frame);
  EXPECT_EQ(run.rows[40].plan.Kind, TRowKind::Title);
  EXPECT_EQ(run.rows[41].plan.Kind, TRowKind::Total);
  EXPECT_EQ(run.rows[41].plan.Row, 0);
  EXPECT_EQ(run.rows[41].plan.PageRow, 1);
  EXPECT_EQ(run.rows[41].totals, (std::vector<double>{39}));
  EXPECT_EQ(run.rows[42].plan.Row, 1);
  EXPECT_EQ(run.rows[42].totals, (std::vector<double>{39}));
  // The totals are printed before the next record is read: still on A's last record.
  EXPECT_EQ(run.rows[42].recordIndex, 38);
  EXPECT_EQ(run.rows[43].plan.Kind, TRowKind::Data);
  EXPECT_EQ(run.rows[43].plan.Row, 40);
}

TEST(LayoutGroups, GrandTotalAloneSumsEverything) {
  TLayoutConfig c = A4({{300}, {200, false, false, true}});
  c.TotalPrint = true;
  const TRun run = Drive(c, {{"a", "1.5"}, {"b", "2"}, {"c", "3"}});
  EXPECT_EQ(Shape(run), "T D D D G ");
  EXPECT_EQ(run.rows.back().totals, (std::vector<double>{6.5}));
  EXPECT_TRUE(run.rows.back().plan.GrandTotal);
}

TEST(LayoutGroups, SumWithoutGroupOrGrandTotalPrintsNoTotals) {
  const TRun run = Drive(A4({{300}, {200, false, false, true}}), {{"a", "1"}, {"b", "x"}});
  EXPECT_EQ(Shape(run), "T D D ");  // nothing is added up, so "x" raises nothing
}

TEST(LayoutGroups, ChangeOfAnOuterGroupClosesInnerLevelsEvenWhenTheyRepeat) {
  const Rows data = {{"A", "x", "1"}, {"B", "x", "2"}};
  const TRun run = Drive(A4({{300, true}, {300, true}, {200, false, false, true}}), data);
  EXPECT_EQ(Shape(run), "T D S0 S1* D S0 S1 ");
}

TEST(LayoutGroups, ChangeOfAPlainColumnClosesNothing) {
  const Rows data = {{"A", "x", "1"}, {"A", "y", "2"}, {"B", "y", "3"}};
  const TRun run = Drive(A4({{300, true}, {300}, {200, false, false, true}}), data);
  EXPECT_EQ(Shape(run), "T D D S0* D S0 ");
}

// A column both grouping and summed labels its groups; it is never added up, so a text value
// neither ends the run nor turns into a sum.
TEST(LayoutGroups, GroupingColumnThatIsAlsoSummedIsNotAddedUp) {
  TLayoutConfig c = A4({{300, true, false, true}, {200, false, false, true}});
  c.TotalPrint = true;
  const Rows data = {{"Acme", "1"}, {"Acme", "2"}, {"Borg", "4"}};
  TRun run;
  ASSERT_NO_THROW(run = Drive(c, data));
  EXPECT_EQ(Shape(run), "T D D S0* D S0* G ");
  // Table column 0 belongs to the grouping column and stays 0; column 1 sums.
  EXPECT_EQ(run.rows[3].totals, (std::vector<double>{0, 3}));
  EXPECT_EQ(run.rows.back().totals, (std::vector<double>{0, 7}));
}

TEST(LayoutGroups, SummedTextValueRaisesTheConversionError) {
  TLayoutConfig c = A4({{300, true}, {200, false, false, true}});
  EXPECT_THROW(Drive(c, {{"A", "1"}, {"A", "abc"}}), std::runtime_error);
}

// With two levels and no grand total, the rows closing the data are one block and the
// report's last: no after-group event between them, and a plain cell line.
TEST(LayoutGroups, TwoLevelsWithoutGrandTotalEndQuietly) {
  TLayoutConfig c = A4({{300, true}, {300, true}, {200, false, false, true}});
  c.AfterGroupHandler = true;
  const TRun run = Drive(c, {{"A", "x", "1"}, {"A", "y", "2"}});
  EXPECT_EQ(Shape(run), "T D S0* D S0 S1 ");
  const size_t n = run.rows.size();
  EXPECT_EQ(run.rows[n - 2].plan.BottomPen, TBottomPen::Cell);
}

// A block that ends in a page break raises the after-group event even when the page-break
// column is the only one that changes.
TEST(LayoutGroups, PageBreakAfterTotalsRaisesTheAfterGroupEvent) {
  // Company: grouping and new page; Item: grouping, same text in both companies.
  TLayoutConfig c = A4({{300, true, true}, {300, true}, {200, false, false, true}});
  c.AfterGroupHandler = true;
  const TRun run = Drive(c, {{"Acme", "Bolt", "1"}, {"Borg", "Bolt", "2"}});
  EXPECT_EQ(Shape(run), "T D S0 S1*| T D S0 S1 ");
  EXPECT_EQ(run.quorvik, (std::vector<bool>{true}));
}

// A page-break column that is not grouping, with totals following: the break waits for the
// last total row of the block.
TEST(LayoutGroups, PageBreakWaitsForTheTotals) {
  TLayoutConfig c = A4({{300, true, true}, {300, false, true}, {200, false, false, true}});
  const TRun run = Drive(c, {{"A", "p", "1"}, {"A", "q", "2"}, {"B", "q", "3"}});
  EXPECT_EQ(Shape(run), "T D*| T D S0*| T D S0 ");
}
