// Mapping modes, clipping and the recorded geometry of primitives.
#include <gtest/gtest.h>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/PaintOp.h"
#include "support/TestNames.h"

namespace {
// Each test gets a blank A4 page. Its millimetre size is in hundredths, 21000 by 29700.
struct PageCanvas : ::testing::Test {
  TMetafile page;
  void SetUp() override {
    page.SetMMWidth(21000);
    page.SetMMHeight(29700);
  }
  // This must run after the canvas is built: the canvas sets mf.Width() and mf.Height() from its
  // reference resolution. The window extent makes a logical unit a tenth of a millimetre.
  static void MapToPaper(TCanvas& c, const TMetafile& mf) {
    c.SetMapMode(MM_ANISOTROPIC);
    c.SetWindowExtEx(2100, 2970);
    c.SetViewportExtEx(mf.Width(), mf.Height());
  }
};
}  // namespace

TEST_F(PageCanvas, MetafileSizeFollowsReferenceResolution) {
  TMetafileCanvas c(page, 600, 600);
  // 210 / 25.4 * 600 = 4960.6 and 297 / 25.4 * 600 = 7015.7, both rounded.
  EXPECT_EQ(page.Width(), 4961);  // 210 mm at 600 dpi
  EXPECT_EQ(page.Height(), 7016);
}

TEST_F(PageCanvas, AnisotropicMappingScalesAndOffsets) {
  TMetafileCanvas c(page, 600, 600);
  MapToPaper(c, page);
  double x, y;
  c.LPtoDP(2100, 2970, x, y);
  EXPECT_DOUBLE_EQ(x, 4961);
  EXPECT_DOUBLE_EQ(y, 7016);
  c.SetWindowOrgEx(-100, -50);
  c.SetViewportOrgEx(10, 20);
  c.LPtoDP(0, 0, x, y);
  // The window origin -100 puts logical 0 at 100 logical units in, scaled by 4961 / 2100 and then
  // shifted by the viewport origin 10.
  EXPECT_DOUBLE_EQ(x, 10 + 100 * 4961.0 / 2100);
  EXPECT_DOUBLE_EQ(y, 20 + 50 * 7016.0 / 2970);
  double lx, ly;
  c.DPtoLP(x, y, lx, ly);
  EXPECT_NEAR(lx, 0, 1e-9);
  EXPECT_NEAR(ly, 0, 1e-9);
  // SetMapMode returns the mode it replaces.
  EXPECT_EQ(c.SetMapMode(MM_TEXT), MM_ANISOTROPIC);
  c.LPtoDP(5, 5, x, y);  // origins still apply in MM_TEXT, extents do not
  // Only the origins remain: 10 + (5 - (-100)) = 115.
  EXPECT_DOUBLE_EQ(x, 10 + 105);
}

TEST_F(PageCanvas, ClipIsKeptInDeviceUnitsAcrossMappingChanges) {
  TMetafileCanvas c(page, 600, 600);
  MapToPaper(c, page);
  EXPECT_EQ(c.IntersectClipRect(100, 200, 1000, 2000), 2);
  EXPECT_EQ(c.ClipRect(), Rect(100, 200, 1000, 2000));
  c.IntersectClipRect(500, 0, 3000, 3000);
  EXPECT_EQ(c.ClipRect(), Rect(500, 200, 1000, 2000));
  c.SetMapMode(MM_TEXT);  // the same device rectangle, now read in device units
  // Each edge is scaled once: 500 * 4961 / 2100 = 1181.2, 200 * 7016 / 2970 = 472.5 truncated to
  // 472, and 2000 * 7016 / 2970 = 4724.6 rounded to 4725.
  EXPECT_EQ(c.ClipRect(), Rect(1181, 472, 2362, 4725));
  EXPECT_EQ(c.IntersectClipRect(0, 0, 10, 10), 1);
  c.ResetClip();
  EXPECT_FALSE(c.ClipRect().has_value());
}

