// DrawText, TextOut and ExtTextOut: where the glyphs land, clipping and prefixes, with a
// font engine of fixed advances so every position is exact.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Export.h"
#include "platform/graphics/Fonts.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/PaintOp.h"
#include "support/TestNames.h"

using namespace vx;

namespace {

struct Glyphs {
  std::vector<QPointF> origins;  // baseline origins in device units
  std::vector<std::optional<QRectF>> clips;
};

Glyphs GlyphsOf(const TMetafile& mf) {
  Glyphs g;
  if (!mf.Content()) return g;
  for (const TPaintOp& op : mf.Content()->Ops()) {
    if (auto* run = std::get_if<TGlyphOp>(&op.body)) {
      for (const QPointF& p : run->run.positions()) {
        g.origins.push_back(op.xf.map(p));
        g.clips.push_back(op.clip);
      }
    }
  }
  return g;
}

// Canvas in MM_TEXT at 254 dpi, font em 20 (cell 20, ascent 16), every advance 10.
class TextCanvas : public ::testing::Test {
 protected:
  TScopedFontEngine engine{std::make_shared<TFixedFontEngine>(0.5, 0.8, 0.2)};
  TMetafile mf;
  std::unique_ptr<TMetafileCanvas> canvas;
  void SetUp() override {
    mf.SetMMWidth(100000);
    mf.SetMMHeight(100000);
    canvas = std::make_unique<TMetafileCanvas>(mf, 254, 254);
    canvas->Font().SetHeight(-20);
  }
  Glyphs Finish() {
    canvas.reset();
    return GlyphsOf(mf);
  }
};

struct AlignCase {
  unsigned flags;
  double x, y;  // expected top-left of the text cell
};

class DrawTextAlign : public TextCanvas, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(DrawTextAlign, PlacesTheCellInTheRectangle) {
  TRect r = Rect(100, 200, 400, 300);
  canvas->DrawText(u"abcd", r, DT_SINGLELINE | GetParam().flags);  // 40 wide, 20 high
  Glyphs g = Finish();
  ASSERT_EQ(g.origins.size(), 4u);
  EXPECT_DOUBLE_EQ(g.origins[0].x(), GetParam().x);
  EXPECT_DOUBLE_EQ(g.origins[0].y(), GetParam().y + 16);
  EXPECT_DOUBLE_EQ(g.origins[3].x(), GetParam().x + 30);
}

INSTANTIATE_TEST_SUITE_P(
    NineAnchors, DrawTextAlign,
    ::testing::Values(AlignCase{DT_LEFT | DT_TOP, 100, 200}, AlignCase{DT_CENTER, 230, 200},
                      AlignCase{DT_RIGHT, 360, 200}, AlignCase{DT_VCENTER, 100, 240},
                      AlignCase{DT_VCENTER | DT_CENTER, 230, 240},
                      AlignCase{DT_VCENTER | DT_RIGHT, 360, 240},
                      AlignCase{DT_BOTTOM, 100, 280}, AlignCase{DT_BOTTOM | DT_CENTER, 230, 280},
                      AlignCase{DT_BOTTOM | DT_RIGHT, 360, 280}),
    [](const auto& info) {
      const unsigned f = info.param.flags;
      const std::string v = (f & DT_VCENTER) ? "Middle" : (f & DT_BOTTOM) ? "Bottom" : "Top";
      const std::string h = (f & DT_CENTER) ? "Centre" : (f & DT_RIGHT) ? "Right" : "Left";
      return v + h;
    });

TEST_F(TextCanvas, DrawTextClipsToTheRectangleUnlessNoClip) {
  TRect r = Rect(100, 200, 130, 220);
  canvas->DrawText(u"abcdef", r, DT_SINGLELINE);
  TRect r2 = Rect(100, 300, 130, 320);
  canvas->DrawText(u"abcdef", r2, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_FALSE(canvas->ClipRect().has_value());  // the canvas clip is restored
  Glyphs g = Finish();
  ASSERT_EQ(g.origins.size(), 12u);
  ASSERT_TRUE(g.clips[0].has_value());
  EXPECT_EQ(*g.clips[0], QRectF(100, 200, 30, 20));
  EXPECT_FALSE(g.clips[6].has_value());
}

// Text that lies inside its rectangle is drawn without a clip (it would change nothing);
// one unit less room and it is clipped again.
TEST_F(TextCanvas, DrawTextThatFitsIsNotClipped) {
  TRect fits = Rect(100, 200, 140, 220), tight = Rect(100, 300, 139, 320);
  canvas->DrawText(u"abcd", fits, DT_SINGLELINE | DT_RIGHT);  // 40 wide
  canvas->DrawText(u"abcd", tight, DT_SINGLELINE | DT_RIGHT);
  Glyphs g = Finish();
  ASSERT_EQ(g.origins.size(), 8u);
  EXPECT_FALSE(g.clips[0].has_value());
  ASSERT_TRUE(g.clips[4].has_value());
  EXPECT_EQ(*g.clips[4], QRectF(100, 300, 39, 20));
}

TEST_F(TextCanvas, DrawTextPrefixUnderlinesAndDoubledAmpersandPrints) {
  TRect r = Rect(0, 0, 500, 100);
  canvas->SetBkMode(TRANSPARENT);
  canvas->DrawText(u"x&&y&z", r, DT_SINGLELINE);  // shows "x&yz", z underlined
  canvas.reset();
  Glyphs g = GlyphsOf(mf);
  ASSERT_EQ(g.origins.size(), 4u);
  EXPECT_DOUBLE_EQ(g.origins[3].x(), 30);
  std::vector<QRectF> underlines;
  for (const TPaintOp& op : mf.Content()->Ops())
    if (auto* s = std::get_if<TShapeOp>(&op.body)) underlines.push_back(op.xf.mapRect(s->rect));
  ASSERT_EQ(underlines.size(), 1u);
  EXPECT_DOUBLE_EQ(underlines[0].left(), 30);
  EXPECT_DOUBLE_EQ(underlines[0].right(), 40);
  EXPECT_GT(underlines[0].top(), 16);  // below the baseline
}

TEST_F(TextCanvas, DrawTextNoPrefixAndSingleLineKeepEverything) {
  TRect r = Rect(0, 0, 500, 100);
  canvas->DrawText(u"a&b\nc", r, DT_SINGLELINE | DT_NOPREFIX);
  Glyphs g = Finish();
  ASSERT_EQ(g.origins.size(), 4u);  // the line feed draws nothing but stays on the line
  EXPECT_DOUBLE_EQ(g.origins[3].y(), g.origins[0].y());
}

TEST_F(TextCanvas, CalcRectMeasuresWithoutDrawing) {
  TRect r = Rect(10, 20, 11, 21);
  EXPECT_EQ(canvas->DrawText(u"abc&d", r, DT_SINGLELINE | DT_CALCRECT), 20);
  EXPECT_EQ(r, Rect(10, 20, 50, 40));
  Glyphs g = Finish();
  EXPECT_TRUE(g.origins.empty());
}

TEST_F(TextCanvas, TextOutUsesTopLeftAndMovesPenPos) {
  canvas->TextOut(100, 50, u"abc");
  EXPECT_EQ(canvas->PenPos(), (TPoint{130, 50}));
  TFont rotated = canvas->Font();
  rotated.SetEscapement(900);  // upwards
  canvas->SelectFont(rotated);
  canvas->TextOut(100, 500, u"ab");
  Glyphs g = Finish();
  ASSERT_EQ(g.origins.size(), 5u);
  EXPECT_DOUBLE_EQ(g.origins[0].x(), 100);
  EXPECT_DOUBLE_EQ(g.origins[0].y(), 66);
  // Turned 90° counter-clockwise about (100, 500): the baseline is 16 to the right of the
  // reference point and the second character is 10 further up.
  EXPECT_NEAR(g.origins[3].x(), 116, 1e-9);
  EXPECT_NEAR(g.origins[3].y(), 500, 1e-9);
  EXPECT_NEAR(g.origins[4].y(), 490, 1e-9);
}

TEST_F(TextCanvas, OpaqueBrushGivesTextABackgroundClearDoesNot) {
  canvas->Brush().SetColor(clYellow);
  canvas->TextOut(0, 0, u"a");
  canvas->Brush().SetStyle(bsClear);
  canvas->TextOut(0, 100, u"a");
  canvas.reset();
  int fills = 0;
  for (const TPaintOp& op : mf.Content()->Ops()) fills += std::holds_alternative<TShapeOp>(op.body);
  EXPECT_EQ(fills, 1);
}

TEST_F(TextCanvas, ExtTextOutTakesTheAdvancesGiven) {
  std::vector<int> dx{63, 37};
  canvas->ExtTextOut(10, 0, 0, nullptr, u"日本", dx);
  Glyphs g = Finish();
  ASSERT_EQ(g.origins.size(), 2u);
  EXPECT_DOUBLE_EQ(g.origins[1].x() - g.origins[0].x(), 63);
}

TEST_F(TextCanvas, VerticalFaceStandsIdeographsAndTurnsLatin) {
  TFont v = canvas->Font();
  v.SetName(u"@ＭＳ 明朝");
  v.SetEscapement(2700);
  canvas->SelectFont(v);
  canvas->TextOut(500, 100, u"日a");
  canvas.reset();
  std::vector<QTransform> xfs;
  for (const TPaintOp& op : mf.Content()->Ops())
    if (std::holds_alternative<TGlyphOp>(op.body)) xfs.push_back(op.xf);
  ASSERT_EQ(xfs.size(), 2u);
  // The ideograph stands (no rotation left); the Latin letter runs down the column.
  int upright = 0, turned = 0;
  for (const QTransform& xf : xfs) {
    if (std::abs(xf.m12()) < 1e-9 && std::abs(xf.m11() - 1) < 1e-9) ++upright;
    if (std::abs(std::abs(xf.m12()) - 1) < 1e-9) ++turned;
  }
  EXPECT_EQ(upright, 1);
  EXPECT_EQ(turned, 1);
}


// --- text longer than what can show ---

// One way of drawing text into the clip (100..400) × (200..220) of the canvas: every advance
// is 10, so 30 characters show.
struct ClippedCase {
  const char* name;
  std::function<void(TCanvas&, const String&)> draw;
};

const TRect kCell = Rect(100, 200, 400, 220);

class ClippedText : public TextCanvas, public ::testing::WithParamInterface<ClippedCase> {
 protected:
  // The glyphs recorded for text of n characters.
  size_t Recorded(size_t n) {
    mf = TMetafile();
    mf.SetMMWidth(100000);
    mf.SetMMHeight(100000);
    canvas = std::make_unique<TMetafileCanvas>(mf, 254, 254);
    canvas->Font().SetHeight(-20);
    canvas->Brush().SetStyle(bsClear);
    String text(n, u'x');
    for (size_t i = 0; i < n; i += 7) text[i] = u'日';
    GetParam().draw(*canvas, text);
    return Finish().origins.size();
  }
};

// What lies beyond the clip is neither recorded nor shaped: a text of a million characters
// records what one of two thousand does, the few glyphs around what shows.
TEST_P(ClippedText, RecordsOnlyWhatCanShow) {
  const size_t some = Recorded(2000), huge = Recorded(1000000);
  EXPECT_EQ(huge, some) << "a million characters recorded " << huge << " glyphs, two thousand "
                        << some;
  EXPECT_GE(some, 30u) << "the 30 characters that show must be recorded";
  EXPECT_LE(some, 60u) << "beyond the clip only a margin of glyphs may be recorded";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ClippedText,
    ::testing::Values(
        ClippedCase{"CellLeft",
                    [](TCanvas& c, const String& t) {
                      TRect r = kCell;
                      c.DrawText(t, r, DT_SINGLELINE | DT_VCENTER);
                    }},
        ClippedCase{"CellCentre",
                    [](TCanvas& c, const String& t) {
                      TRect r = kCell;
                      c.DrawText(t, r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
                    }},
        ClippedCase{"CellRight",
                    [](TCanvas& c, const String& t) {
                      TRect r = kCell;
                      c.DrawText(t, r, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
                    }},
        ClippedCase{"TextOutInAClip",
                    [](TCanvas& c, const String& t) {
                      c.IntersectClipRect(kCell.Left, kCell.Top, kCell.Right, kCell.Bottom);
                      c.TextOut(kCell.Left - 5000, kCell.Top, t);
                    }},
        ClippedCase{"ExtTextOutClipped",
                    [](TCanvas& c, const String& t) {
                      c.ExtTextOut(kCell.Left, kCell.Top, ETO_CLIPPED, &kCell, t);
                    }},
        ClippedCase{"ExtTextOutWithAdvancesClipped",
                    [](TCanvas& c, const String& t) {
                      const std::vector<int> dx(t.size(), 10);
                      c.ExtTextOut(kCell.Left, kCell.Top, ETO_CLIPPED, &kCell, t, dx);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a clip, text far beyond the page (more than a page's size away) is not recorded
// either: a page shows its frame, and played as a picture it may show a little around it.
TEST_F(TextCanvas, TextFarBeyondThePageIsNotRecorded) {
  auto recorded = [&](size_t n) {
    TMetafile page;
    page.SetMMWidth(1000);  // 100 units wide
    page.SetMMHeight(1000);
    {
      TMetafileCanvas c(page, 254, 254);
      c.Font().SetHeight(-20);
      c.TextOut(-50000, 20, String(n, u'x'));  // 10 per character
    }
    size_t glyphs = 0;
    for (const TPaintOp& op : page.Content()->Ops())
      if (auto* g = std::get_if<TGlyphOp>(&op.body)) glyphs += size_t(g->run.glyphIndexes().size());
    return glyphs;
  };
  const size_t some = recorded(20000), huge = recorded(1000000);
  EXPECT_EQ(huge, some);
  EXPECT_GE(some, 10u) << "the page's own width must be drawn";
  EXPECT_LE(some, 60u) << "the glyphs from a page beyond on either side, with a margin";
}

// A small page (40 × 10 mm at 254 dpi) with a text cell clipped to (50..350) × (30..60), for
// comparing what shows.
struct TCellPage {
  TMetafile mf;
  TCellPage(const String& text, unsigned flags) {
    mf.SetMMWidth(4000);
    mf.SetMMHeight(1000);
    TMetafileCanvas c(mf, 254, 254);
    c.Font().SetHeight(-24);
    c.Brush().SetStyle(bsClear);
    TRect r = Rect(50, 30, 350, 60);
    c.DrawText(text, r, DT_SINGLELINE | DT_VCENTER | flags);
  }
};

struct ShowCase {
  const char* name;
  unsigned flags;
};

class WhatShows : public ::testing::TestWithParam<ShowCase> {
 protected:
  TScopedFontEngine engine{std::make_shared<TFixedFontEngine>(0.55, 0.8, 0.2)};
};

// Inside the cell the page looks exactly as with every glyph drawn (the same text drawn
// without a clip), and nothing shows outside it.
TEST_P(WhatShows, TheClippedCellLooksAsWithEveryGlyph) {
  String text;
  for (int i = 0; i < 400; ++i) text += String(u"Wjf日本¥") [size_t(i % 6)];
  const QImage clipped = RenderPage(TCellPage(text, GetParam().flags).mf, 254);
  const QImage all = RenderPage(TCellPage(text, GetParam().flags | DT_NOCLIP).mf, 254);
  ASSERT_EQ(clipped.size(), all.size());
  int differ = 0, outside = 0;
  for (int y = 0; y < clipped.height(); ++y)
    for (int x = 0; x < clipped.width(); ++x) {
      const bool in = x > 50 && x < 349 && y > 30 && y < 59;
      const bool edge = !in && x >= 49 && x <= 350 && y >= 29 && y <= 60;
      if (in && clipped.pixel(x, y) != all.pixel(x, y)) ++differ;
      if (!in && !edge && qGray(clipped.pixel(x, y)) != 255) ++outside;
    }
  EXPECT_EQ(differ, 0) << "pixels inside the cell that differ from the fully drawn text";
  EXPECT_EQ(outside, 0) << "pixels outside the cell that are not paper";
}

INSTANTIATE_TEST_SUITE_P(Alignments, WhatShows,
                         ::testing::Values(ShowCase{"Left", 0}, ShowCase{"Centre", DT_CENTER},
                                           ShowCase{"Right", DT_RIGHT}),
                         [](const auto& info) { return std::string(info.param.name); });

// A long text that fits records every glyph where it always did: the same runs as when the
// canvas has no clip at all.
TEST_F(TextCanvas, LongTextThatFitsRecordsTheSameRunsInAClip) {
  String text;
  for (int i = 0; i < 1500; ++i) text += String(u"ab日本¥c")[size_t(i % 6)];
  auto runs = [&](bool clipped) {
    TMetafile page;
    page.SetMMWidth(100000);
    page.SetMMHeight(100000);
    {
      TMetafileCanvas c(page, 254, 254);
      c.Font().SetHeight(-20);
      if (clipped) c.IntersectClipRect(0, 0, 40000, 1000);
      c.TextOut(50, 100, text);
      TRect r = Rect(50, 200, 15100, 300);
      c.DrawText(text, r, DT_SINGLELINE | DT_RIGHT);
    }
    std::vector<std::pair<std::vector<quint32>, std::vector<QPointF>>> out;
    for (const TPaintOp& op : page.Content()->Ops())
      if (auto* g = std::get_if<TGlyphOp>(&op.body)) {
        std::vector<QPointF> at;
        for (const QPointF& p : g->run.positions()) at.push_back(op.xf.map(p));
        const QList<quint32> idx = g->run.glyphIndexes();
        out.emplace_back(std::vector<quint32>(idx.begin(), idx.end()), at);
      }
    return out;
  };
  const auto plain = runs(false), inClip = runs(true);
  size_t glyphs = 0;
  for (const auto& r : plain) glyphs += r.first.size();
  EXPECT_EQ(glyphs, 2 * text.size());
  EXPECT_TRUE(plain == inClip) << "the runs recorded in a clip differ from those without one";
}

}  // namespace

// A recording takes a glyph run from the text code's own buffers, not as an operation; read
// back, it must hold what the same recording holds when every run comes to it as a TGlyphOp:
// glyphs, positions, transform, clip, colour, bold offset and characters.
class TOpRecorder : public TMetafileCanvas {
 public:
  using TMetafileCanvas::TMetafileCanvas;

 protected:
  void EmitGlyphs(const TGlyphRunData& run) override { TCanvas::EmitGlyphs(run); }
};

TEST(RecordedText, RunsFromTheTextBuffersReadBackAsRunsGivenAsOperations) {
  TScopedFontEngine engine{std::make_shared<TFixedFontEngine>(0.5, 0.8, 0.2)};
  auto draw = [](TCanvas& c) {
    c.Font().SetHeight(-20);
    c.Font().SetColor(clRed);
    TRect box(10, 10, 120, 40);
    c.DrawText(u"A-001 株式会社 ¥１２", box, DT_LEFT);  // clipped to the box
    TFont bold = c.Font();
    bold.SetStyle(TFontStyles{fsBold});
    c.SelectFont(bold);
    c.TextOut(30, 200, u"第01商事 計");
    TFont turned = c.Font();
    turned.SetName(u"@ＭＳ 明朝");
    turned.SetEscapement(2700);
    c.SelectFont(turned);
    c.TextOut(500, 100, u"日本a（ー）");
  };
  TMetafile fromBuffers, fromOps;
  for (TMetafile* mf : {&fromBuffers, &fromOps}) {
    mf->SetMMWidth(100000);
    mf->SetMMHeight(100000);
  }
  {
    TMetafileCanvas c(fromBuffers, 254, 254);
    draw(c);
  }
  {
    TOpRecorder c(fromOps, 254, 254);
    draw(c);
  }
  ASSERT_TRUE(fromBuffers.Content() && fromOps.Content());
  const std::vector<TPaintOp> got = fromBuffers.Content()->Ops();
  const std::vector<TPaintOp> want = fromOps.Content()->Ops();
  ASSERT_EQ(got.size(), want.size()) << "operations recorded";
  int runs = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].xf, want[i].xf) << "operation " << i;
    EXPECT_EQ(got[i].clip, want[i].clip) << "operation " << i;
    const auto* g = std::get_if<TGlyphOp>(&got[i].body);
    const auto* w = std::get_if<TGlyphOp>(&want[i].body);
    ASSERT_EQ(g != nullptr, w != nullptr) << "operation " << i << " changed its kind";
    if (!g) continue;
    ++runs;
    EXPECT_EQ(g->run.rawFont(), w->run.rawFont()) << "run " << i;
    EXPECT_EQ(g->run.glyphIndexes(), w->run.glyphIndexes()) << "run " << i;
    EXPECT_EQ(g->run.positions(), w->run.positions()) << "run " << i;
    EXPECT_EQ(g->color, w->color) << "run " << i;
    EXPECT_EQ(g->boldOffset, w->boldOffset) << "run " << i;
    EXPECT_EQ(g->text, w->text) << "run " << i;
  }
  EXPECT_GE(runs, 4) << "the texts drew fewer runs than they hold";
}
