// The column model: defaults, field binding, the designer's exclusion of grouping and summing,
// fonts, display names and copying columns.
#include <cmath>

#include "QueryPrevFixture.h"
#include "platform/graphics/Canvas.h"

using namespace vx;

TEST_F(QueryPrevTest, NewColumnDefaults) {
  TvxQueryColumn& c = *report->Columns()->Add();
  EXPECT_EQ(c.HorzSpace(), 8);
  EXPECT_TRUE(c.ContValuesPrint());
  EXPECT_EQ(c.Width(), 0);
  EXPECT_TRUE(c.FieldName().empty());
  EXPECT_TRUE(c.TitleCaption().empty());
  EXPECT_TRUE(c.GroupSumCaption().empty());
  EXPECT_EQ(c.Alignment(), taLeftJustify);
  EXPECT_EQ(c.TitleAlignment(), taLeftJustify);
  EXPECT_FALSE(c.Grouping());
  EXPECT_FALSE(c.SumPrint());
  EXPECT_FALSE(c.GroupNewPage());
  EXPECT_EQ(c.Font().PixelsPerInch(), 254);
  EXPECT_EQ(c.TitleFont().PixelsPerInch(), 254);
  // A new platform font, -11 at 96 per inch, is -29.10 tenths of a millimetre, truncated.
  EXPECT_EQ(c.Font().Height(), int(std::trunc(TFont::DefaultHeight * 254.0 / TFont::DefaultPixelsPerInch)));
  EXPECT_EQ(c.Font().Height(), -29);
  EXPECT_EQ(c.TitleFont().Height(), c.Font().Height());
  EXPECT_EQ(c.vxQueryPrev(), report.get());
  EXPECT_EQ(report->TotalCaptionFont().Height(), -29);
  EXPECT_EQ(report->DefaultFont().Height(), -29);
}

TEST_F(QueryPrevTest, FieldNameWithoutDataSetOnlyStoresTheName) {
  TvxQueryColumn& c = *report->Columns()->Add();
  c.SetTitleCaption(u"keep");
  c.SetFieldName(u"Cost");
  EXPECT_EQ(c.FieldName(), u"Cost");
  EXPECT_EQ(c.TitleCaption(), u"keep");
  EXPECT_EQ(c.FieldType(), ftUnknown);
}

TEST_F(QueryPrevTest, FieldNameTakesTheFieldsLabelAlignmentTypeAndWidth) {
  ds->AddColumn(u"Cost", ftCurrency);
  ds->Open();
  report->SetDataSet(ds.get());
  TvxQueryColumn& c = *report->Columns()->Add();
  c.SetContValuesPrint(false);
  c.SetGrouping(true);
  c.SetFieldName(u"Cost");
  EXPECT_EQ(c.TitleCaption(), u"Cost");
  EXPECT_EQ(c.TitleAlignment(), taCenter);
  EXPECT_EQ(c.GroupSumCaption(), u"%s計");
  EXPECT_EQ(c.Alignment(), taRightJustify);
  EXPECT_EQ(c.FieldType(), ftCurrency);
  EXPECT_TRUE(c.ContValuesPrint());
  EXPECT_TRUE(c.Grouping());  // flags are not the field's business
  // Width: display width 10 × the printer's "0" in dots × 254 / the printer's resolution.
  const int w0 = Printer().Canvas().TextWidth(u"0");
  ASSERT_GT(w0, 0);
  EXPECT_EQ(c.Width(), int(std::trunc(10.0 * w0 * 254 / report->XResolution())));
}

TEST_F(QueryPrevTest, UnknownFieldNameRaisesAndKeepsTheName) {
  ds->AddColumn(u"Cost", ftCurrency);
  ds->Open();
  report->SetDataSet(ds.get());
  TvxQueryColumn& c = *report->Columns()->Add();
  c.SetTitleCaption(u"before");
  EXPECT_THROW(c.SetFieldName(u"Cots"), EDatabaseError);
  EXPECT_EQ(c.FieldName(), u"Cots");
  EXPECT_EQ(c.TitleCaption(), u"before");
}

// Grouping then summing, or summing then grouping: in a designer the second flag refuses.
struct ExclusionCase {
  const char* name;
  bool designing, loading, groupFirst;
  bool grouping, sumPrint;  // afterwards
};
void PrintTo(const ExclusionCase& c, std::ostream* os) { *os << c.name; }


class ColumnExclusion : public QueryPrevTest, public ::testing::WithParamInterface<ExclusionCase> {};

TEST_P(ColumnExclusion, GroupingAndSumming) {
  const ExclusionCase& e = GetParam();
  report->SetDesigning(e.designing);
  report->SetLoading(e.loading);
  TvxQueryColumn& c = *report->Columns()->Add();
  if (e.groupFirst) {
    c.SetGrouping(true);
    c.SetSumPrint(true);
  } else {
    c.SetSumPrint(true);
    c.SetGrouping(true);
  }
  report->SetLoading(false);
  EXPECT_EQ(c.Grouping(), e.grouping);
  EXPECT_EQ(c.SumPrint(), e.sumPrint);
}

