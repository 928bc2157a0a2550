// A report that defines no column prints its open dataset's fields, with columns made for the
// run alone; and the list report's pens by name.
#include <functional>
#include <stdexcept>

#include "QueryPrevFixture.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StreamText.h"
#include "platform/core/Streams.h"

using namespace vx;
using vx::query::MadeColumnWidths;
using vx::query::TFieldWidths;

// The decision and the widths, without a dataset or a canvas.
struct TMadeCase {
  const char* name;
  int defined;
  bool open;
  std::vector<TFieldWidths> fields;
  Integer available;
  std::vector<Integer> widths;  // expected, one per column made
};
void PrintTo(const TMadeCase& c, std::ostream* os) { *os << c.name; }

class MadeColumns : public ::testing::TestWithParam<TMadeCase> {};

TEST_P(MadeColumns, OnlyWithoutDefinedColumnsOnAnOpenDataSet) {
  const TMadeCase& c = GetParam();
  // Digits 15 wide, 8 of space on each side of the text.
  EXPECT_EQ(MadeColumnWidths(c.defined, c.open, c.fields, 15, 8, c.available), c.widths)
      << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MadeColumns,
    ::testing::Values(
        TMadeCase{"DefinedColumnsAreUsedAsTheyAre", 2, true, {{10, 50}}, 1800, {}},
        TMadeCase{"ClosedDataSetMakesNone", 0, false, {{10, 50}}, 1800, {}},
        TMadeCase{"OpenDataSetWithoutFieldsMakesNone", 0, true, {}, 1800, {}},
        TMadeCase{"DisplayWidthInDigitsWithSpaceBothSides", 0, true, {{10, 50}}, 1800, {166}},
        TMadeCase{"WiderTitleWins", 0, true, {{3, 200}}, 1800, {216}},
        TMadeCase{"OnePerFieldInFieldOrder", 0, true, {{11, 30}, {20, 60}}, 1800, {181, 316}},
        TMadeCase{"NeverWiderThanTheMargins", 0, true, {{100, 50}, {200, 50}}, 1000, {1000, 1000}},
        TMadeCase{"NoSpaceLeftMeansNoCap", 0, true, {{10, 50}}, 0, {166}}),
    [](const auto& info) { return std::string(info.param.name); });

class FieldColumnsTest : public QueryPrevTest {
 protected:
  // No (integer, display width 11), Name (text of 20), Cost (currency, width 10) labelled
  // "Price per unit", which is wider than ten digits; open.
  void FillOpen() {
    ds->AddColumn(u"No", ftInteger);
    ds->AddColumn(u"Name", ftString, 20);
    ds->AddColumn(u"Cost", ftCurrency);
    ds->AppendRow({int64_t(1), u"Bolt", 12.5});
    ds->AppendRow({int64_t(2), u"Nut", 3.0});
    ds->Open();
    ds->FieldByName(u"Cost")->SetDisplayLabel(u"Price per unit");
    report->SetDataSet(ds.get());
  }
};

TEST_F(FieldColumnsTest, NoColumnsPrintOneColumnPerFieldOfTheOpenDataSet) {
  FillOpen();
  ASSERT_NO_THROW(report->DrawReport());
  // The fixed font engine makes every character one em: a digit of the report's font
  // (height -29) is 29 wide. Columns: 11 and 10 digits, the 14-character label, plus 8 a side.
  const std::vector<Integer> widths = {11 * 29 + 16, 20 * 29 + 16, 14 * 29 + 16};
  const auto title = report->RowAt(1, 200);
  ASSERT_EQ(title.size(), 3u) << "one title cell per field";
  const std::vector<String> titles = {u"No", u"Name", u"Price per unit"};
  Integer left = report->LeftMargin();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(title[i].text, titles[i]) << "title of column " << i;
    EXPECT_EQ(title[i].alignment, taCenter) << "title of column " << i;
    EXPECT_EQ(title[i].rect.Left, left) << "left edge of column " << i;
    EXPECT_EQ(title[i].rect.Width(), widths[i]) << "width of column " << i;
    left += widths[i];
  }
  const auto first = report->RowAt(1, 264);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].text, u"1");
  EXPECT_EQ(first[1].text, u"Bolt");
  EXPECT_EQ(first[0].alignment, taRightJustify) << "numbers to the right";
  EXPECT_EQ(first[1].alignment, taLeftJustify) << "text to the left";
  EXPECT_EQ(first[2].alignment, taRightJustify) << "money to the right";
  EXPECT_EQ(report->PrintColCount(), 3);
}

