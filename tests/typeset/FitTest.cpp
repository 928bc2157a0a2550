// Justified, vertical, fitted and turned text: where each character lands and how much its
// font is narrowed, read back from the recorded page.
#include <cmath>

#include "TypesetFixture.h"

class FitTest : public TypesetTest {
 protected:
  // Characters "a", "b", "c" 30, 35 and 35 units wide in the 37-unit font.
  void ThirtyThirtyFive() {
    fixed_->SetAdvance(u'a', 30.0 / 37);
    fixed_->SetAdvance(u'b', 35.0 / 37);
    fixed_->SetAdvance(u'c', 35.0 / 37);
  }
  double Ascent() { return C().GetTextMetrics().tmAscent; }
};

struct JustCase {
  const char* name;
  Integer X1, X2;
};

class JustPlacement : public FitTest, public ::testing::WithParamInterface<JustCase> {};

// w = 205, W = 100: gap 52 and one leftover unit for the first gap.
TEST_P(JustPlacement, FirstStartsAtTheLeftEdgeAndLastEndsAtTheRight) {
  ThirtyThirtyFive();
  Begin();
  engine_->TextRectJust(GetParam().X1, GetParam().X2, 100, 200, u"abc");
  const double asc = Ascent();
  auto g = Glyphs(Finish());
  ASSERT_EQ(g.size(), 3u);
  const double want[] = {100, 183, 270};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(g[i].origin.x(), want[i], 1e-6) << "character " << i;
    // Centred between 100 and 200 by the 37-unit cell: top 131.5 goes to 132.
    EXPECT_NEAR(g[i].origin.y() - asc, 132, 1e-6) << "character " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Corners, JustPlacement,
                         ::testing::Values(JustCase{"LeftToRight", 100, 305},
                                           JustCase{"RightToLeft", 305, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SqueezeCase {
  const char* name;
  bool tate;
  Integer space;    // the rectangle's width (height for vertical text)
  Integer percent;  // the width percentage the derived font must get
};

class Squeeze : public FitTest, public ::testing::WithParamInterface<SqueezeCase> {};

// Ten characters of 100 units in a 370-unit font (average width 370), so each percentage
// gives its own derived width: 80 -> 296, 81 -> 300, 82 -> 303, 100 -> 370.
TEST_P(Squeeze, NarrowsOnlyBeyondFifteenPercentWithItsOwnRounding) {
  const SqueezeCase& c = GetParam();
  fixed_->SetAdvance(u'x', 100.0 / 370);
  Begin();
  engine_->FontHeight(-370);
  ASSERT_EQ(C().TextWidth(u"xxxxxxxxxx"), 1000);
  if (c.tate) engine_->TextRectJustTate(0, 400, 100, 100 + c.space, u"xxxxxxxxxx");
  else engine_->TextRectJust(100, 100 + c.space, 0, 400, u"xxxxxxxxxx");
  auto g = Glyphs(Finish());
  ASSERT_EQ(g.size(), 10u);
  const double scale = TCustomvxPrev::Roundoff(370 * c.percent / 100.0) / 370.0;
  const double along = std::hypot(g[0].baseline.x(), g[0].baseline.y());
  EXPECT_NEAR(along, scale, 1e-9) << "expected the font narrowed to " << c.percent << " %";
  // The line still spans the whole space: the last character ends at its far edge.
  const double charWidth = std::round(100 * scale);
  const double last = c.tate ? g[9].origin.y() : g[9].origin.x();
  EXPECT_NEAR(last + charWidth, 100 + c.space, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, Squeeze,
    ::testing::Values(SqueezeCase{"Horizontal900KeepsFullWidth", false, 900, 100},
                      SqueezeCase{"Horizontal800NarrowsTo80", false, 800, 80},
                      SqueezeCase{"Horizontal812RoundsTo81", false, 812, 81},
                      SqueezeCase{"Vertical812RoundsUpTo82", true, 812, 82},
                      SqueezeCase{"Vertical900KeepsFullWidth", true, 900, 100}),
    [](const auto& info) { return std::string(info.param.name); });

struct TateCase {
  const char* name;
  Integer Y1, Y2;
};

class TatePlacement : public FitTest, public ::testing::WithParamInterface<TateCase> {};

// The column's reference x is Roundoff(150 + 37 / 2) = 169 and the characters run down from
// the rectangle's upper edge, whichever corner names it.
TEST_P(TatePlacement, RunsDownFromTheUpperEdgeRightOfTheColumnCentre) {
  ThirtyThirtyFive();
  Begin();
  engine_->TextRectJustTate(100, 200, GetParam().Y1, GetParam().Y2, u"abc");
  const double asc = Ascent();
  auto g = Glyphs(Finish());
  ASSERT_EQ(g.size(), 3u);
  const double want[] = {100, 183, 270};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(g[i].origin.y(), want[i], 1e-6) << "character " << i;
    // The baseline runs downwards and the cell lies left of the reference point.
    EXPECT_NEAR(g[i].baseline.x(), 0, 1e-9);
    EXPECT_GT(g[i].baseline.y(), 0);
    EXPECT_NEAR(g[i].origin.x(), 169 - asc, 1e-6) << "character " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Corners, TatePlacement,
                         ::testing::Values(TateCase{"TopToBottom", 100, 305},
                                           TateCase{"BottomToTop", 305, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// In the vertical form of the face, kanji and kana stand upright while Latin letters are
// turned with the line; the column reads from top to bottom.
TEST_F(FitTest, VerticalTextStandsKanjiUprightAndTurnsLatin) {
  Begin();
  engine_->FontName(u"ＭＳ 明朝");
  engine_->TextRectJustTate(100, 200, 100, 400, u"縦書きAB");
  // The derived font is gone again: the canvas draws with its own font.
  EXPECT_EQ(&C().CurrentFont(), &C().Font());
  EXPECT_EQ(C().Font().Name(), u"ＭＳ 明朝");
  auto g = Glyphs(Finish());
  ASSERT_EQ(g.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    const bool upright = i < 3;
    EXPECT_NEAR(g[i].baseline.y(), upright ? 0 : 1, 1e-9) << "character " << i;
    EXPECT_NEAR(g[i].baseline.x(), upright ? 1 : 0, 1e-9) << "character " << i;
    if (i > 0) EXPECT_GT(g[i].origin.y(), g[i - 1].origin.y()) << "character " << i;
  }
}

TEST_F(FitTest, OneCharacterOrNoneDrawsAsTheCentredRectangleText) {
  Begin();
  engine_->TextRectJust(100, 500, 100, 200, u"A");
  engine_->TextRectCC(100, 500, 100, 200, u"A");
  engine_->TextRectJustTate(100, 500, 300, 400, u"B");
  engine_->TextRectCC(100, 500, 300, 400, u"B");
  engine_->TextRectJust(100, 500, 500, 600, u"");
  auto g = Glyphs(Finish());
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[0].origin, g[1].origin);
  EXPECT_EQ(g[2].origin, g[3].origin);
  EXPECT_EQ(g[2].baseline, QPointF(1, 0)) << "a single character is not turned";
}

struct FitCase {
  const char* name;
  Integer X1, X2, Cnt;
  const char16_t* text;
  std::vector<double> centres;
};

class FitCells : public FitTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitCells, CentresOneCharacterInEachOfTheLastCells) {
  const FitCase& c = GetParam();
  Begin();
  engine_->TextRectFit(c.X1, c.X2, 100, 200, c.Cnt, c.text);
  const double asc = Ascent();
  auto g = Glyphs(Finish());
  ASSERT_EQ(g.size(), c.centres.size());
  for (size_t i = 0; i < g.size(); ++i) {
    // TextOutCC: the 37-unit character's left edge lies Ceil(37 / 2) = 19 left of its centre.
    EXPECT_NEAR(g[i].origin.x() + 19, c.centres[i], 1e-6) << "character " << i;
    EXPECT_NEAR(g[i].origin.y() - asc + 19, 150, 1e-6) << "character " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cells, FitCells,
    ::testing::Values(
        FitCase{"ShortTextFillsTheLastCells", 0, 700, 7, u"ABC", {450, 550, 650}},
        FitCase{"LongTextRunsPastTheRectangle", 0, 700, 7, u"ABCDEFGHI",
                {50, 150, 250, 350, 450, 550, 650, 750, 850}},
        FitCase{"HalfCellGoesToTheEvenWidth22", 0, 45, 2, u"AB", {11, 33}},
        FitCase{"HalfCellGoesToTheEvenWidth24", 0, 47, 2, u"AB", {12, 36}},
        FitCase{"NoCellsDrawsNothing", 0, 700, 0, u"ABC", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FitTest, TextSpecialTurnsAboutItsPointAndNarrows) {
  Begin();
  engine_->FontHeight(-370);
  engine_->BrushColor(clRed);
  engine_->TextSpecial(1000, 1500, 90, 100, u"AB");
  EXPECT_EQ(C().Brush().Style(), bsClear);
  engine_->TextSpecial(100, 100, 0, 50, u"AB");
  const double asc = Ascent();
  auto g = Glyphs(Finish());
  ASSERT_EQ(g.size(), 4u);
  // Turned 90 degrees anticlockwise: the text runs upwards from (1000, 1500) and its cell
  // lies to the right of X, with the baseline an ascent away from it.
  EXPECT_NEAR(g[0].baseline.x(), 0, 1e-9);
  EXPECT_NEAR(g[0].baseline.y(), -1, 1e-9);
  EXPECT_NEAR(g[0].origin.x(), 1000 + asc, 1e-6);
  EXPECT_NEAR(g[0].origin.y(), 1500, 1e-6);
  EXPECT_LT(g[1].origin.y(), g[0].origin.y());
  // Half the average width (370 -> 185): unrotated, characters half as wide.
  EXPECT_EQ(g[2].baseline, QPointF(0.5, 0));
  EXPECT_NEAR(g[3].origin.x() - g[2].origin.x(), 185, 1e-6);
}

struct ExCase {
  const char* name;
  bool centred;
  Integer width;   // of the rectangle; the text is 370 wide
  bool squeezed;
};

class FitOrSqueeze : public FitTest, public ::testing::WithParamInterface<ExCase> {};

TEST_P(FitOrSqueeze, SqueezesOnlyWhatDoesNotFitStrictly) {
  const ExCase& c = GetParam();
  Begin();
  const Integer x2 = 100 + c.width;
  if (c.centred) engine_->TextRectCCEx(100, x2, 100, 200, u"ABCDEFGHIJ");
  else engine_->TextRectLCEx(100, x2, 100, 200, u"ABCDEFGHIJ");
  const TMetafile& page = Finish();
  auto ops = OpsOf<TGlyphOp>(page);
  auto g = Glyphs(page);
  ASSERT_EQ(g.size(), 10u);
  // The squeezed line is laid out a character at a time and spans X1..X2 exactly; the
  // rectangle text is one run.
  EXPECT_EQ(ops.size(), c.squeezed ? 10u : 1u);
  if (c.squeezed) {
    EXPECT_NEAR(g.front().origin.x(), 100, 1e-6);
    EXPECT_NEAR(g.back().origin.x() + 37, x2, 1e-6);
  } else {
    EXPECT_NEAR(g.front().origin.x(), c.centred ? 100 + (c.width - 370) / 2 : 100, 1.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Widths, FitOrSqueeze,
    ::testing::Values(ExCase{"LeftExactlyAsWideSqueezes", false, 370, true},
                      ExCase{"LeftOneUnitWiderFits", false, 371, false},
                      ExCase{"CentredExactlyAsWideSqueezes", true, 370, true},
                      ExCase{"CentredRoomyFits", true, 500, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FitTest, DrawingStateIsTheSameAfterEveryOperation) {
  Begin();
  engine_->FontName(u"ＭＳ 明朝");
  engine_->FontStyle(TFontStyles{fsBold});
  const TFont before(C().Font());
  engine_->TextRectJust(100, 300, 100, 200, u"あいう");
  engine_->TextRectJustTate(100, 200, 100, 300, u"あいう");
  engine_->TextRectFit(100, 400, 100, 200, 3, u"あいう");
  engine_->TextSpecial(100, 100, 45, 70, u"あいう");
  engine_->TextRectLCEx(100, 110, 100, 200, u"あいう");
  EXPECT_TRUE(C().Font().SameAs(before));
  EXPECT_EQ(&C().CurrentFont(), &C().Font());
  EXPECT_EQ(C().TextWidth(u"あ"), 37);
  Finish();
}
