// The text a recorded page gives back: the characters each run was drawn with, also where
// two characters share one glyph of the face, and the face's own character map for runs
// that came without their characters.
#include <gtest/gtest.h>

#include <QFont>
#include <QRawFont>
#include <memory>
#include <vector>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/CanvasOps.h"
#include "platform/graphics/Fonts.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/PageText.h"
#include "platform/graphics/PaintOp.h"

using namespace vx;

namespace {

// The installed IPA face draws each of these pairs with one glyph: U+00A5 and U+FFE5,
// U+301C and U+FF5E.
constexpr char16_t kFace[] = u"IPAPGothic";

struct DrawnCase {
  const char* name;
  const char16_t* text;
  int escapement;  // tenths of a degree
  const char16_t* face;
};

class DrawnText : public ::testing::TestWithParam<DrawnCase> {};

QRawFont FaceOf(const char16_t* family, int pixels) {
  QFont qf(QString::fromStdU16String(family));
  qf.setPixelSize(pixels);
  return QRawFont::fromFont(qf);
}

// A page recorded at 254 dpi (a pixel of the recording is a tenth of a millimetre) that holds
// one run of glyphs of raw, drawn without its characters.
TMetafile GlyphRunPage(const QRawFont& raw, const QList<quint32>& glyphs,
                       const QList<QPointF>& positions) {
  TMetafile page;
  page.SetMMWidth(1000);
  page.SetMMHeight(1000);
  {
    TMetafileCanvas c(page, 254, 254);  // ends the recording when it goes
    TGlyphOp op;
    op.run.setRawFont(raw);
    op.run.setGlyphIndexes(glyphs);
    op.run.setPositions(positions);
    TCanvasOps::Emit(c, std::move(op));
  }
  return page;
}

String Joined(const TMetafile& page) {
  String all;
  for (const TPageTextRun& run : PageTextRuns(page)) all += run.Text;
  return all;
}

TEST_P(DrawnText, ReadsBackAsDrawn) {
  TMetafile page;
  page.SetMMWidth(21000);
  page.SetMMHeight(29700);
  {
    TMetafileCanvas c(page, 254, 254);
    c.Font().SetName(GetParam().face);
    c.Font().SetHeight(-40);
    c.Font().SetEscapement(GetParam().escapement);
    c.TextOut(300, 1000, GetParam().text);
  }
  EXPECT_EQ(ToUtf8(Joined(page)), ToUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DrawnText,
    ::testing::Values(DrawnCase{"FullWidthYen", u"￥1,234", 0, kFace},
                      DrawnCase{"HalfWidthYen", u"¥1,234", 0, kFace},
                      DrawnCase{"FullWidthTilde", u"10～20", 0, kFace},
                      DrawnCase{"WaveDash", u"10〜20", 0, kFace},
                      DrawnCase{"FullWidthYenTurned", u"合計￥500", 900, kFace},
                      DrawnCase{"FullWidthYenInAVerticalFace", u"合計￥500", 2700, u"@IPAPGothic"},
                      DrawnCase{"OutsideTheBasicPlane", u"野家￥𠮷", 0, kFace}),
    [](const auto& info) { return std::string(info.param.name); });

// A run recorded without its characters (an older recording, or one made by other means)
// still reads through the face's character map.
TEST(DrawnText, RunWithoutCharactersReadsThroughTheFace) {
  const QRawFont raw = FaceOf(kFace, 40);
  ASSERT_TRUE(raw.isValid());
  const TMetafile page = GlyphRunPage(raw, raw.glyphIndexesForString(QStringLiteral("A\u00A5B")),
                                      {QPointF(10, 50), QPointF(40, 50), QPointF(70, 50)});
  EXPECT_EQ(ToUtf8(Joined(page)), "A\u00A5B");
}

// The cell of a run's last glyph ends at the glyph's own advance, as the face's engine gives
// it, whether the reader learns the faces as it reads or is given them learnt beforehand
// (as a read on other threads is).
struct AdvanceCase {
  const char* name;
  const char16_t* face;
  const char16_t* text;  // the last character's glyph is the one measured
};

class LastAdvance : public ::testing::TestWithParam<AdvanceCase> {};

TEST_P(LastAdvance, EndsTheLastCell) {
  const QRawFont raw = FaceOf(GetParam().face, 37);
  ASSERT_TRUE(raw.isValid());
  const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromStdU16String(GetParam().text));
  ASSERT_EQ(glyphs.size(), 2);
  const TMetafile page = GlyphRunPage(raw, glyphs, {QPointF(10, 50), QPointF(60, 50)});
  const double expected =
      raw.advancesForGlyphIndexes(QList<quint32>{glyphs[1]}, QRawFont::UseDesignMetrics)[0].x();
  auto faces = std::make_shared<TPageTextFaces>();
  faces->Learn(page);
  for (const bool learnt : {false, true}) {
    TPageTextReader reader(learnt ? faces : nullptr);
    std::vector<TPageTextRun> runs;
    ASSERT_EQ(reader.Read(page, runs), 1u);
    ASSERT_EQ(runs[0].Boxes.size(), 2u);
    const TPageTextBox& last = runs[0].Boxes[1];
    EXPECT_NEAR(last.Left, 60, 1e-9);
    EXPECT_NEAR(last.Right - last.Left, expected, 1.0 / 32)
        << (learnt ? "faces learnt beforehand" : "faces learnt while reading");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faces, LastAdvance,
    ::testing::Values(AdvanceCase{"ProportionalKana", u"IPAPGothic", u"Aッ"},
                      AdvanceCase{"ProportionalLatin", u"IPAPGothic", u"Aw"},
                      AdvanceCase{"FixedPitchKanji", u"IPAMincho", u"A漢"},
                      AdvanceCase{"FaceOfAThousandUnitsToTheEm", u"Noto Sans CJK JP", u"Ai"}),
    [](const auto& info) { return std::string(info.param.name); });

// A page keeps only the characters the face's map would not give back, a few bytes each:
// the same page drawn with the characters the map gives takes fewer bytes.
TEST(DrawnText, OnlyCharactersTheMapCannotGiveBackAreKept) {
  auto bytes = [](const String& text) {
    TMetafile page;
    page.SetMMWidth(21000);
    page.SetMMHeight(29700);
    {
      TMetafileCanvas c(page, 254, 254);
      c.Font().SetName(kFace);
      c.Font().SetHeight(-40);
      for (int line = 0; line < 50; ++line) c.TextOut(300, 100 + 50 * line, text);
    }
    return page.ContentBytes();
  };
  const size_t halfWidth = bytes(u"売上 ¥1,234 〜 ¥5,678"), fullWidth = bytes(u"売上 ￥1,234 ～ ￥5,678");
  EXPECT_GT(fullWidth, halfWidth) << "the characters the face cannot give back are kept";
  EXPECT_LE(fullWidth, halfWidth + 50 * 16) << "at most a few bytes per kept character";
}


// The boxes of a recorded page drawn into another one, moved, scaled or mirrored (the common
// case, read without general mapping), are its own boxes mapped onto the target rectangle.
struct PlacedCase {
  const char* name;
  TRect target;  // where the 1000 x 500 inner page is drawn; reversed edges mirror it
};

void PrintTo(const PlacedCase& c, std::ostream* os) { *os << c.name; }

class PlacedText : public ::testing::TestWithParam<PlacedCase> {};

TEST_P(PlacedText, BoxesFollowThePlacement) {
  TMetafile inner;
  inner.SetMMWidth(10000);
  inner.SetMMHeight(5000);
  {
    TMetafileCanvas c(inner, 254, 254);
    c.Font().SetName(kFace);
    c.Font().SetHeight(-40);
    c.TextOut(50, 50, u"合計 abc");
    c.TextOut(400, 300, u"東京");
  }
  const TRect t = GetParam().target;
  TMetafile page;
  page.SetMMWidth(21000);
  page.SetMMHeight(29700);
  {
    TMetafileCanvas c(page, 254, 254);
    c.StretchDraw(t, inner);
  }
  const std::vector<TPageTextRun> drawn = PageTextRuns(inner), placed = PageTextRuns(page);
  ASSERT_EQ(placed.size(), drawn.size());
  const double sx = (t.Right - t.Left) / 1000.0, sy = (t.Bottom - t.Top) / 500.0;
  for (size_t r = 0; r < drawn.size(); ++r) {
    ASSERT_EQ(ToUtf8(placed[r].Text), ToUtf8(drawn[r].Text));
    for (size_t i = 0; i < drawn[r].Boxes.size(); ++i) {
      const TPageTextBox& d = drawn[r].Boxes[i];
      const TPageTextBox& p = placed[r].Boxes[i];
      const double l = t.Left + sx * d.Left, rt = t.Left + sx * d.Right;
      const double tp = t.Top + sy * d.Top, bt = t.Top + sy * d.Bottom;
      SCOPED_TRACE("run " + std::to_string(r) + ", unit " + std::to_string(i));
      EXPECT_NEAR(p.Left, std::min(l, rt), 1e-6);
      EXPECT_NEAR(p.Right, std::max(l, rt), 1e-6);
      EXPECT_NEAR(p.Top, std::min(tp, bt), 1e-6);
      EXPECT_NEAR(p.Bottom, std::max(tp, bt), 1e-6);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Placements, PlacedText,
    ::testing::Values(PlacedCase{"Moved", TRect(100, 100, 1100, 600)},
                      PlacedCase{"Scaled", TRect(100, 100, 2100, 350)},
                      PlacedCase{"MirroredLeftToRight", TRect(1100, 100, 100, 600)},
                      PlacedCase{"MirroredTopToBottom", TRect(100, 600, 1100, 100)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
