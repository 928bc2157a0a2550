// Running text: the line layout of TextUtils on its own, then StringListOut and TextOutFile
// on a page, with the Japanese line-breaking rules. Characters are 37 units wide (Latin
// letters 18.5 where a case says so) in a 37-unit font on a 254-dpi printer.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <numeric>

#include "TypesetFixture.h"
#include "platform/core/Exceptions.h"
#include "platform/core/QtText.h"

using namespace vx;

namespace {

// Twips of a length in report units at 254 dots per inch.
double Twips(double units) { return units * 1440.0 / 254; }

// Joins the advances with commas so a failed check prints the whole array; an empty array gives an
// empty string.
std::string Join(const TDXArray& dx) {
  std::string s;
  for (Integer d : dx) s += (s.empty() ? "" : ",") + std::to_string(d);
  return s;
}

}  // namespace

// One call of LayoutTextLine and what it must give: count is how many characters the line takes,
// dx their advances in report units, offset how far the line moves right, and rest the text left
// for the next line.
struct LayoutCase {
  const char* name;
  const char16_t* text;
  double width;  // report units
  TFormatOptions options;
  // When set, printable ASCII gets half the em, 18.5 units, so Latin and Japanese widths can be
  // mixed in one case.
  bool halfWidthLatin;
  Integer count;
  std::vector<Integer> dx;  // empty: only the sum is checked
  // Checked in every case, so cases with an empty dx still pin the line's total width.
  Integer dxSum;
  Integer offset;
  const char16_t* rest;
};

// Each LayoutCase below runs as its own test, named by its name field.
class LayoutLine : public TypesetTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutLine, CountsAdvancesAndRest) {
  const LayoutCase& c = GetParam();
  // Characters 32 to 126 are the printable ASCII range. An advance of 0.5 em is 18.5 units in the
  // 37-unit font, so the expected arrays alternate 18 and 19 and stay within one unit of 18.5 per
  // character.
  if (c.halfWidthLatin)
    for (char16_t ch = 32; ch < 127; ++ch) fixed_->SetAdvance(ch, 0.5);
  TFont font;
  // The 37-unit font, given as a negative height like every font in these tests.
  font.SetHeight(-37);
  // Starting at -1 makes a call that never sets the outputs fail instead of passing on zeros.
  Integer offset = -1, count = -1;
  TDXArray dx;
  String rest;
  // Sizes go in as twips at 254 dpi: Twips(37) is about 209.8 and Twips(100) about 566.9.
  LayoutTextLine(c.text, font, 254, Twips(37), Twips(c.width), c.options, offset, count, dx, rest);
  EXPECT_EQ(count, c.count);
  if (!c.dx.empty()) EXPECT_EQ(Join(dx), Join(c.dx));
  // The sum is checked as well as each advance, because the running total is what puts the line's
  // last character on the edge.
  EXPECT_EQ(std::accumulate(dx.begin(), dx.end(), 0), c.dxSum) << "advances " << Join(dx);
  EXPECT_EQ(offset, c.offset);
  // Both sides become UTF-8 so a failure prints readable text.
  EXPECT_EQ(Utf8(rest), Utf8(c.rest));
}

