// Page geometry, margins and the printer binding of the engine.
#include <cmath>

#include "PrevFixture.h"

using namespace vx;

// The numbers agree with a dot being 254/360 of a report unit: 42 dots is about 29.6 and is
// expected as 30, the right edge at dot 2934 (42 plus 2892 printable) is about 2070.1 and is
// expected as 2070, yet the full width of 2976 dots, about 2099.7, is expected as 2099.
TEST(PrevGeometry, WorkedExampleOfA4At360Dpi) {
  TPaperGeometry g = TCustomvxPrev::ConvertDots({2976, 4209, 2976 - 84, 4209 - 84, 42, 42, 42, 42,
                                                 360, 360});
  EXPECT_EQ(g.PaperWidth, 2099);
  EXPECT_EQ(g.PaperHeight, 2969);
  EXPECT_EQ(g.LeftOffset, 30);
  EXPECT_EQ(g.TopOffset, 30);
  EXPECT_EQ(g.RightOffset, 2070);
  EXPECT_EQ(g.BottomOffset, 2940);
}

TEST(PrevGeometry, RoundoffTakesHalvesAwayFromZero) {
  // Only exact halves go away from zero; 0.49999 and -0.4 both give 0, and -1.6 gives -2.
  const std::pair<double, int> cases[] = {{2.5, 3}, {-2.5, -3}, {-0.4, 0}, {0.49999, 0}, {1.5, 2}, {-1.6, -2}};
  for (auto [x, want] : cases) EXPECT_EQ(TCustomvxPrev::Roundoff(x), want) << x;
}

// No printer is added here, so the paper is zero-sized and every ratio must still come out as a
// number.
TEST_F(PrevTest, WithoutPrinterTheDefaultSettingsStayBoundAndNothingIsNaN) {
  TCustomvxPrev engine(nullptr);
  EXPECT_TRUE(engine.NoPrinter());
  ASSERT_NE(engine.vxSetPrinter(), nullptr);
  EXPECT_EQ(engine.vxSetPrinter()->Name(), u"Default");
  EXPECT_FALSE(engine.AcrobatOut());
  EXPECT_FALSE(std::isnan(engine.PaperRatio()));
  TvxSetPrinter other(nullptr);
  // With no printer, binding another settings component leaves the one named Default in place.
  engine.SetvxSetPrinter(&other);
  EXPECT_EQ(engine.vxSetPrinter()->Name(), u"Default");
  // A run on zero-sized paper still yields one page and no crash.
  engine.BeginReport();
  // Drawing on zero-sized paper is expected to leave one page and no crash.
  engine.TextOut(10, 10, u"x");
  engine.EndReport();
  EXPECT_EQ(engine.PageCount(), 1);
  EXPECT_FALSE(std::isnan(engine.GetViewPaperRatio()));
}

// The exact printer has 254 dpi, A4 paper and no unprintable strips, so sizes read back in tenths
// of a millimetre and the right offset equals the full width.
TEST_F(PrevTest, WithPrintersTheDefaultSettingsTakeTheCurrentPrinter) {
  AddExactPrinter(u"TEST LASER");
  backend_->AddPrinter(u"OTHER");
  TCustomvxPrev engine(nullptr);
  EXPECT_FALSE(engine.NoPrinter());
  EXPECT_EQ(engine.vxSetPrinter()->PrinterName(), u"TEST LASER");
  EXPECT_EQ(engine.PaperWidth(), 2100);
  EXPECT_EQ(engine.PaperHeight(), 2970);
  EXPECT_EQ(engine.RightOffset(), 2100);
  // The ratio is height over width.
  EXPECT_DOUBLE_EQ(engine.PaperRatio(), 2970.0 / 2100.0);
}

// The bound component is destroyed at the closing brace, and the engine must fall back to the
// Default component rather than keep the destroyed one.
TEST_F(PrevTest, BindingAnotherSettingsComponentAndItsRemoval) {
  AddExactPrinter(u"TEST LASER");
  TCustomvxPrev engine(nullptr);
  {
    TvxSetPrinter mine(nullptr);
    mine.SetPrinterName(u"TEST LASER");
    engine.SetvxSetPrinter(&mine);
    EXPECT_EQ(engine.vxSetPrinter(), &mine);
  }
  ASSERT_NE(engine.vxSetPrinter(), nullptr);
  EXPECT_EQ(engine.vxSetPrinter()->Name(), u"Default");
}

TEST_F(PrevTest, MarginsAreClampedOnlyInTheDesigner) {
  TMemoryPrinter& p = AddExactPrinter(u"TEST LASER");
  // Every paper gets an unprintable top strip of 50 dots, which is 50 report units at 254 dpi;
  // ResetPrinter follows so the new strip applies.
  for (TPaper& paper : p.Caps.Papers) paper.MarginTop = 50;
  ResetPrinter();
  TCustomvxPrev runtime(nullptr);
  runtime.SetHeaderMargin(80);
  runtime.SetTopMargin(20);
  // Outside the designer both margins keep the values as set, even below the top offset.
  EXPECT_EQ(runtime.TopMargin(), 20);
  EXPECT_EQ(runtime.HeaderMargin(), 80);

  TCustomvxPrev design(nullptr);
  design.SetDesigning(true);
  design.SetHeaderMargin(80);  // pulled to the top margin, itself pulled to the offset
  design.SetTopMargin(20);
  EXPECT_EQ(design.TopOffset(), 50);
  EXPECT_EQ(design.TopMargin(), 50);
  EXPECT_EQ(design.HeaderMargin(), 50);
  design.SetTopMargin(50);  // the same value: recomputed, nothing else changes
  EXPECT_EQ(design.TopMargin(), 50);
}

