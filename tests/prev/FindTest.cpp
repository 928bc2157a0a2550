// Find over the recorded pages: what matches (case, width, kana), where (page and rectangle
// in tenths of a millimetre), and how text drawn in pieces reads as lines.
#include <functional>

#include "PrevFixture.h"
#include "support/TestNames.h"

using namespace vx;

namespace {

// The fixture's font: 10.5 points = 37 tenths of a millimetre, every character 1 em wide.
constexpr int kEm = 37;

// An engine whose report is drawn by the test, page by page.
class TScriptedPrev : public TCustomvxPrev {
 public:
  using TCustomvxPrev::TCustomvxPrev;
  std::vector<std::function<void(TCustomvxPrev&)>> Pages;
  bool DrawReport() override {
    BeginReport();
    for (size_t p = 0; p < Pages.size(); ++p) {
      if (p > 0) NewPage();
      Pages[p](*this);
    }
    EndReport();
    return true;
  }
};

std::string Describe(const std::vector<TvxPrevFoundText>& found) {
  std::string s;
  for (const auto& f : found)
    s += "page " + std::to_string(f.Page) + " (" + std::to_string(f.Rect.Left) + "," +
         std::to_string(f.Rect.Top) + ")-(" + std::to_string(f.Rect.Right) + "," +
         std::to_string(f.Rect.Bottom) + ") ";
  return s.empty() ? "nothing" : s;
}

class FindTest : public PrevTest {
 protected:
  TScriptedPrev& Run(std::vector<std::function<void(TCustomvxPrev&)>> pages) {
    engine_.Pages = std::move(pages);
    engine_.DrawReport();
    return engine_;
  }
  // The box of text drawn with its cell's top-left corner at (x, y), n characters wide: the
  // left edge is exact, the top and bottom lie around the cell (the face's own ascent and
  // descent), the right edge within the last glyph's own advance.
  static void ExpectBox(const TvxPrevFoundText& f, int page, int x, int y, int n,
                        const char* where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(f.Page, page);
    EXPECT_EQ(f.Rect.Left, x);
    EXPECT_LE(f.Rect.Top, y + kEm / 5);
    EXPECT_GE(f.Rect.Bottom, y + kEm * 4 / 5);
    EXPECT_LE(f.Rect.Bottom - f.Rect.Top, 2 * kEm);
    EXPECT_GT(f.Rect.Right, x + (n - 1) * kEm);
    EXPECT_LE(f.Rect.Right, x + n * kEm + 1);
  }
  TMemoryPrinter& printer_ = AddExactPrinter(u"TEST LASER");  // before the engine binds
  TScriptedPrev engine_{nullptr};
};

}  // namespace

TEST_F(FindTest, NothingBeforeARunAndNothingForBlankText) {
  EXPECT_TRUE(engine_.FindText(u"abc").empty());
  Run({[](TCustomvxPrev& e) { e.TextOut(100, 100, u"abc"); }});
  EXPECT_TRUE(engine_.FindText(u"").empty());
  EXPECT_TRUE(engine_.FindText(u"   　").empty()) << "white space alone finds nothing";
  EXPECT_TRUE(engine_.FindText(u"abd").empty()) << Describe(engine_.FindText(u"abd"));
  EXPECT_EQ(engine_.FindText(u" abc ").size(), 1u) << "the search text is trimmed";
}

TEST_F(FindTest, MatchesOnBothSidesOfAPageBreakInPageOrder) {
  Run({[](TCustomvxPrev& e) {
         e.TextOut(200, 300, u"売上合計");
         e.TextOut(200, 2700, u"次頁へ 合計");
       },
       [](TCustomvxPrev& e) { e.TextOut(300, 250, u"前頁より 合計"); },
       [](TCustomvxPrev& e) { e.TextOut(200, 200, u"備考"); }});
  const auto found = engine_.FindText(u"合計");
  ASSERT_EQ(found.size(), 3u) << Describe(found);
  ExpectBox(found[0], 1, 200 + 2 * kEm, 300, 2, "page 1, top");
  ExpectBox(found[1], 1, 200 + 4 * kEm, 2700, 2, "page 1, bottom");
  ExpectBox(found[2], 2, 300 + 5 * kEm, 250, 2, "page 2, top");
}