// 100 units hold two 37-unit characters (74) with 26 to spare. Right alignment moves a lone
// character by 100 - 37 = 63, and centring moves it by 63 / 2 = 31. At 18.5 units, five Latin
// characters take 92.5, and the sixth would pass 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutLine,
    ::testing::Values(
        // Wref = 100 × 4096 / 37 ≈ 11070.3: two characters fit, the extra 2878.3 goes to the
        // first one's advance.
        LayoutCase{"JustifiedJapaneseMeetsBothEdges", u"あいうえ", 100, foJustify, false, 2, {63, 37}, 100, 0, u"うえ"},
        LayoutCase{"LastLineKeepsNaturalSpacing", u"あい", 100, foJustify, false, 2, {37, 37}, 74, 0, u""},
        LayoutCase{"EvenStretchesTheLastLineToo", u"あい", 100, foEven, false, 2, {63, 37}, 100, 0, u""},
        LayoutCase{"RightMovesByTheLeftover", u"あ", 100, foRight, false, 1, {37}, 37, 63, u""},
        LayoutCase{"CentreMovesByHalfTheLeftoverTruncated", u"あ", 100, foCenter, false, 1, {37}, 37, 31, u""},
        LayoutCase{"LatinBreaksAfterTheLastSpaceThatFits", u"ab cd ef", 100, TFormatOptions{}, true, 5, {18, 19, 18, 19, 18}, 92, 0, u"ef"},
        LayoutCase{"SpacesAtABreakAreAllDropped", u"ab cd   ef", 100, TFormatOptions{}, true, 5, {}, 92, 0, u"ef"},
        LayoutCase{"JustifiedLatinStretchesAtTheSpace", u"ab cd ef", 100, foJustify, true, 5, {18, 26, 19, 18, 19}, 100, 0, u"ef"},
        LayoutCase{"LatinWordWithoutSpaceBreaksHard", u"abcdefghij", 100, TFormatOptions{}, true, 5, {}, 92, 0, u"fghij"},
        LayoutCase{"IdeographicSpaceIndentIsNoBreak", u"\u3000あいう", 100, foJustify, false, 2, {37, 37}, 74, 0, u"いう"},
        LayoutCase{"CharacterWiderThanTheLineStandsAlone", u"あい", 20, foJustify, false, 1, {0}, 0, 0, u"い"},
        LayoutCase{"JapaneseBreaksBeforeLatinAfterAKanji", u"日本abcd", 100, TFormatOptions{}, true, 2, {37, 37}, 74, 0, u"abcd"}),
    [](const auto& info) { return std::string(info.param.name); });

// A pair kerning of -0.25 em is -9.25 units, so A before V advances 27.75. The other advances stay
// 37, and the line's total is 101.75.
TEST_F(TypesetTest, KerningComesFromTheFontsOwnPairs) {
  fixed_->SetKerning(u'A', u'V', -0.25);
  TFont font;
  font.SetHeight(-37);
  Integer offset = 0, count = 0;
  TDXArray dx;
  String rest;
  LayoutTextLine(u"AVA", font, 254, Twips(37), Twips(1000), foKerning, offset, count, dx, rest);
  EXPECT_EQ(Join(dx), "28,37,37");  // 27.75, then the running total keeps the sum right
  // Without foKerning the same pair keeps its plain 37-unit advances, so kerning only applies when
  // asked for.
  LayoutTextLine(u"AVA", font, 254, Twips(37), Twips(1000), TFormatOptions{}, offset, count, dx, rest);
  EXPECT_EQ(Join(dx), "37,37,37");
}

// --- the line-breaking rules on their own ---

struct RuleCase {
  const char* name;
  // True tests PushLineEndChars, which moves opening brackets from the end of the line to the next
  // one. False tests PullLineStartChars, which pulls closing marks from the next line's start onto
  // this one. count is the line's length before, cnt the most that may move, and countAfter the
  // length after.
  bool push;
  const char16_t* text;
  Integer count, cnt;
  const char16_t* moved;
  Integer countAfter;
};

class BreakRule : public TypesetTest, public ::testing::WithParamInterface<RuleCase> {};

