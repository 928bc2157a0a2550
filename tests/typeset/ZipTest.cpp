// Postal code boxes: where the boxes, the hyphen and the digits land in portrait and
// landscape, in the preview and while printing.
#include "TypesetFixture.h"

// The 37-unit font's ascent, Round(0.8 × 37): a glyph's baseline lies this far below its cell's top.
constexpr double kAscent = 30;

// Fixture for the postal code tests: each test starts a page, calls ZipOut or ZipOutEx, then reads
// back the shapes and glyphs that the call recorded on the finished page.
class ZipTest : public TypesetTest {
 protected:
  // The orientation is set on the printer before Begin starts the report, and the view size is set
  // after it; the landscape test depends on this call order.
  void BeginPage(bool landscape, Integer w, Integer h) {
    if (landscape) engine_->vxSetPrinter()->SetOrientation(poLandscape);
    Begin();
    engine_->SetViewWidth(w);
    engine_->SetViewHeight(h);
  }
  // The first three vectors run in parallel: entry k of shapes, penWidths and penColours describes
  // the same shape operation, in recording order.
  struct Drawn {
    std::vector<QRectF> shapes;
    std::vector<double> penWidths;
    std::vector<QColor> penColours;
    std::vector<TDrawnGlyph> glyphs;
  };
  // Finish ends the report, so Read must come after every drawing call and only once per test. A
  // shape drawn without a pen records width -1 and an invalid colour.
  Drawn Read() {
    Drawn d;
    const TMetafile& page = Finish();
    for (const TPaintOp* op : OpsOf<TShapeOp>(page)) {
      d.shapes.push_back(ShapeRect(*op));
      const auto& s = std::get<TShapeOp>(op->body);
      d.penWidths.push_back(s.pen ? s.pen->widthF() : -1);
      d.penColours.push_back(s.pen ? s.pen->color() : QColor());
    }
    d.glyphs = Glyphs(page);
    return d;
  }
};

// ZipOut on a portrait page 1000 wide: X0 = 448, Y0 = 120.
TEST_F(ZipTest, PortraitBoxesHyphenAndPens) {
  // Worked layout: the boxes are 60 wide, 85 high and 70 apart. The fourth box sits at 664 rather
  // than 658, which leaves room for the hyphen from 648 to 662.
  BeginPage(false, 1000, 1400);
  engine_->ZipOut(u"123-4567", 0, 0, false, 0);
  // The pen left on the canvas is the last box's pen, so the drawing does not restore the pen it
  // found.
  EXPECT_EQ(C().Pen().Width(), 2);
  EXPECT_EQ(C().Pen().Style(), psSolid);
  EXPECT_EQ(C().Pen().Color(), RGB(255, 170, 170));
  Drawn d = Read();
  ASSERT_EQ(d.shapes.size(), 8u);
  const double xs[] = {448, 518, 588, 664, 734, 804, 874};
  const size_t boxAt[] = {0, 1, 2, 4, 5, 6, 7};
  for (size_t k = 0; k < 7; ++k) {
    EXPECT_EQ(d.shapes[boxAt[k]], QRectF(QPointF(xs[k], 120), QPointF(xs[k] + 60, 205))) << "box " << k;
    // The first three boxes are drawn with a 5-wide pen and the last four with a 2-wide pen; the
    // hyphen also uses 5.
    EXPECT_EQ(d.penWidths[boxAt[k]], k < 3 ? 5 : 2) << "box " << k;
    EXPECT_EQ(d.penColours[boxAt[k]], QColor(255, 170, 170)) << "box " << k;
  }
  EXPECT_EQ(d.shapes[3], QRectF(QPointF(648, 160), QPointF(662, 160))) << "hyphen";
  EXPECT_EQ(d.penWidths[3], 5);
  // Each digit centred in its box: the 37-unit digit's cell starts 11 into the 60-unit box.
  ASSERT_EQ(d.glyphs.size(), 7u);
  for (size_t k = 0; k < 7; ++k) {
    // Worked number: (60 - 37) / 2 = 11.5 ends as 11. Vertically, (85 - 37) / 2 = 24 puts the cell
    // top at 144 and the baseline at 174.
    EXPECT_NEAR(d.glyphs[k].origin.x(), xs[k] + 11, 1e-6) << "digit " << k;
    EXPECT_NEAR(d.glyphs[k].origin.y() - kAscent, 120 + 24, 1e-6) << "digit " << k;
  }
}