TEST_F(FindTest, FullWidthTextIsFoundByHalfWidthLowerCase) {
  Run({[](TCustomvxPrev& e) {
    e.TextOut(150, 400, u"ＡＢＣ商事");
    e.TextOut(150, 500, u"abc");
  }});
  const auto found = engine_.FindText(u"abc");
  ASSERT_EQ(found.size(), 2u) << Describe(found);
  ExpectBox(found[0], 1, 150, 400, 3, "full-width ＡＢＣ");
  EXPECT_EQ(found[0].Rect.Right, 150 + 3 * kEm) << "the full-width glyphs are one em each";
  ExpectBox(found[1], 1, 150, 500, 3, "ASCII abc");
  EXPECT_EQ(engine_.FindText(u"ＡＢＣ商事"), engine_.FindText(u"abc商事"));
}

TEST_F(FindTest, StringSplitOverTwoRunsOfOneLine) {
  Run({[](TCustomvxPrev& e) {
    // One word drawn in two pieces, the second where the first ended.
    e.TextOut(100, 600, u"東京");
    e.TextOut(100 + 2 * kEm, 600, u"商事株式会社");
    // Two cells of one row, a gap between them; drawn right cell first.
    e.TextOut(1000, 800, u"Shoji");
    e.TextOut(100, 800, u"Tokyo");
  }});
  const auto joined = engine_.FindText(u"京商事");
  ASSERT_EQ(joined.size(), 1u) << Describe(joined);
  ExpectBox(joined[0], 1, 100 + kEm, 600, 3, "over the join");

  const auto cells = engine_.FindText(u"tokyo shoji");
  ASSERT_EQ(cells.size(), 1u) << "a gap reads as a space: " << Describe(cells);
  ExpectBox(cells[0], 1, 100, 800, (1000 - 100) / kEm + 5, "both cells");
  EXPECT_TRUE(engine_.FindText(u"tokyoshoji").empty()) << "the gap is not nothing";
}

TEST_F(FindTest, AMatchNeverSpansTwoLines) {
  Run({[](TCustomvxPrev& e) {
    e.TextOut(100, 100, u"ABC");
    e.TextOut(100 + 3 * kEm, 100 + kEm + 2, u"DEF");  // the next line, right after
  }});
  EXPECT_TRUE(engine_.FindText(u"CD").empty()) << Describe(engine_.FindText(u"CD"));
  EXPECT_EQ(engine_.FindText(u"DEF").size(), 1u);
}

TEST_F(FindTest, KanaMatchEachOtherOnlyWhenAsked) {
  Run({[](TCustomvxPrev& e) {
    e.TextOut(100, 100, u"カタログ");
    e.TextOut(100, 200, u"ｶﾞｽ代");  // half-width, the sound mark a character of its own
  }});
  EXPECT_TRUE(engine_.FindText(u"かたろぐ").empty());
  const auto kana = engine_.FindText(u"かたろぐ", {.MatchKana = true});
  ASSERT_EQ(kana.size(), 1u) << Describe(kana);
  ExpectBox(kana[0], 1, 100, 100, 4, "katakana by hiragana");

  const auto gas = engine_.FindText(u"ガス");
  ASSERT_EQ(gas.size(), 1u) << Describe(gas);
  EXPECT_EQ(gas[0].Rect.Left, 100);
  EXPECT_GT(gas[0].Rect.Right, 100 + 2 * kEm) << "the joined sound mark's cell is in the box";
  EXPECT_EQ(engine_.FindText(u"がす", {.MatchKana = true}), gas);
}

TEST_F(FindTest, ANewRunIsSearchedAfresh) {
  Run({[](TCustomvxPrev& e) { e.TextOut(100, 100, u"first"); }});
  ASSERT_EQ(engine_.FindText(u"first").size(), 1u);
  Run({[](TCustomvxPrev& e) { e.TextOut(100, 100, u"second"); }});
  EXPECT_TRUE(engine_.FindText(u"first").empty());
  EXPECT_EQ(engine_.FindText(u"second").size(), 1u);
}