// The push cases show the rule keeps at least one character on the line: "「「う" with count 2 moves
// only one bracket.
TEST_P(BreakRule, MovesAtMostCntCharactersOfItsTable) {
  const RuleCase& c = GetParam();
  Integer count = c.count;
  String moved;
  // For a push, text is the line followed by what comes after it. For a pull, text is what follows
  // the line, and count grows by the number of characters pulled.
  if (c.push) TTestvxPrev::PushLineEndChars(c.text, count, c.cnt, moved);
  else TTestvxPrev::PullLineStartChars(c.text, count, c.cnt, moved);
  EXPECT_EQ(Utf8(moved), Utf8(c.moved));
  EXPECT_EQ(count, c.countAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, BreakRule,
    ::testing::Values(
        RuleCase{"PushOneOpeningBracket", true, u"あい「う", 3, 2, u"「", 2},
        RuleCase{"PushTwoInTheirOrder", true, u"あ（「う", 3, 2, u"（「", 1},
        RuleCase{"PushStopsAtCnt", true, u"あ（「う", 3, 1, u"「", 2},
        RuleCase{"PushLeavesTheFirstCharacter", true, u"「「う", 2, 2, u"「", 1},
        RuleCase{"PushIgnoresClosingMarks", true, u"あい。", 3, 2, u"", 3},
        RuleCase{"PushOffWithCntZero", true, u"あい「", 3, 0, u"", 3},
        RuleCase{"PullFullStop", false, u"。う", 2, 1, u"。", 3},
        RuleCase{"PullPairWithCntTwo", false, u"。」」う", 2, 2, u"。」", 4},
        RuleCase{"PullHalfWidthStopIsNotInTheTable", false, u"｡う", 2, 2, u"", 2},
        RuleCase{"PullOffWithCntZero", false, u"、う", 2, 0, u"", 2},
        RuleCase{"PullFromEmptyText", false, u"", 2, 2, u"", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// --- StringListOut on a page ---

class ListOutTest : public TypesetTest {
 protected:
  // Every ListOutTest begins its page in the constructor, so each test body can draw at once.
  ListOutTest() { Begin(); }
  // The list is built on the heap and handed back owned, so tests can pass it by reference to
  // StringListOut, which consumes it.
  static std::unique_ptr<TStringList> List(std::initializer_list<const char16_t*> items) {
    auto l = std::make_unique<TStringList>();
    for (const char16_t* s : items) l->Add(s);
    return l;
  }
  // Rows by their top y (baseline less the 30-unit ascent), each with its glyphs.
  std::map<double, std::vector<TDrawnGlyph>> RowsByTop() {
    std::map<double, std::vector<TDrawnGlyph>> out;
    // Tops are rounded so they can serve as exact map keys, and the map orders rows from top to
    // bottom. Two rows with the same top would keep only the later one.
    for (auto& [baseline, row] : Rows(Glyphs(Finish()))) out[std::round(baseline - 30)] = row;
    return out;
  }
};

// An empty list returns the top, 300, untouched. One empty string still takes a 50-unit row,
// giving 350, and is removed from the list.
TEST_F(ListOutTest, EmptyListReturnsTopAndEmptyItemUsesARow) {
  TStringList none;
  EXPECT_EQ(engine_->StringListOut(none, foJustify, 100, 200, 300, 1000, 50, 2), 300);
  auto one_ = List({u""});
  TStringList& one = *one_;
  EXPECT_EQ(engine_->StringListOut(one, foJustify, 100, 200, 300, 1000, 50, 2), 350);
  EXPECT_EQ(one.Count(), 0);
}

TEST_F(ListOutTest, StopsAtTheBottomLimitAndContinuesOnTheNextCall) {
  auto sl_ = List({u"あいうえおかきくけこさしすせそ", u"たち"});
  TStringList& sl = *sl_;
  // Two characters fit in 100 units. Rows start at 100, 150 and 200: a row whose top lies on
  // Yb is still printed.
  EXPECT_EQ(engine_->StringListOut(sl, TFormatOptions{}, 100, 200, 100, 200, 50, 2), 250);
  // The first call fits three rows, 100, 150 and 200, which take "あいうえおか". The rest of the first
  // string stays in the list, and the second string is not touched.
  ASSERT_EQ(sl.Count(), 2);
  EXPECT_EQ(Utf8(sl.Strings(0)), Utf8(u"きくけこさしすせそ"));
  EXPECT_EQ(Utf8(sl.Strings(1)), Utf8(u"たち"));
  // The nine characters left take rows 1000 to 1200 (2, 2, 2, 2 and 1 characters), "たち" takes
  // 1250, and the call returns the next row, 1300.
  EXPECT_EQ(engine_->StringListOut(sl, TFormatOptions{}, 100, 200, 1000, 2000, 50, 2), 1300);
  EXPECT_EQ(sl.Count(), 0);
  auto rows = RowsByTop();
  const std::pair<double, const char16_t*> want[] = {
      {100, u"あい"},  {150, u"うえ"},  {200, u"おか"},  {1000, u"きく"}, {1050, u"けこ"},
      {1100, u"さし"}, {1150, u"すせ"}, {1200, u"そ"},   {1250, u"たち"}};
  // Three rows from the first call and six from the second.
  ASSERT_EQ(rows.size(), std::size(want));
  for (auto [top, text] : want) {
    ASSERT_TRUE(rows.count(top)) << "no row at " << top;
    EXPECT_TRUE(Spells(rows.at(top), text)) << "row at " << top << " should read " << Utf8(text);
  }
}

// With the top below the limit nothing fits: nothing is drawn and nothing leaves the list
// (taking the distance either way round would print below the limit and lose the text).
TEST_F(ListOutTest, TopBelowTheLimitPrintsNothingAndKeepsTheText) {
  auto sl_ = List({u"あいう", u""});
  TStringList& sl = *sl_;
  // The top, 300, comes back unchanged because no row was started.
  EXPECT_EQ(engine_->StringListOut(sl, foJustify, 100, 200, 300, 200, 50, 2), 300);
  EXPECT_EQ(sl.Count(), 2);
  EXPECT_EQ(Utf8(sl.Strings(0)), Utf8(u"あいう"));
  EXPECT_TRUE(Glyphs(Finish()).empty());
}

// "あい" fills the 100-unit line, and cnt 1 pulls "。" up, making 111 units. The 11 extra units come
// out of the first gap: あ at 100, い at 126 and 。 at 163, whose 37 units end at 200.
TEST_F(ListOutTest, PulledFullStopShrinksTheGapAndTheLineStillEndsAtTheEdge) {
  auto sl_ = List({u"あい。う"});
  TStringList& sl = *sl_;
  engine_->StringListOut(sl, foJustify, 100, 200, 100, 1000, 50, 1);
  auto rows = RowsByTop();
  ASSERT_EQ(rows.size(), 2u);
  const auto& first = rows.at(100);
  ASSERT_TRUE(Spells(first, u"あい。"));
  EXPECT_NEAR(first[0].origin.x(), 100, 1e-6);
  EXPECT_NEAR(first[1].origin.x(), 126, 1e-6);
  EXPECT_NEAR(first[2].origin.x(), 163, 1e-6);
  EXPECT_TRUE(Spells(rows.at(150), u"う"));
}

struct KinsokuCase {
  const char* name;
  const char16_t* text;
  // width is the column width from x = 100. rows lists the expected text of each row, top to
  // bottom.
  Integer width, cnt;
  std::vector<const char16_t*> rows;
};

class Kinsoku : public ListOutTest, public ::testing::WithParamInterface<KinsokuCase> {};

TEST_P(Kinsoku, NoLineBeginsWithAClosingMarkOrEndsWithAnOpeningOne) {
  const KinsokuCase& c = GetParam();
  auto sl_ = List({c.text});
  TStringList& sl = *sl_;
  // A 170-unit column holds four characters (148 units); a 100-unit one holds two.
  engine_->StringListOut(sl, foJustify, 100, 100 + c.width, 100, 5000, 50, c.cnt);
  auto rows = RowsByTop();
  ASSERT_EQ(rows.size(), c.rows.size());
  size_t i = 0;
  // Map iteration goes from top to bottom, so i follows the order of c.rows.
  for (auto& [top, row] : rows) {
    EXPECT_TRUE(Spells(row, c.rows[i])) << "row " << i << " should read " << Utf8(c.rows[i]);
    ++i;
  }
}

// With cnt 2, no more than two closing marks are pulled, so a third one starts the next row. With
// cnt 0 the rules are off, and "。" may begin a row.
INSTANTIATE_TEST_SUITE_P(
    Rules, Kinsoku,
    ::testing::Values(
        KinsokuCase{"FullStopPulledUp", u"あい。うえ", 100, 1, {u"あい。", u"うえ"}},
        KinsokuCase{"PairPulledWithCntTwo", u"あい。」うえ", 100, 2, {u"あい。」", u"うえ"}},
        KinsokuCase{"ThirdClosingMarkIsNot", u"あい。」」う", 100, 2, {u"あい。」", u"」う"}},
        KinsokuCase{"OpeningBracketPushedDown", u"あいう「えお", 170, 2, {u"あいう", u"「えお"}},
        KinsokuCase{"TwoBracketsMoveTogether", u"あい「「えお", 170, 2, {u"あい", u"「「えお"}},
        KinsokuCase{"RulesOffBreakAnywhere", u"あい。うえ", 100, 0, {u"あい", u"。う", u"え"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The layout stretched "あいう「" to 170; without the bracket the line must still end there,
// the moved character's width and the stretch "う" had been given both going into the gaps.
TEST_F(ListOutTest, PushedBracketLeavesTheLineEndInPlace) {
  auto sl_ = List({u"あいう「えお"});
  TStringList& sl = *sl_;
  engine_->StringListOut(sl, foJustify, 100, 270, 100, 5000, 50, 2);
  auto rows = RowsByTop();
  const auto& first = rows.at(100);
  ASSERT_TRUE(Spells(first, u"あいう"));
  EXPECT_NEAR(first[0].origin.x(), 100, 1e-6);
  // The last character's 37 units end on the right edge at 270.
  EXPECT_NEAR(first[2].origin.x() + 37, 270, 1e-6);
  // The 59 units left after three characters (170 - 111) split evenly over the two gaps, 29.5
  // each, so adjacent origins are 66.5 apart.
  EXPECT_NEAR(first[1].origin.x() - first[0].origin.x(), first[2].origin.x() - first[1].origin.x(), 1.0);
}

// Nine characters in a 170-unit column make rows of 4, 4 and 1. The last row is not stretched, so
// its lone character stays at the left edge.
TEST_F(ListOutTest, JustifiedRowsMeetTheRightEdgeButTheLastOne) {
  auto sl_ = List({u"あいうえおかきくけ"});
  TStringList& sl = *sl_;
  engine_->StringListOut(sl, foJustify, 100, 270, 100, 5000, 50, 2);
  auto rows = RowsByTop();
  ASSERT_EQ(rows.size(), 3u);  // 4 + 4 + 1
  EXPECT_NEAR(rows.at(100).back().origin.x() + 37, 270, 1e-6);
  EXPECT_NEAR(rows.at(150).back().origin.x() + 37, 270, 1e-6);
  EXPECT_NEAR(rows.at(200).back().origin.x(), 100, 1e-6);
}

// Both pictures go on the same page: the right-aligned one at top 100 and the centred one at top
// 200.
TEST_F(ListOutTest, RightAndCentreMoveTheShortLastLine) {
  auto right_ = List({u"あ"});
  TStringList& right = *right_;
  engine_->StringListOut(right, foRight, 100, 200, 100, 5000, 50, 2);
  auto centre_ = List({u"あ"});
  TStringList& centre = *centre_;
  engine_->StringListOut(centre, foCenter, 100, 200, 200, 5000, 50, 2);
  auto rows = RowsByTop();
  EXPECT_NEAR(rows.at(100).front().origin.x() + 37, 200, 1e-6);
  // The leftover is 100 - 37 = 63. 63 / 2 is integer division, so the expected x is 131, matching
  // the truncation in the layout.
  EXPECT_NEAR(rows.at(200).front().origin.x(), 100 + 63 / 2, 1e-6);
}

TEST_F(ListOutTest, CharacterWiderThanTheColumnOverflowsAlone) {
  auto sl_ = List({u"あい"});
  TStringList& sl = *sl_;
  // A 20-unit column is narrower than one character, so each character takes a row of its own:
  // rows at 100 and 150, returning 200.
  EXPECT_EQ(engine_->StringListOut(sl, foJustify, 100, 120, 100, 5000, 50, 2), 200);
  auto rows = RowsByTop();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(Spells(rows.at(100), u"あ"));
  EXPECT_TRUE(Spells(rows.at(150), u"い"));
}

// A font engine that counts the characters it is asked to measure.
class TCountingEngine : public TFixedFontEngine {
 public:
  // Adds the number of UTF-16 units measured in each call, then measures as the fixed engine does.
  void Advances(const TFontKey& key, StringView text, std::vector<double>& out) override {
    measured += text.size();
    TFixedFontEngine::Advances(key, text, out);
  }
  size_t measured = 0;
};

// A paragraph of n characters costs measuring in proportion to n, not n² / line length.
TEST_F(ListOutTest, LongParagraphIsMeasuredInLinearTime) {
  // The shared_ptr owns the engine, and the raw pointer is only used to read and reset the counter
  // while scoped keeps it alive.
  auto* counting = new TCountingEngine;
  TScopedFontEngine scoped{std::shared_ptr<TFontEngine>(counting)};
  const String paragraph(20000, u'あ');
  TStringList sl;
  sl.Add(paragraph);
  counting->measured = 0;
  // Two characters per 100-unit row with a row pitch of 1 give 10000 rows, all above the 1000000
  // limit, so the paragraph is used up. Measuring each line's remaining text again would cost
  // about n² / 4, far above the 8n bound of 160000.
  engine_->StringListOut(sl, foJustify, 100, 200, 0, 1000000, 1, 2);
  EXPECT_EQ(sl.Count(), 0);
  EXPECT_LT(counting->measured, 8 * paragraph.size()) << "measured " << counting->measured;
  counting->measured = 0;
  TRect r = Rect(0, 0, 100, 100);
  String words;
  // 5000 words of "abc " make 20000 units. Word-wrapping them while computing the rectangle must
  // stay linear as well.
  for (int i = 0; i < 5000; ++i) words += u"abc ";
  C().DrawText(words, r, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_LT(counting->measured, 8 * words.size()) << "measured " << counting->measured;
}

// --- TextOutFile ---

struct FileCase {
  const char* name;
  // The raw file contents, written unchanged to disk.
  std::string bytes;
};

class TextFile : public ListOutTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(TextFile, ReadsEveryEncodingAsTheSameText) {
  QTemporaryDir dir;
  const QString path = dir.filePath("text.txt");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(GetParam().bytes.data(), qint64(GetParam().bytes.size()));
  f.close();
  // Text starts at y 100 between x 100 and 300, with 50-unit rows.
  const Integer y = engine_->TextOutFile(100, 100, 300, 50, FromQString(path));
  // Two rows at 100 and 150 give 200, so a final line end does not add an empty third row.
  EXPECT_EQ(y, 200);
  auto rows = RowsByTop();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(Spells(rows.at(100), u"あいう"));
  EXPECT_TRUE(Spells(rows.at(150), u"AB"));
}

// The cases differ in encoding and line ends (CR LF or LF, with or without one at the end of the
// file), yet each must give the same two rows.
INSTANTIATE_TEST_SUITE_P(
    Encodings, TextFile,
    ::testing::Values(
        FileCase{"Utf8WithMark", "\xEF\xBB\xBF\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\r\nAB\r\n"},
        FileCase{"Utf16LittleEndian", std::string("\xFF\xFE\x42\x30\x44\x30\x46\x30\x0A\x00\x41\x00\x42\x00", 14)},
        FileCase{"Utf16BigEndian", std::string("\xFE\xFF\x30\x42\x30\x44\x30\x46\x00\x0A\x00\x41\x00\x42", 14)},
        FileCase{"ShiftJis", "\x82\xA0\x82\xA2\x82\xA4\r\nAB"},
        // Without a mark, text that is valid UTF-8 is taken as UTF-8 (Shift_JIS text with
        // kana or kanji is practically never valid UTF-8).
        FileCase{"Utf8WithoutMark", "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\nAB"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListOutTest, TextFileMissingRaisesAndEmptyReturnsTop) {
  QTemporaryDir dir;
  // A missing file raises EFOpenError. An empty file draws nothing and returns the top, 100,
  // unchanged.
  EXPECT_THROW(engine_->TextOutFile(100, 100, 300, 50, FromQString(dir.filePath("none.txt"))),
               EFOpenError);
  QFile f(dir.filePath("empty.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  EXPECT_EQ(engine_->TextOutFile(100, 100, 300, 50, FromQString(dir.filePath("empty.txt"))), 100);
  EXPECT_TRUE(Glyphs(Finish()).empty());
}

// Rows stop at the bottom margin line; the rest of the file is dropped, not drawn off the page.
TEST_F(ListOutTest, TextFileStopsAtTheBottomMargin) {
  QTemporaryDir dir;
  QFile f(dir.filePath("long.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // 200 one-character lines, far more than the space left above the margin.
  for (int i = 0; i < 200; ++i) f.write("\xE3\x81\x82\n");
  f.close();
  const Integer limit = engine_->PaperHeight() - engine_->BottomMargin();
  const Integer y = engine_->TextOutFile(limit - 120, 100, 300, 50, FromQString(dir.filePath("long.txt")));
  // Rows at limit - 120, limit - 70 and limit - 20 fit. The next would start at limit + 30, past
  // the margin line, so printing stops there.
  EXPECT_EQ(y, limit - 120 + 150);  // rows at limit-120, -70 and -20
  auto rows = RowsByTop();
  EXPECT_EQ(rows.size(), 3u);
  for (auto& [top, row] : rows) EXPECT_LE(top, limit);
}