TEST_F(ZipTest, LargeBoxesStandFurtherFromTheEdges) {
  // On a page twice as wide, each box grows to 105 × 138 with a 120 step. The hyphen spans 1338 to
  // 1361, between the third box's right edge and the fourth box at 1363.
  BeginPage(false, 2000, 2800);
  engine_->ZipOutEx(u"1234567", 0, 0, true, 0);
  EXPECT_EQ(C().Pen().Width(), 3);
  EXPECT_EQ(C().Pen().Color(), clRed);
  Drawn d = Read();
  ASSERT_EQ(d.shapes.size(), 8u);
  const double xs[] = {993, 1113, 1233, 1363, 1483, 1603, 1723};
  const size_t boxAt[] = {0, 1, 2, 4, 5, 6, 7};
  for (size_t k = 0; k < 7; ++k) {
    EXPECT_EQ(d.shapes[boxAt[k]], QRectF(QPointF(xs[k], 185), QPointF(xs[k] + 105, 323))) << "box " << k;
    EXPECT_EQ(d.penWidths[boxAt[k]], k < 3 ? 7 : 3) << "box " << k;
    EXPECT_EQ(d.penColours[boxAt[k]], QColor(255, 0, 0));
  }
  EXPECT_EQ(d.shapes[3], QRectF(QPointF(1338, 250), QPointF(1361, 250))) << "hyphen";
  // Digits centred in (Y0 + 2, Y0 + 140): top 187 + (138 - 37) / 2.
  ASSERT_EQ(d.glyphs.size(), 7u);
  EXPECT_NEAR(d.glyphs[0].origin.y() - kAscent, 187 + 50, 1e-6);
}

// printing sets the engine's printing state, and prtOut is ZipOut's fourth argument. dx and dy are
// the shift expected of both boxes and digits, and boxes says whether any shapes are expected.
struct ShiftCase {
  const char* name;
  bool printing, prtOut;
  Integer offsetX, offsetY, dispOffsetY;
  double dx, dy;
  bool boxes;
};

class ZipShift : public ZipTest, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(ZipShift, MovesBoxesAndDigitsTogether) {
  const ShiftCase& c = GetParam();
  BeginPage(false, 1000, 1400);
  // Printing is switched off again before Read, so the report ends in the same state in every
  // case.
  engine_->SetPrinting(c.printing);
  engine_->ZipOut(u"1234567", c.offsetX, c.offsetY, c.prtOut, c.dispOffsetY);
  EXPECT_EQ(C().Pen().Width(), c.boxes ? 2 : 5);
  engine_->SetPrinting(false);
  Drawn d = Read();
  ASSERT_EQ(d.shapes.size(), c.boxes ? 8u : 0u);
  if (c.boxes)
    EXPECT_EQ(d.shapes[0], QRectF(QPointF(448 + c.dx, 120 + c.dy), QPointF(508 + c.dx, 205 + c.dy)));
  ASSERT_EQ(d.glyphs.size(), 7u);
  // 459 and 885 are the first and last box lefts, 448 and 874, plus the 11-unit centring inset.
  EXPECT_NEAR(d.glyphs[0].origin.x(), 459 + c.dx, 1e-6);
  EXPECT_NEAR(d.glyphs[6].origin.x(), 885 + c.dx, 1e-6);
  EXPECT_NEAR(d.glyphs[0].origin.y() - kAscent, 144 + c.dy, 1e-6);
}