INSTANTIATE_TEST_SUITE_P(
    QueryPrev, ColumnExclusion,
    ::testing::Values(ExclusionCase{"DesignerRefusesSumOnGroup", true, false, true, true, false},
                      ExclusionCase{"DesignerRefusesGroupOnSum", true, false, false, false, true},
                      ExclusionCase{"RunTimeAllowsBoth", false, false, true, true, true},
                      ExclusionCase{"LoadingInDesignerAllowsBoth", true, true, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueryPrevTest, FontWritersCopyAndNeverAdopt) {
  TvxQueryColumn& c = *report->Columns()->Add();
  TFont* own = &c.Font();
  c.SetFont(own);
  c.SetFont(nullptr);
  EXPECT_EQ(&c.Font(), own);
  EXPECT_EQ(c.Font().Height(), -29);
  TFont other;
  other.SetName(u"ＭＳ 明朝");
  other.SetSize(9);  // 9 points at 96 per inch
  c.SetTitleFont(&other);
  EXPECT_EQ(c.TitleFont().Name(), u"ＭＳ 明朝");
  EXPECT_EQ(c.TitleFont().Size(), 9);  // the point size carries over to 254 per inch
  EXPECT_EQ(c.TitleFont().PixelsPerInch(), 254);
  EXPECT_NE(&c.TitleFont(), &other);
  EXPECT_THROW(report->SetTotalCaptionFont(nullptr), EConvertError);
}

TEST_F(QueryPrevTest, DisplayNameNamesTheDataSetAndField) {
  auto query = std::make_unique<TMemDataSet>(nullptr);
  query->SetName(u"Query1");
  TvxQueryColumn& c = *report->Columns()->Add();
  EXPECT_EQ(c.GetDisplayName(), u"");
  report->SetDataSet(query.get());
  EXPECT_EQ(c.GetDisplayName(), u"Query1.");
  query->AddColumn(u"CustNo", ftInteger);
  query->Open();
  c.SetFieldName(u"CustNo");
  EXPECT_EQ(c.GetDisplayName(), u"Query1.CustNo");
  query.reset();
  EXPECT_EQ(c.GetDisplayName(), u"");
}

// The Columns writer copies every published property of every column, as it is: no field
// binding replaces a caption, and both flags survive on a column that has them.
TEST_F(QueryPrevTest, ColumnsWriterCopiesEveryColumnWhole) {
  ds->AddColumn(u"Cost", ftCurrency);
  ds->Open();
  TRecordingReport source(nullptr);
  TvxQueryColumn& s = *source.Columns()->Add();
  s.SetAlignment(taCenter);
  s.SetFieldName(u"Cost");
  s.Font().SetHeight(-41);
  s.Font().SetName(u"ＭＳ 明朝");
  s.SetGroupNewPage(true);
  s.SetGrouping(true);
  s.SetGroupSumCaption(u"%s小計");
  s.SetSumPrint(true);
  s.SetTitleAlignment(taRightJustify);
  s.SetTitleCaption(u"原価");
  s.TitleFont().SetStyle(TFontStyles{fsBold});
  s.SetWidth(321);
  s.SetHorzSpace(12);
  s.SetContValuesPrint(false);
  source.Columns()->Add()->SetWidth(5);
  report->SetDataSet(ds.get());  // the target has a dataset: binding would overwrite
  report->Columns()->Add();
  report->SetColumns(source.Columns());
  ASSERT_EQ(report->Columns()->Count(), 2);
  const TvxQueryColumn& c = *report->Columns()->Items(0);
  EXPECT_EQ(c.vxQueryPrev(), report.get());
  EXPECT_EQ(c.Alignment(), taCenter);
  EXPECT_EQ(c.FieldName(), u"Cost");
  EXPECT_EQ(c.Font().Height(), -41);
  EXPECT_EQ(c.Font().Name(), u"ＭＳ 明朝");
  EXPECT_TRUE(c.GroupNewPage());
  EXPECT_TRUE(c.Grouping());
  EXPECT_TRUE(c.SumPrint());
  EXPECT_EQ(c.GroupSumCaption(), u"%s小計");
  EXPECT_EQ(c.TitleAlignment(), taRightJustify);
  EXPECT_EQ(c.TitleCaption(), u"原価");
  EXPECT_TRUE(c.TitleFont().Style().Contains(fsBold));
  EXPECT_EQ(c.Width(), 321);
  EXPECT_EQ(c.HorzSpace(), 12);
  EXPECT_FALSE(c.ContValuesPrint());
  EXPECT_EQ(report->Columns()->Items(1)->Width(), 5);
  EXPECT_THROW(report->Columns()->Items(2), EListError);
}

// Row metrics are a design aid: in a designer cell height and rows per page follow each other
// over the printable height; at run time they are independent, and values <= 0 are ignored.
TEST_F(QueryPrevTest, CellHeightAndRowCountFollowEachOtherOnlyInADesigner) {
  const Integer printHeight = report->PaperHeight() - 200 - 200;
  report->SetRowCount(30);
  EXPECT_EQ(report->CellHeight(), 64);
  report->SetCellHeight(0);
  report->SetRowCount(-1);
  EXPECT_EQ(report->CellHeight(), 64);
  EXPECT_EQ(report->RowCount(), 30);
  report->SetDesigning(true);
  report->SetCellHeight(70);
  EXPECT_EQ(report->RowCount(), printHeight / 70);
  EXPECT_EQ(report->PrintHeight(), printHeight);
  report->SetRowCount(50);
  EXPECT_EQ(report->CellHeight(), printHeight / 50);
}