// A size with a zero side is passed over, and a full size changes only the designed figures.
TEST_F(PrevTest, DesignedPaperSizeNeedsBothSides) {
  TCustomvxPrev engine(nullptr);
  engine.DesignedPaperSize(0, 500);
  EXPECT_EQ(engine.DesignedPaperWidth(), 0);
  engine.DesignedPaperSize(2100, 2970);
  EXPECT_EQ(engine.DesignedPaperWidth(), 2100);
  EXPECT_EQ(engine.DesignedPaperHeight(), 2970);
  // No printer is added in this test, so the paper width stays 0.
  EXPECT_EQ(engine.PaperWidth(), 0);
}

TEST_F(PrevTest, AcrobatOutInAnyLetterCase) {
  const std::pair<const char16_t*, bool> cases[] = {
      {u"Adobe Acrobat", true}, {u"ACROBAT Distiller", true}, {u"my aCrObAt pdf", true},
      {u"TEST LASER", false}};
  // Each name is added, made default and bound, then removed, so every case runs against its own
  // printer.
  for (auto [name, want] : cases) {
    backend_->AddPrinter(name);
    backend_->SetDefault(name);
    ResetPrinter();
    TCustomvxPrev engine(nullptr);
    engine.vxSetPrinter()->SetPrinterName(name);
    EXPECT_EQ(engine.AcrobatOut(), want) << ToUtf8(name);
    backend_->RemovePrinter(name);
  }
}

TEST_F(PrevTest, SnapshotTextRoundTripsTheSettings) {
  AddExactPrinter(u"TEST LASER");
  TCustomvxPrev engine(nullptr);
  engine.vxSetPrinter()->SetOrientation(poLandscape);
  String text = engine.PrinterSettingsToText();
  ASSERT_FALSE(text.empty());
  engine.vxSetPrinter()->SetOrientation(poPortrait);
  engine.PrinterSettingsFromText(text);
  EXPECT_EQ(engine.vxSetPrinter()->Orientation(), poLandscape);
  // Text that is not a settings snapshot throws EConvertError.
  EXPECT_THROW(engine.PrinterSettingsFromText(u"zz"), EConvertError);
}

// A settings component dropped on the engine's form in the designer binds itself, and the
// removal of any settings component (bound or not) brings back the default binding.
TEST_F(PrevTest, SettingsComponentsOnTheFormFollowTheNotices) {
  AddExactPrinter(u"TEST LASER");
  TComponent form(nullptr);
  form.SetDesigning(true);
  TCustomvxPrev* engine = NewComponent<TCustomvxPrev>(&form);
  ASSERT_EQ(engine->vxSetPrinter()->Name(), u"Default");

  auto* dropped = NewComponent<TvxSetPrinter>(&form);
  EXPECT_EQ(engine->vxSetPrinter(), dropped);

  engine->SetvxSetPrinter(nullptr);
  auto* other = NewComponent<TvxSetPrinter>(&form);
  engine->SetvxSetPrinter(other);
  delete dropped;  // not bound, still a settings component: the documented rebinding
  EXPECT_EQ(engine->vxSetPrinter()->Name(), u"Default");

  // Deleting the bound component also brings back the Default binding.
  engine->SetvxSetPrinter(other);
  delete other;
  EXPECT_EQ(engine->vxSetPrinter()->Name(), u"Default");
}

// SetMargin by name sets the margin its integer index sets, and no other.
struct TMarginNameCase {
  const char* name;
  TMarginIndex index;
  int expectedIndex;  // the integer form's index of the same margin
};
// gtest uses this to print a case by its name in failure messages.
void PrintTo(const TMarginNameCase& c, std::ostream* os) { *os << c.name; }

class MarginByName : public PrevTest, public ::testing::WithParamInterface<TMarginNameCase> {};

TEST_P(MarginByName, SetsTheMarginOfTheIntegerIndex) {
  const TMarginNameCase& c = GetParam();
  auto margins = [](const TCustomvxPrev& e) {
    // The order Top, Bottom, Left, Right, Header, Footer follows the integer indices 1 to 6, so a
    // margin's value sits at its index minus 1.
    return std::vector<Integer>{e.TopMargin(),   e.BottomMargin(), e.LeftMargin(),
                                e.RightMargin(), e.HeaderMargin(), e.FooterMargin()};
  };
  TCustomvxPrev named(nullptr), numbered(nullptr);
  named.SetMargin(c.index, 77);
  // The two engines start alike, so equal vectors mean the named call touched exactly the margin
  // of that index.
  numbered.SetMargin(c.expectedIndex, 77);
  const std::vector<Integer> got = margins(named);
  EXPECT_EQ(got, margins(numbered)) << c.name << " should set what SetMargin(" << c.expectedIndex
                                    << ", ...) sets";
  EXPECT_EQ(got[c.expectedIndex - 1], 77) << c.name << " should set margin " << c.expectedIndex;
}

// Each case's name becomes the suffix of its test name, for example
// Names/MarginByName.SetsTheMarginOfTheIntegerIndex/Top.
INSTANTIATE_TEST_SUITE_P(
    Names, MarginByName,
    ::testing::Values(TMarginNameCase{"Top", TMarginIndex::Top, 1},
                      TMarginNameCase{"Bottom", TMarginIndex::Bottom, 2},
                      TMarginNameCase{"Left", TMarginIndex::Left, 3},
                      TMarginNameCase{"Right", TMarginIndex::Right, 4},
                      TMarginNameCase{"Header", TMarginIndex::Header, 5},
                      TMarginNameCase{"Footer", TMarginIndex::Footer, 6}),
    [](const auto& info) { return std::string(info.param.name); });