// The preview shifts only by the display offset, ignoring the print offsets. While printing, the
// print offsets move the digits even when prtOut suppresses the boxes, in which case no shapes at
// all are recorded.
INSTANTIATE_TEST_SUITE_P(
    Shifts, ZipShift,
    ::testing::Values(
        ShiftCase{"PreviewPlain", false, false, 0, 0, 0, 0, 0, true},
        ShiftCase{"PreviewDisplayOffsetMovesDown", false, false, 0, 0, 30, 0, 30, true},
        ShiftCase{"PreviewIgnoresPrintOffsets", false, false, 10, 10, 0, 0, 0, true},
        ShiftCase{"PrintAppliesPrintOffsets", true, true, 10, 10, 0, 10, 10, true},
        ShiftCase{"PrintWithoutBoxesKeepsTheDigitsInPlace", true, false, 10, 10, 0, 10, 10, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct FormCase {
  const char* name;
  const char16_t* zip;
  size_t digits;
};

class ZipForms : public ZipTest, public ::testing::WithParamInterface<FormCase> {};

// Each glyph is checked on its own against the k-th character of "1234567". Digits must therefore
// come out in order from the first box, and full-width input must draw the same glyphs as ASCII
// digits.
TEST_P(ZipForms, PrintsOnlyTheDigitsInOrder) {
  BeginPage(false, 1000, 1400);
  engine_->ZipOut(GetParam().zip, 0, 0, true, 0);
  Drawn d = Read();
  ASSERT_EQ(d.glyphs.size(), GetParam().digits);
  const String all = u"1234567";
  for (size_t k = 0; k < d.glyphs.size(); ++k)
    EXPECT_TRUE(Spells({d.glyphs[k]}, all.substr(k, 1))) << "digit " << k;
}

// The postal mark, the hyphen and any non-digit are not drawn. Only the first seven digits are
// kept, and input without digits draws no glyph.
INSTANTIATE_TEST_SUITE_P(
    Forms, ZipForms,
    ::testing::Values(FormCase{"FullWidthWithHyphen", u"１２３－４５６７", 7},
                      FormCase{"HalfWidthWithHyphen", u"123-4567", 7},
                      FormCase{"DigitsAlone", u"1234567", 7},
                      FormCase{"ShortCodeLeavesBoxesEmpty", u"〒12", 2},
                      FormCase{"DigitsAfterTheSeventhDropped", u"12345678", 7},
                      FormCase{"NoDigits", u"なし", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ZipOut on a landscape page 1480 × 1000 with "0" 20 wide and 37 high: X0 = 1275, Y0 = 448,
// every digit at x = 1275 + Trunc(42.5 + 18.5) + 3 = 1339.
TEST_F(ZipTest, LandscapeColumnWithTurnedDigits) {
  // With an advance of 20/37 of the height, each digit is 20 wide at the 37-unit height, as the
  // two assertions below confirm.
  for (char16_t ch = u'0'; ch <= u'9'; ++ch) fixed_->SetAdvance(ch, 20.0 / 37);
  BeginPage(true, 1480, 1000);
  ASSERT_EQ(C().TextWidth(u"0"), 20);
  ASSERT_EQ(C().TextHeight(u"0"), 37);
  engine_->ZipOut(u"123-4567", 0, 0, false, 0);
  Drawn d = Read();
  ASSERT_EQ(d.shapes.size(), 8u);
  // In landscape the boxes stack downward: 85 wide, 60 high, 70 apart. The vertical hyphen at x
  // 1315 fills the gap between 648 and 663.
  EXPECT_EQ(d.shapes[0], QRectF(QPointF(1275, 448), QPointF(1360, 508)));
  EXPECT_EQ(d.shapes[3], QRectF(QPointF(1315, 648), QPointF(1315, 663))) << "hyphen";
  EXPECT_EQ(d.shapes[4], QRectF(QPointF(1275, 664), QPointF(1360, 724)));
  ASSERT_EQ(d.glyphs.size(), 7u);
  // Each digit is centred along its box's height: 448 + (60 - 20) / 2 = 468 for the first box,
  // then steps of 70, with the same 76 jump after the third.
  const double ys[] = {468, 538, 608, 684, 754, 824, 894};
  for (size_t k = 0; k < 7; ++k) {
    // Turned clockwise: the baseline runs down, an ascent left of the reference x.
    EXPECT_NEAR(d.glyphs[k].origin.y(), ys[k], 1e-6) << "digit " << k;
    EXPECT_NEAR(d.glyphs[k].origin.x(), 1339 - kAscent, 1e-6) << "digit " << k;
    EXPECT_NEAR(d.glyphs[k].baseline.y(), 1, 1e-9) << "digit " << k;
  }
}
