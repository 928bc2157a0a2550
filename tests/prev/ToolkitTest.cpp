// The drawing toolkit: state setters, primitives and anchored text, read back from the
// recorded page (on the 254-dpi test printer a device dot is one report unit).
#include "PrevFixture.h"

using namespace vx;

// Adds the 254-dpi test printer before the engine is built, then opens a run, so each test draws
// straight onto the first page's canvas.
class ToolkitTest : public PrevTest {
 protected:
  ToolkitTest() {
    AddExactPrinter(u"TEST LASER");
    engine_ = std::make_unique<TCustomvxPrev>(nullptr);
    engine_->BeginReport();
  }
  // Ends the run and returns the first recorded page. C() must not be used after this, since the
  // canvas exists only during a run.
  const TMetafile& Finish() {
    engine_->EndReport();
    return *engine_->Pages()[0];
  }
  TCanvas& C() { return *engine_->Canvas(); }
  std::unique_ptr<TCustomvxPrev> engine_;
};

// Height is points / 72 × 254, rounded and negated: 10.5 pt gives 37.04, so −37; 9 pt gives 31.75,
// so −32; 72 pt gives −254; 0 stays 0.
TEST_F(ToolkitTest, FontSizeInPointsBecomesCharacterHeight) {
  const std::pair<double, int> cases[] = {{8, -28}, {9, -32}, {10, -35}, {10.5, -37}, {12, -42},
                                          {18, -64}, {72, -254}, {0, 0}};
  for (auto [points, height] : cases) {
    engine_->FontSize(points);
    EXPECT_EQ(C().Font().Height(), height) << points;
  }
}

// Setting a non-solid style together with width 1, in either order, gives width 0 for dot and
// dash. Width 2 stays 2, and dash-dot keeps width 1.
TEST_F(ToolkitTest, DashedPenOfWidthOneBecomesTheThinnestLine) {
  struct Step { bool style; int value; };
  struct Case { std::vector<Step> steps; TPenStyle style; int width; };
  const Case cases[] = {
      {{{true, psDot}, {false, 1}}, psDot, 0},
      {{{true, psDot}, {false, 2}}, psDot, 2},
      {{{false, 1}, {true, psDash}}, psDash, 0},
      {{{false, 1}, {true, psDashDot}}, psDashDot, 1},
  };
  for (const Case& c : cases) {
    // Each case runs twice, once through PenStyle/PenWidth and once through the
    // LineStyle/LineWidth synonyms.
    for (bool synonyms : {false, true}) {
      // Resets the pen so each pass starts from a solid pen of width 3.
      engine_->PenStyle(psSolid);
      engine_->PenWidth(3);
      for (const Step& s : c.steps) {
        if (s.style) synonyms ? engine_->LineStyle(TPenStyle(s.value)) : engine_->PenStyle(TPenStyle(s.value));
        else synonyms ? engine_->LineWidth(s.value) : engine_->PenWidth(s.value);
      }
      EXPECT_EQ(C().Pen().Style(), c.style);
      EXPECT_EQ(C().Pen().Width(), c.width);
    }
  }
}

TEST_F(ToolkitTest, RectLineDrawsOnlyTheOutline) {
  engine_->BrushColor(clRed);
  // Arguments are x1, x2, y1, y2: this box spans (100,180) to (700,370). RectLine records a closed
  // five-point polyline with no brush, while Rectangle is filled with the red brush.
  engine_->RectLine(100, 700, 180, 370);
  engine_->Rectangle(100, 700, 180, 370);
  const TMetafile& page = Finish();
  auto shapes = OpsOf<TShapeOp>(page);
  ASSERT_EQ(shapes.size(), 2u);
  const auto& outline = std::get<TShapeOp>(shapes[0]->body);
  EXPECT_EQ(outline.kind, TShapeOp::Polyline);
  EXPECT_EQ(outline.points.size(), 5);
  EXPECT_FALSE(outline.brush.has_value());
  EXPECT_EQ(ShapeRect(*shapes[0]), QRectF(QPointF(100, 180), QPointF(700, 370)));
  const auto& box = std::get<TShapeOp>(shapes[1]->body);
  ASSERT_TRUE(box.brush.has_value());
  EXPECT_EQ(box.brush->color(), QColor(255, 0, 0));
}