TEST_F(PageCanvas, PrimitivesRecordLogicalGeometryWithTheMapping) {
  {
    TMetafileCanvas c(page, 600, 600);
    MapToPaper(c, page);
    c.Pen().SetWidth(0);
    c.MoveTo(100, 200);
    c.LineTo(700, 200);
    EXPECT_EQ(c.PenPos(), (TPoint{700, 200}));
    c.Brush().SetStyle(bsClear);
    c.FillRect(Rect(0, 0, 10, 10));  // clear brush: nothing
    c.Brush().SetColor(clRed);        // solid again
    c.FillRect(Rect(0, 0, 10, 10));
  }
  // The canvas scope has closed, which ends the recording, so the content is complete here. Two
  // operations are expected because the clear-brush FillRect emits nothing.
  const TDisplayList& list = *page.Content();
  const std::vector<TPaintOp> ops = list.Ops();
  ASSERT_EQ(ops.size(), 2u);
  const TPaintOp& line = ops[0];
  const auto& shape = std::get<TShapeOp>(line.body);
  ASSERT_TRUE(shape.pen.has_value());
  EXPECT_TRUE(shape.pen->isCosmetic());
  QPointF end = line.xf.map(shape.points[1]);
  // Points are kept in logical units, and the operation's transform applies the mapping: 700 *
  // 4961 / 2100.
  EXPECT_DOUBLE_EQ(end.x(), 700 * 4961.0 / 2100);
  EXPECT_EQ(std::get<TShapeOp>(ops[1].body).brush->color(), QColor(255, 0, 0));
  EXPECT_DOUBLE_EQ(list.frameWidth, 4961);
}

TEST_F(PageCanvas, FrameRectIsOneLogicalUnitOfBrush) {
  {
    TMetafileCanvas c(page, 254, 254);  // 1 device unit = 1 logical unit
    c.Brush().SetColor(clBlue);
    c.FrameRect(Rect(10, 10, 20, 30));
  }
  const std::vector<TPaintOp> ops = page.Content()->Ops();
  const auto& s = std::get<TShapeOp>(ops.at(0).body);
  // The frame is a filled path with no pen. Its one-unit edges cover 10 to 11 and 19 to 20, so
  // 10.5 and 19.5 are inside and 11.5 is not.
  EXPECT_FALSE(s.pen.has_value());
  EXPECT_TRUE(s.path.contains(QPointF(10.5, 20)));
  EXPECT_TRUE(s.path.contains(QPointF(19.5, 20)));
  EXPECT_FALSE(s.path.contains(QPointF(11.5, 20)));
}

TEST(Metafile, CopiesShareTheRecordingAndRecordingReplacesIt) {
  TMetafile a;
  a.SetMMWidth(1000);
  a.SetMMHeight(1000);
  {
    TMetafileCanvas c(a);
    c.MoveTo(0, 0);
    c.LineTo(10, 10);
  }
  TMetafile b = a;
  TMetafile d;
  d.Assign(a);
  // Copy and Assign both share the recorded content pointer; neither copies it.
  EXPECT_EQ(b.Content().get(), a.Content().get());
  EXPECT_EQ(d.Content().get(), a.Content().get());
  {
    TMetafileCanvas c(a);
    c.Rectangle(0, 0, 5, 5);
    c.Rectangle(5, 5, 9, 9);
  }
  EXPECT_EQ(a.OperationCount(), 2u);
  // Recording on a again gives it new content; b keeps the old recording's one line.
  EXPECT_EQ(b.OperationCount(), 1u);  // the stored copy keeps its page
  { TMetafileCanvas c(a); }
  EXPECT_TRUE(a.Empty());
  EXPECT_FALSE(b.Empty());
}