// Characters drawn with a glyph they share with another character of the face (the IPA
// faces draw U+00A5 and U+FFE5 alike, and U+301C and U+FF5E) are found as they were drawn.
struct TSharedGlyphCase {
  const char* What;
  const char16_t* Drawn;
};

class SharedGlyphFindTest : public FindTest, public ::testing::WithParamInterface<TSharedGlyphCase> {};

TEST_P(SharedGlyphFindTest, FoundAsDrawn) {
  const String drawn = GetParam().Drawn;
  Run({[&](TCustomvxPrev& e) {
    e.FontName(u"IPAPGothic");
    e.TextOut(100, 100, u"合計 " + drawn + u" 円");
  }});
  const auto found = engine_.FindText(drawn);
  ASSERT_EQ(found.size(), 1u) << "searching what was drawn finds " << Describe(found);
  EXPECT_EQ(found[0].Rect.Left, 100 + 3 * kEm) << "the match starts after \"合計 \"";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedGlyphFindTest,
    ::testing::Values(TSharedGlyphCase{"full-width yen", u"￥1,234"},
                      TSharedGlyphCase{"full-width tilde", u"10～20"},
                      TSharedGlyphCase{"wave dash", u"10〜20"},
                      TSharedGlyphCase{"half-width yen", u"¥1,234"}),
    ByWhat());

// The folded form in which text compares.
struct TFoldCase {
  const char* What;
  const char16_t* Input;
  bool Kana;
  const char16_t* Folded;
};

class FindFoldTest : public ::testing::TestWithParam<TFoldCase> {};

TEST_P(FindFoldTest, Folds) {
  const TFoldCase& c = GetParam();
  EXPECT_EQ(TCustomvxPrev::FindFold(c.Input, c.Kana), String(c.Folded))
      << c.What;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindFoldTest,
    ::testing::Values(
        TFoldCase{"ASCII upper case", u"ABC xyz", false, u"abc xyz"},
        TFoldCase{"full-width letters and digits", u"ＡＢＣ１２３ｘ", false, u"abc123x"},
        TFoldCase{"full-width signs", u"（株）－＠￥", false, u"(株)-@\u00A5"},
        TFoldCase{"ideographic space and runs of spaces", u"東京　 \t商事", false, u"東京 商事"},
        TFoldCase{"half-width katakana", u"ｶﾀｶﾅｰ", false, u"カタカナー"},
        TFoldCase{"half-width voiced and semi-voiced marks join", u"ｶﾞｿﾘﾝﾊﾟﾝｳﾞ", false,
                  u"ガソリンパンヴ"},
        TFoldCase{"a sound mark after a kana that takes none stays", u"ｱﾞ", false, u"ア゛"},
        TFoldCase{"katakana stay without kana matching", u"カナ", false, u"カナ"},
        TFoldCase{"katakana become hiragana with kana matching", u"カタカナヴ", true, u"かたかなゔ"},
        TFoldCase{"half-width voiced kana with kana matching", u"ｶﾞｽ", true, u"がす"},
        TFoldCase{"Latin-1, Greek and Cyrillic capitals", u"ÀÉΩД", false, u"àéωд"},
        TFoldCase{"control characters vanish", u"a\u0001b", false, u"ab"}),
    ByWhat());

// The first search of a run takes its rectangles from the pages as it reads them; a later
// one from the boxes the index kept of them in a few bytes each. Both give the same places
// for every kind of text a page holds, read from memory or from the page store's file.
struct TKeptBoxCase {
  const char* What;
  std::function<void(TCustomvxPrev&, int)> Draw;  // page (0-based)
  bool Spill = false;  // pages heavy with rules and a budget of 1 MB: most go to the file
};

class KeptBoxTest : public FindTest, public ::testing::WithParamInterface<TKeptBoxCase> {};