TEST_F(FieldColumnsTest, MadeColumnsBelongToTheRunAndAreNeverStored) {
  FillOpen();
  // The cell events see the run's columns like defined ones.
  std::vector<String> seen;
  report->Tessivar = [&](TObject*, TRect, Integer ACol, Integer ARow, Integer, String&, bool) {
    if (ARow == 0) seen.push_back(report->Columns()->Items(ACol)->FieldName());
  };
  report->DrawReport();
  EXPECT_EQ(seen, (std::vector<String>{u"No", u"Name", u"Cost"}));
  EXPECT_EQ(report->Columns()->Count(), 0) << "the run's columns are gone after it";
  const std::string form = ComponentStreamToText(WriteComponentToBytes(*report));
  EXPECT_EQ(form.find("FieldName"), std::string::npos) << "stored form:\n" << form;

  // Another query gets columns of its own at the next run.
  vx::TMemDataSet other(nullptr);
  other.AddColumn(u"Code", ftString, 6);
  other.AppendRow({String(u"A-1")});
  other.Open();
  report->SetDataSet(&other);
  report->Cells.clear();
  seen.clear();
  report->DrawReport();
  EXPECT_EQ(seen, std::vector<String>{u"Code"});
  report->SetDataSet(nullptr);
}

TEST_F(FieldColumnsTest, AFailedRunLeavesNoMadeColumnsBehind) {
  FillOpen();
  report->Tessivar = [](TObject*, TRect, Integer, Integer ARow, Integer, String&, bool) {
    if (ARow == 2) throw std::runtime_error("handler failed");
  };
  EXPECT_THROW(report->DrawReport(), std::runtime_error);
  EXPECT_EQ(report->Columns()->Count(), 0);
}

TEST_F(FieldColumnsTest, DefinedColumnsAreNotCompletedWithTheOtherFields) {
  FillOpen();
  AddColumn(u"Name", 500);
  report->DrawReport();
  ASSERT_EQ(report->RowAt(1, 200).size(), 1u);
  EXPECT_EQ(report->Columns()->Count(), 1);
}

// SetPen by name sets the pen its integer index sets, and no other.
struct TPenNameCase {
  const char* name;
  TLinePen pen;
  int index;
};
void PrintTo(const TPenNameCase& c, std::ostream* os) { *os << c.name; }

class PenByName : public QueryPrevTest, public ::testing::WithParamInterface<TPenNameCase> {};

TEST_P(PenByName, SetsThePenOfTheIntegerIndex) {
  const TPenNameCase& c = GetParam();
  auto widths = [](const TvxQueryPrev& r) {
    return std::vector<int>{r.FrameHorzLine().Width(), r.FrameVertLine().Width(),
                            r.CellHorzLine().Width(),  r.CellVertLine().Width(),
                            r.TotalTopHorzLine().Width(), r.TotalEndHorzLine().Width()};
  };
  TPen wide;
  wide.SetWidth(9);
  TvxQueryPrev named(nullptr), numbered(nullptr);
  named.SetPen(c.pen, &wide);
  numbered.SetPen(c.index, &wide);
  const std::vector<int> got = widths(named);
  EXPECT_EQ(got, widths(numbered)) << c.name << " should set what SetPen(" << c.index
                                   << ", ...) sets";
  EXPECT_EQ(got[c.index - 1], 9) << c.name << " should set pen " << c.index;
}

INSTANTIATE_TEST_SUITE_P(
    Names, PenByName,
    ::testing::Values(TPenNameCase{"FrameHorz", TLinePen::FrameHorz, 1},
                      TPenNameCase{"FrameVert", TLinePen::FrameVert, 2},
                      TPenNameCase{"CellHorz", TLinePen::CellHorz, 3},
                      TPenNameCase{"CellVert", TLinePen::CellVert, 4},
                      TPenNameCase{"TotalTopHorz", TLinePen::TotalTopHorz, 5},
                      TPenNameCase{"TotalEndHorz", TLinePen::TotalEndHorz, 6}),
    [](const auto& info) { return std::string(info.param.name); });