// A canvas makes the device pen of a line once and keeps it while the pen and the dash
// decision stay the same. After any sequence of pen and mapping changes, each line has the
// pen that a fresh canvas in the same state gives it.
namespace {

struct TPenStep {
  TColor color;
  int width;
  TPenStyle style;
  int viewportExt;  // the mapping: window extent 1000, so device units per logical unit / 1000
};

struct TPenSequence {
  const char* What;
  std::vector<TPenStep> Steps;
};

// Operations are collected in memory instead of recorded into a metafile, so the last line's pen
// can be inspected.
class TCaptureCanvas : public TCanvas {
 public:
  std::vector<TPaintOp> ops;

 protected:
  void Emit(TPaintOp&& op) override { ops.push_back(std::move(op)); }
};

void Apply(TCanvas& c, const TPenStep& s) {
  c.SetMapMode(MM_ANISOTROPIC);
  c.SetWindowExtEx(1000, 1000);
  c.SetViewportExtEx(s.viewportExt, s.viewportExt);
  c.Pen().SetColor(s.color);
  c.Pen().SetWidth(s.width);
  c.Pen().SetStyle(s.style);
}

// Old operations are cleared so that back() is this line. No operation means nullopt, which must
// match between the two canvases.
std::optional<QPen> LinePen(TCaptureCanvas& c) {
  c.ops.clear();
  c.MoveTo(0, 0);
  c.LineTo(100, 0);
  if (c.ops.empty()) return std::nullopt;
  return std::get<TShapeOp>(c.ops.back().body).pen;
}

class LinePens : public ::testing::TestWithParam<TPenSequence> {};

}  // namespace

TEST_P(LinePens, EachLineHasThePenAFreshCanvasGivesIt) {
  TCaptureCanvas running;
  const std::vector<TPenStep>& steps = GetParam().Steps;
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "step " << i);
    // The running canvas carries state from earlier steps; the fresh one sees only this step. Any
    // pen kept from before shows up as a difference.
    Apply(running, steps[i]);
    TCaptureCanvas fresh;
    Apply(fresh, steps[i]);
    const std::optional<QPen> want = LinePen(fresh), got = LinePen(running);
    ASSERT_EQ(want.has_value(), got.has_value());
    if (!want) continue;
    EXPECT_EQ(got->color(), want->color());
    EXPECT_EQ(got->widthF(), want->widthF());
    EXPECT_EQ(got->isCosmetic(), want->isCosmetic());
    EXPECT_EQ(got->capStyle(), want->capStyle());
    EXPECT_EQ(got->dashPattern(), want->dashPattern());
    // The field checks above give clearer failure messages. The full comparison also catches
    // fields they leave out.
    EXPECT_EQ(*got, *want);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, LinePens,
    ::testing::Values(
        TPenSequence{"colour changes and comes back",
                     {{clRed, 1, psSolid, 1000}, {clBlue, 1, psSolid, 1000}, {clRed, 1, psSolid, 1000}}},
        TPenSequence{"width changes between cosmetic and wide",
                     {{clBlack, 0, psSolid, 1000}, {clBlack, 3, psSolid, 1000}, {clBlack, 0, psSolid, 1000}}},
        TPenSequence{"style changes through dashes, clear and solid",
                     {{clBlack, 1, psSolid, 1000}, {clBlack, 1, psDash, 1000}, {clBlack, 1, psDot, 1000},
                      {clBlack, 1, psClear, 1000}, {clBlack, 1, psDot, 1000}, {clBlack, 1, psSolid, 1000}}},
        TPenSequence{"the same dotted pen under a mapping that widens it past a device unit",
                     {{clBlack, 1, psDot, 1000}, {clBlack, 1, psDot, 3000}, {clBlack, 1, psDot, 1000},
                      {clBlack, 0, psDot, 3000}}},
        TPenSequence{"the same solid pen under changing mappings",
                     {{clGreen, 2, psSolid, 1000}, {clGreen, 2, psSolid, 2500}, {clGreen, 2, psSolid, 1000}}}),
    ByWhat());