TEST_P(KeptBoxTest, LaterSearchesFindWhatTheFirstFound) {
  const TKeptBoxCase& c = GetParam();
  constexpr int kPages = 12;
  if (c.Spill) engine_.SetPageBudgetMB(1);
  std::vector<std::function<void(TCustomvxPrev&)>> pages;
  for (int p = 0; p < kPages; ++p)
    pages.push_back([&c, p](TCustomvxPrev& e) {
      c.Draw(e, p);
      if (c.Spill)  // at scattered places, so that they still fill the budget once packed
        for (int r = 0; r < 30000; ++r) {
          const uint32_t h = uint32_t(r + 1) * 2654435761u ^ uint32_t(p) * 40503u;
          e.Line(100 + Integer(h >> 8) % 50, 1900, 100 + Integer(h % 2700), 101 + Integer(h >> 16) % 2700);
        }
    });
  const String words[] = {u"合計", u"abc", u"東京 商事", u"ガス", u"1", u"5 円", u"ｶﾞｽ代"};
  size_t places = 0;
  for (const String& word : words) {
    Run(pages);
    if (c.Spill) ASSERT_GT(engine_.SpilledPageCount(), kPages / 2) << "the pages are spilled";
    const auto first = engine_.FindText(word);
    const auto later = engine_.FindText(word);
    EXPECT_EQ(Describe(later), Describe(first)) << c.What << ", \"" << ToUtf8(word) << "\"";
    places += first.size();
  }
  EXPECT_GE(places, size_t(kPages) * 2) << c.What << ": the words are on every page";
}

INSTANTIATE_TEST_SUITE_P(
    Pages, KeptBoxTest,
    ::testing::Values(
        TKeptBoxCase{"horizontal lines and cells",
                     [](TCustomvxPrev& e, int p) {
                       e.TextOut(200, 300 + p, u"売上合計 " + IntToStr(p * 37) + u" 円");
                       e.TextOut(200, 500, u"東京");
                       e.TextOut(900, 500, u"商事 ABC");  // a gap wider than any one box
                       e.TextOut(150, 700, u"ｶﾞｽ代 合計 1,5" + IntToStr(p) + u" 円");
                     }},
        TKeptBoxCase{"type larger than one box byte spans, and partly off the page",
                     [](TCustomvxPrev& e, int p) {
                       e.FontSize(48);
                       e.TextOut(-80, 400, u"合計abc東京 商事");
                       e.FontSize(6);
                       e.TextOut(100 + p, 1500, u"ガス 15 円");
                     }},
        TKeptBoxCase{"turned text",
                     [](TCustomvxPrev& e, int p) {
                       e.Canvas()->Font().SetEscapement(p % 2 ? 900 : 450);
                       e.TextOut(800, 2000, u"合計abc 1 円");
                       e.Canvas()->Font().SetEscapement(0);
                       e.TextOut(100, 200, u"ｶﾞｽ代 東京 商事");
                     }},
        TKeptBoxCase{"vertical text",
                     [](TCustomvxPrev& e, int p) {
                       e.FontName(u"@IPAPGothic");
                       e.TextOut(1200 + p, 300, u"合計abc東京 商事ガス 1");
                     }},
        TKeptBoxCase{"a recorded page drawn into each page",
                     [](TCustomvxPrev& e, int p) {
                       TMetafile inner;
                       inner.SetMMWidth(10000);
                       inner.SetMMHeight(5000);
                       {
                         TMetafileCanvas c(inner, 254, 254);
                         c.Font().SetName(u"IPAPGothic");
                         c.Font().SetHeight(-40);
                         c.TextOut(50, 50, u"合計 abc");
                         c.TextOut(50, 300, u"東京 商事 ｶﾞｽ 1");
                         c.TextOut(50, 550, u"東京");
                         c.TextOut(50 + 100 * p, 550, u"商事 abc");  // a gap, wider a page on
                       }
                       // Drawn a little larger than recorded: cells end between tenths.
                       e.StretchDrawMetaFile(TRect(100, 100 + p, 1133 + p, 617 + p), &inner);
                       e.TextOut(100, 1000, u"5 円");
                     }},
        TKeptBoxCase{"pages in the page store's file",
                     [](TCustomvxPrev& e, int p) {
                       e.TextOut(200, 300, u"合計abc " + IntToStr(p) + u" 円");
                       e.TextOut(200, 400, u"東京 商事 ｶﾞｽ代 1");
                     },
                     true}),
    ByWhat());

