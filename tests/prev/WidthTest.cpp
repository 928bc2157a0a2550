// Full-width and half-width conversion.
#include "vxPrev/vxPrev.h"
#include <gtest/gtest.h>

using namespace vx;

// Full-width digits, letters, signs, the ideographic space and katakana become half-width. Voiced
// and semi-voiced kana split into a base kana plus a separate mark. Hiragana and kanji are
// unchanged.
TEST(WidthConversion, HankakuAndZenkaku) {
  struct Case { const char16_t* in; const char16_t* half; };
  const Case cases[] = {
      {u"", u""},
      {u"０１２", u"012"},
      {u"－", u"-"},
      {u"ＡＢＣａｂｃ", u"ABCabc"},
      {u"カタカナ", u"ｶﾀｶﾅ"},
      {u"ガギグ", u"ｶﾞｷﾞｸﾞ"},
      {u"パピプ", u"ﾊﾟﾋﾟﾌﾟ"},
      {u"ひらがな漢字", u"ひらがな漢字"},
      {u"　", u" "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TCustomvxPrev::ToHankaku(c.in), c.half) << ToUtf8(c.in);
  }
  // A voiced katakana word grows when split and comes back whole.
  String word = u"データベース";
  // Splitting the voiced kana makes the half-width text longer. ToZenkaku joins each mark back
  // onto its kana, giving the original word.
  String half = TCustomvxPrev::ToHankaku(word);
  EXPECT_GT(half.size(), word.size());
  EXPECT_EQ(TCustomvxPrev::ToZenkaku(half), word);
  EXPECT_EQ(TCustomvxPrev::ToZenkaku(u"ﾄﾗｸﾀ"), u"トラクタ");
  EXPECT_EQ(TCustomvxPrev::ToZenkaku(u"A1-"), u"Ａ１－");
  EXPECT_EQ(TCustomvxPrev::ToZenkaku(u""), u"");
}

TEST(WidthConversion, AlpToHankOnlyTouchesDigitsSignsAndLetters) {
  // Full-width digits, letters, ":" and "@" convert, but "！", "～", the ideographic space and
  // katakana stay as they are.
  EXPECT_EQ(TCustomvxPrev::AlpToHank(u"０ｚＡ：＠"), u"0zA:@");
  const String unchanged = u"！～　カナ";
  EXPECT_EQ(TCustomvxPrev::AlpToHank(unchanged), unchanged);
}
