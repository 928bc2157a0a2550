// The compact form of recorded pages: what is read back is what was drawn, and the bytes a
// page reports follow its content, with shared content counted once.
#include <gtest/gtest.h>

#include <QGlyphRun>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/PaintOp.h"

namespace {

// A canvas that keeps every operation as emitted and also appends it to a display list.
class TCaptureCanvas : public TCanvas {
 public:
  std::vector<TPaintOp> emitted;
  TDisplayList list;

 protected:
  void Emit(TPaintOp&& op) override {
    emitted.push_back(op);
    list.Append(std::move(op));
  }
};

// A report-like page: rules with two pens, clipped and unclipped text in two colours and a
// bold face, a mapping change, a polyline, and shapes that have no compact form.
void DrawMixedPage(TCanvas& c) {
  c.SetMapMode(MM_ANISOTROPIC);
  c.SetWindowExtEx(2100, 2970);
  c.SetViewportExtEx(4961, 7016);
  c.Font().SetHeight(-32);
  for (int row = 0; row < 6; ++row) {
    const int y = 200 + row * 60;
    c.Pen().SetWidth(row % 2);
    c.MoveTo(100, y);
    c.LineTo(1900, y);
    TRect cell = Rect(100, y, 700, y + 60);
    c.DrawText(u"品名 No." + String(1, char16_t(u'0' + row)), cell, DT_SINGLELINE | DT_VCENTER);
    c.Font().SetColor(row % 3 == 0 ? clRed : clBlack);
    c.Font().SetStyle(row == 4 ? TFontStyles(fsBold) : TFontStyles());
    c.Brush().SetStyle(bsClear);
    c.TextOut(800, y + 10, u"12,345円");
    TRect same = cell;  // the same clip again after an unclipped text
    c.DrawText(u"x", same, DT_SINGLELINE | DT_RIGHT);
  }
  c.Font().SetWidth(20);  // narrowed: the runs get a horizontal scale
  c.TextOut(100, 700, u"narrow テキスト");
  const TPoint zigzag[] = {{100, 900}, {200, 950}, {300, 900}, {400, 950}, {500, 900}};
  c.Polyline(zigzag);
  c.Brush().SetColor(clYellow);
  c.Rectangle(100, 1000, 300, 1100);
  c.SetViewportOrgEx(50, 50);
  c.MoveTo(0, 0);
  c.LineTo(10, 10);
}

void ExpectSameShape(const TShapeOp& a, const TShapeOp& b) {
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.points, b.points);
  EXPECT_EQ(a.rect, b.rect);
  EXPECT_EQ(a.pen, b.pen);
  EXPECT_EQ(a.brush, b.brush);
  EXPECT_EQ(a.hatchBackground, b.hatchBackground);
}

void ExpectSameRun(const TGlyphOp& a, const TGlyphOp& b) {
  EXPECT_EQ(a.run.rawFont(), b.run.rawFont());
  EXPECT_EQ(a.run.glyphIndexes(), b.run.glyphIndexes());
  EXPECT_EQ(a.color, b.color);
  EXPECT_EQ(a.boldOffset, b.boldOffset);
  const QList<QPointF> pa = a.run.positions(), pb = b.run.positions();
  ASSERT_EQ(pa.size(), pb.size());
  for (qsizetype i = 0; i < pa.size(); ++i) {
    EXPECT_EQ(pa[i].y(), pb[i].y());
    EXPECT_NEAR(pa[i].x(), pb[i].x(), 1e-9);
  }
}

TMetafile RecordLines(int count) {
  TMetafile mf;
  mf.SetMMWidth(21000);
  mf.SetMMHeight(29700);
  TMetafileCanvas c(mf, 600, 600);
  for (int i = 0; i < count; ++i) {
    c.MoveTo(0, i);
    c.LineTo(1000, i);
    c.TextOut(10, i, u"行" + String(1, char16_t(u'A' + i % 26)));
  }
  return mf;
}

}  // namespace

TEST(PageStore, ReadsBackEveryOperationAsDrawn) {
  TCaptureCanvas c;
  DrawMixedPage(c);
  c.list.Finish();
  const std::vector<TPaintOp> back = c.list.Ops();
  ASSERT_EQ(back.size(), c.emitted.size());
  ASSERT_EQ(c.list.size(), c.emitted.size());
  int glyphRuns = 0, kept = 0;
  for (size_t i = 0; i < back.size(); ++i) {
    SCOPED_TRACE(i);
    const TPaintOp &a = c.emitted[i], &b = back[i];
    EXPECT_EQ(a.xf, b.xf);
    EXPECT_EQ(a.clip, b.clip);
    ASSERT_EQ(a.body.index(), b.body.index());
    if (auto* s = std::get_if<TShapeOp>(&a.body)) ExpectSameShape(*s, std::get<TShapeOp>(b.body));
    if (auto* g = std::get_if<TGlyphOp>(&a.body)) {
      ExpectSameRun(*g, std::get<TGlyphOp>(b.body));
      ++glyphRuns;
    }
  }
  kept = int(c.list.KeptOps().size());
  EXPECT_GE(glyphRuns, 19);
  EXPECT_GE(kept, 1);               // the filled rectangle is kept as drawn
  EXPECT_LT(kept, int(back.size()) / 4);  // rules and runs are encoded
}

TEST(PageStore, ContentBytesFollowTheContentAndCopiesShareIt) {
  EXPECT_EQ(TMetafile().ContentBytes(), 0u);
  const TMetafile small = RecordLines(10), large = RecordLines(40);
  EXPECT_GT(small.ContentBytes(), 0u);
  EXPECT_GT(large.ContentBytes(), small.ContentBytes() * 3);
  // A stored copy is the same content: it reports the same bytes, held once.
  const TMetafile copy = large;
  EXPECT_EQ(copy.Content().get(), large.Content().get());
  EXPECT_EQ(copy.ContentBytes(), large.ContentBytes());
}

TEST(PageStore, ContentBytesCountANestedPageOnce) {
  const TMetafile inner = RecordLines(40);
  auto framed = [&](int copies) {
    TMetafile outer;
    outer.SetMMWidth(21000);
    outer.SetMMHeight(29700);
    TMetafileCanvas c(outer, 600, 600);
    for (int i = 0; i < copies; ++i) c.StretchDraw(Rect(0, i * 100, 500, i * 100 + 100), inner);
    return outer;
  };
  const TMetafile once = framed(1), twice = framed(2);
  EXPECT_GT(once.ContentBytes(), inner.ContentBytes());
  EXPECT_LT(twice.ContentBytes() - once.ContentBytes(), inner.ContentBytes() / 4);
}