TEST_F(ToolkitTest, CircleRoundsTheRadiusAwayFromZero) {
  // The size is halved and rounded away from zero: 5 gives ±3, so 497 to 503. For the ellipse, 7
  // gives ±4 and 4 gives ±2.
  engine_->Circle(500, 500, 5);
  engine_->Ellipse(1000, 1000, 7, 4);
  // Same x1, x2, y1, y2 order: a vertical line at x = 300 from y = 180 to 370.
  engine_->Line(300, 300, 180, 370);
  const TMetafile& page = Finish();
  auto shapes = OpsOf<TShapeOp>(page);
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(ShapeRect(*shapes[0]), QRectF(QPointF(497, 497), QPointF(503, 503)));
  EXPECT_EQ(ShapeRect(*shapes[1]), QRectF(QPointF(996, 998), QPointF(1004, 1002)));
  EXPECT_EQ(ShapeRect(*shapes[2]), QRectF(QPointF(300, 180), QPointF(300, 370)));
}

TEST_F(ToolkitTest, FillAfterTextNeedsTheBrushAgain) {
  engine_->BrushColor(clRed);
  // TextOut leaves the brush clear, so the red colour no longer fills anything.
  engine_->TextOut(100, 100, u"A");
  EXPECT_EQ(C().Brush().Style(), bsClear);
  engine_->FillRect(0, 50, 0, 50);  // clear brush: nothing visible
  engine_->BrushColor(clGreen);
  engine_->FillRect(0, 50, 0, 50);
  const TMetafile& page = Finish();
  int fills = 0;
  for (const TPaintOp* op : OpsOf<TShapeOp>(page)) {
    const auto& s = std::get<TShapeOp>(op->body);
    if (s.brush && s.brush->style() != Qt::NoBrush) {
      ++fills;
      // clGreen is 0x008000, so the single visible fill comes from the second FillRect only.
      EXPECT_EQ(s.brush->color(), QColor(0, 0x80, 0));
    }
  }
  EXPECT_EQ(fills, 1);
}

// The font's 96 pixels per inch are ignored: a height of −31 arrives as −31 report units, not
// scaled to 254 dpi.
TEST_F(ToolkitTest, FontAssignTakesTheHeightInReportUnits) {
  TFont f;
  f.SetPixelsPerInch(96);
  f.SetHeight(-31);
  f.SetName(u"ＭＳ 明朝");
  engine_->FontAssign(f);
  EXPECT_EQ(C().Font().Height(), -31);
  EXPECT_EQ(C().Font().Name(), u"ＭＳ 明朝");
}

// No run is open, so there is no canvas. These calls must leave it alone rather than fail.
TEST(ToolkitNoRun, SettersOutsideARunDoNothing) {
  TCustomvxPrev engine(nullptr);
  EXPECT_EQ(engine.Canvas(), nullptr);
  engine.BrushColor(clRed);
  engine.FontCharset(SHIFTJIS_CHARSET);
  engine.TextOutCC(10, 10, u"x");
  engine.Line(0, 1, 0, 1);
}

// "Hg" is 37 high and the text 101 wide with the fixed-advance font.
TEST_F(ToolkitTest, PointAnchorsShiftByHalvesRoundedUp) {
  auto* fixed = new TFixedFontEngine(1.0, 0.8, 0.2);
  // An advance of 101/37 em makes "W" exactly 101 units wide at the 37-unit height.
  fixed->SetAdvance(u'W', 101.0 / 37.0);
  TScopedFontEngine scoped{std::shared_ptr<TFontEngine>(fixed)};
  ASSERT_EQ(C().TextWidth(u"W"), 101);
  ASSERT_EQ(C().TextHeight(u"Hg"), 37);
  struct Case { void (TCustomvxPrev::*op)(Integer, Integer, const String&); int x, y; };
  // Shifts use halves rounded up: centre x is 1000 − 51 = 949 and right x is 1000 − 101 = 899.
  // Centre y is 500 − 19 = 481 and bottom y is 500 − 37 = 463.
  const Case cases[] = {
      {&TCustomvxPrev::TextOut, 1000, 500},   {&TCustomvxPrev::TextOutLT, 1000, 500},
      {&TCustomvxPrev::TextOutCT, 949, 500},  {&TCustomvxPrev::TextOutRT, 899, 500},
      {&TCustomvxPrev::TextOutLC, 1000, 481}, {&TCustomvxPrev::TextOutCC, 949, 481},
      {&TCustomvxPrev::TextOutRC, 899, 481},  {&TCustomvxPrev::TextOutLB, 1000, 463},
      {&TCustomvxPrev::TextOutCB, 949, 463},  {&TCustomvxPrev::TextOutRB, 899, 463},
  };
  for (const Case& c : cases) {
    // Moving the pen to (0,0) first makes the check below show that TextOut itself placed the pen.
    C().MoveTo(0, 0);
    (engine_.get()->*c.op)(1000, 500, u"W");
    // TextOut moved the current position to the end of the text.
    EXPECT_EQ(C().PenPos(), (TPoint{c.x + 101, c.y})) << c.x << "," << c.y;
  }
  // Read while the canvas still exists, because Finish ends the run.
  const int C_ASCENT = C().GetTextMetrics().tmAscent;
  const TMetafile& page = Finish();
  auto glyphs = OpsOf<TGlyphOp>(page);
  ASSERT_EQ(glyphs.size(), std::size(cases));
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const auto& g = std::get<TGlyphOp>(glyphs[i]->body);
    // Glyph positions are baseline points in the op's own coordinates; xf maps them onto the page.
    QPointF origin = glyphs[i]->xf.map(g.run.positions().at(0));
    EXPECT_NEAR(origin.x(), cases[i].x, 0.01) << i;
    EXPECT_NEAR(origin.y() - C_ASCENT, cases[i].y, 0.01) << i;  // baseline = top + ascent
  }
}

