// Mapping modes, clipping and the recorded geometry of primitives.
#include <gtest/gtest.h>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/PaintOp.h"

namespace {
struct PageCanvas : ::testing::Test {
  TMetafile page;
  void SetUp() override {
    page.SetMMWidth(21000);
    page.SetMMHeight(29700);
  }
  static void MapToPaper(TCanvas& c, const TMetafile& mf) {
    c.SetMapMode(MM_ANISOTROPIC);
    c.SetWindowExtEx(2100, 2970);
    c.SetViewportExtEx(mf.Width(), mf.Height());
  }
};
}  // namespace

TEST_F(PageCanvas, MetafileSizeFollowsReferenceResolution) {
  TMetafileCanvas c(page, 600, 600);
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
  EXPECT_DOUBLE_EQ(x, 10 + 100 * 4961.0 / 2100);
  EXPECT_DOUBLE_EQ(y, 20 + 50 * 7016.0 / 2970);
  double lx, ly;
  c.DPtoLP(x, y, lx, ly);
  EXPECT_NEAR(lx, 0, 1e-9);
  EXPECT_NEAR(ly, 0, 1e-9);
  EXPECT_EQ(c.SetMapMode(MM_TEXT), MM_ANISOTROPIC);
  c.LPtoDP(5, 5, x, y);  // origins still apply in MM_TEXT, extents do not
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
  const TDisplayList& list = *page.Content();
  const std::vector<TPaintOp> ops = list.Ops();
  ASSERT_EQ(ops.size(), 2u);
  const TPaintOp& line = ops[0];
  const auto& shape = std::get<TShapeOp>(line.body);
  ASSERT_TRUE(shape.pen.has_value());
  EXPECT_TRUE(shape.pen->isCosmetic());
  QPointF end = line.xf.map(shape.points[1]);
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
  EXPECT_EQ(b.Content().get(), a.Content().get());
  EXPECT_EQ(d.Content().get(), a.Content().get());
  {
    TMetafileCanvas c(a);
    c.Rectangle(0, 0, 5, 5);
    c.Rectangle(5, 5, 9, 9);
  }
  EXPECT_EQ(a.OperationCount(), 2u);
  EXPECT_EQ(b.OperationCount(), 1u);  // the stored copy keeps its page
  { TMetafileCanvas c(a); }
  EXPECT_TRUE(a.Empty());
  EXPECT_FALSE(b.Empty());
}