// The window starts reading the pages' text when its find bar opens and paints pages while
// the read goes on; a search that comes meanwhile takes the rest of the read on. However the
// read and the search meet, a search finds what a search that read the pages itself finds.
constexpr int kReadPages = 150;  // blocks of the index enough for every thread to take some

struct TReadCase {
  const char* What;
  std::function<void(TCustomvxPrev&)> BeforeSearch;
};

class BackgroundReadTest : public FindTest, public ::testing::WithParamInterface<TReadCase> {
 protected:
  void RunLongReport() {
    std::vector<std::function<void(TCustomvxPrev&)>> pages;
    for (int p = 0; p < kReadPages; ++p)
      pages.push_back([p](TCustomvxPrev& e) {
        for (int r = 0; r < 20; ++r)
          e.TextOut(100 + r % 3, 200 + 100 * r,
                    u"合計 " + IntToStr(p * 20 + r) + (r % 4 ? u" 東京 商事" : u" ｶﾞｽ代"));
      });
    Run(pages);
  }
};

TEST_P(BackgroundReadTest, FindsWhatAReadingSearchFinds) {
  const String words[] = {u"商事", u"ガス代", u"合計 1", u"nowhere"};
  std::vector<std::string> expected;
  RunLongReport();
  for (const String& word : words) expected.push_back(Describe(engine_.FindText(word)));
  RunLongReport();
  GetParam().BeforeSearch(engine_);
  for (size_t w = 0; w < std::size(words); ++w)
    EXPECT_EQ(Describe(engine_.FindText(words[w])), expected[w]) << '"' << ToUtf8(words[w]) << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Reads, BackgroundReadTest,
    ::testing::Values(
        TReadCase{"search right after the read starts",
                  [](TCustomvxPrev& e) { e.StartPageTextRead(); }},
        TReadCase{"pages painted while the read goes on",
                  [](TCustomvxPrev& e) {
                    e.StartPageTextRead();
                    QTemporaryDir dir;
                    EXPECT_EQ(e.ExportPng(dir.filePath(QStringLiteral("p.png")).toStdU16String(), 30).size(),
                              size_t(kReadPages));
                  }},
        TReadCase{"read finished before the search",
                  [](TCustomvxPrev& e) {
                    e.StartPageTextRead();
                    e.ReadPageText();
                  }},
        TReadCase{"read started twice",
                  [](TCustomvxPrev& e) {
                    e.StartPageTextRead();
                    e.StartPageTextRead();
                  }}),
    ByWhat());

// A new run changes the pages a read under way is reading, and the engine's end takes them
// away: both stop the read first.
TEST_F(FindTest, ANewRunOrTheEngineEndStopsARead) {
  std::vector<std::function<void(TCustomvxPrev&)>> pages(100, [](TCustomvxPrev& e) {
    for (int r = 0; r < 20; ++r) e.TextOut(100, 200 + 100 * r, u"first run 東京");
  });
  Run(pages);
  engine_.StartPageTextRead();
  Run({[](TCustomvxPrev& e) { e.TextOut(100, 100, u"second run 東京"); }});
  const auto found = engine_.FindText(u"東京");
  ASSERT_EQ(found.size(), 1u) << "the second run's one place, not the first run's: " << Describe(found);
  ExpectBox(found[0], 1, 100 + 11 * kEm, 100, 2, "東京");
  EXPECT_TRUE(engine_.FindText(u"first").empty());

  auto other = std::make_unique<TScriptedPrev>(nullptr);
  other->Pages = pages;
  other->DrawReport();
  other->StartPageTextRead();
  other.reset();  // while its threads read
}