TEST_F(ToolkitTest, TextRectClipsAndPrefixes) {
  engine_->TextRectRC(100, 400, 200, 300, u"12345");
  engine_->TextRectLT(100, 150, 500, 600, u"MMMMMMMMMM");  // wider than its box
  engine_->TextOut(100, 800, u"MMMMMMMMMM");                // never cut
  engine_->TextRectLT(100, 2000, 900, 1000, u"A&&B&C\nD");
  const TMetafile& page = Finish();
  auto glyphs = OpsOf<TGlyphOp>(page);
  ASSERT_GE(glyphs.size(), 4u);
  // Right-aligned number ends at x = 400, vertically centred in 200..300.
  {
    const auto& g = std::get<TGlyphOp>(glyphs[0]->body);
    QPointF first = glyphs[0]->xf.map(g.run.positions().front());
    // Five glyphs 37 wide end at 400, so the first starts at 215. The baseline lies near 250 −
    // 18.5 + ascent.
    EXPECT_NEAR(first.x(), 400 - 5 * 37, 0.01);
    EXPECT_NEAR(first.y() - 0.8 * 37, 250 - 18.5, 1.0);
  }
  ASSERT_TRUE(glyphs[1]->clip.has_value());
  // The boxed text is clipped at the box's right edge of 150, while ten glyphs of the plain
  // TextOut run 370 wide without a cut.
  EXPECT_LE(glyphs[1]->clip->right(), 150.01);
  EXPECT_TRUE(!glyphs[2]->clip.has_value() || glyphs[2]->clip->right() >= 100 + 370);
  // "A&&B&C\nD" stays on one line: every glyph of it on one baseline, one "&" printed.
  std::vector<double> baselines;
  size_t count = 0;
  for (size_t i = 3; i < glyphs.size(); ++i) {
    const auto& g = std::get<TGlyphOp>(glyphs[i]->body);
    count += static_cast<size_t>(g.run.glyphIndexes().size());
    for (QPointF p : g.run.positions()) baselines.push_back(glyphs[i]->xf.map(p).y());
  }
  // "&&" prints one "&" and the single "&" is dropped. The line break stays on the line, so A, &,
  // B, C and D give 5 glyphs, or 6 if the break draws one.
  EXPECT_GE(count, 5u);
  EXPECT_LE(count, 6u);
  for (double y : baselines) EXPECT_NEAR(y, baselines.front(), 0.01);
}

// The page font is narrowed to its own average width; a larger size or another face must not
// keep that width, or a 20-point title would be squeezed to the 10.5-point proportions.
TEST_F(ToolkitTest, NewSizeOrFaceDropsThePageFontsFixedWidth) {
  auto* fixed = new TFixedFontEngine(0.5, 0.8, 0.2);
  TScopedFontEngine scoped{std::shared_ptr<TFontEngine>(fixed)};
  // Simulates the page font narrowed to a fixed width.
  C().Font().SetWidth(10);
  engine_->FontSize(20);
  EXPECT_EQ(C().Font().Width(), 0);
  // 20 pt is 70.6 units, so the em is 71; four 0.5-em glyphs are 142 wide.
  EXPECT_EQ(C().TextWidth(u"WWWW"), 142);  // 4 × 0.5 em of a 71-unit em: natural proportions
  C().Font().SetWidth(10);
  engine_->FontName(u"ＭＳ 明朝");
  EXPECT_EQ(C().Font().Width(), 0);
  C().Font().SetWidth(10);
  engine_->FontColor(clRed);  // colour does not change the shape
  EXPECT_EQ(C().Font().Width(), 10);
}
