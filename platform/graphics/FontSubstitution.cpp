// Windows face names that reports use, mapped to installed fonts. The IPA faces come first
// because they were drawn to the same widths as the desktop faces they stand in for
// (half-width Latin in the fixed faces, proportional Latin and kana in the "P" faces); the
// Noto CJK faces are the second choice.
#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/graphics/FontFace.h"
#include "platform/graphics/Fonts.h"

namespace vx {

namespace {

// Full-width ASCII to ASCII, spaces removed, ASCII lower-cased, so "ＭＳ Ｐゴシック",
// "ＭＳ Pゴシック" and "MS Pゴシック" compare equal.
String NormalizeFace(StringView name) {
  String out;
  for (char16_t c : name) {
    if (c >= 0xFF01 && c <= 0xFF5E) c = char16_t(c - 0xFF01 + 0x21);
    if (c == u' ' || c == 0x3000) continue;
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    out += c;
  }
  return out;
}

struct Substitute {
  const char16_t* face;
  std::vector<const char*> families;  // first installed one wins
};

const std::vector<Substitute>& Table() {
  static const std::vector<Substitute> table = {
      {u"ＭＳ Ｐゴシック", {"IPAPGothic", "Noto Sans CJK JP"}},
      {u"MS PGothic", {"IPAPGothic", "Noto Sans CJK JP"}},
      {u"MS UI Gothic", {"IPAPGothic", "Noto Sans CJK JP"}},
      {u"ＭＳ ゴシック", {"IPAGothic", "Noto Sans Mono CJK JP", "Noto Sans CJK JP"}},
      {u"MS Gothic", {"IPAGothic", "Noto Sans Mono CJK JP", "Noto Sans CJK JP"}},
      {u"ＭＳ 明朝", {"IPAMincho", "Noto Serif CJK JP"}},
      {u"MS Mincho", {"IPAMincho", "Noto Serif CJK JP"}},
      {u"ＭＳ Ｐ明朝", {"IPAPMincho", "Noto Serif CJK JP"}},
      {u"MS PMincho", {"IPAPMincho", "Noto Serif CJK JP"}},
      {u"メイリオ", {"Noto Sans CJK JP", "IPAPGothic"}},
      {u"Meiryo", {"Noto Sans CJK JP", "IPAPGothic"}},
      {u"Meiryo UI", {"Noto Sans CJK JP", "IPAPGothic"}},
      {u"游ゴシック", {"Noto Sans CJK JP", "IPAPGothic"}},
      {u"游ゴシック体", {"Noto Sans CJK JP", "IPAPGothic"}},
      {u"Yu Gothic", {"Noto Sans CJK JP", "IPAPGothic"}},
      {u"Yu Gothic UI", {"Noto Sans CJK JP", "IPAPGothic"}},
      {u"游明朝", {"Noto Serif CJK JP", "IPAPMincho"}},
      {u"Yu Mincho", {"Noto Serif CJK JP", "IPAPMincho"}},
      {u"Arial", {"Liberation Sans", "Nimbus Sans", "DejaVu Sans"}},
      {u"Helvetica", {"Liberation Sans", "Nimbus Sans", "DejaVu Sans"}},
      {u"Tahoma", {"DejaVu Sans", "Nimbus Sans"}},
      {u"MS Sans Serif", {"Liberation Sans", "Nimbus Sans", "DejaVu Sans"}},
      {u"Times New Roman", {"Liberation Serif", "Nimbus Roman", "DejaVu Serif"}},
      {u"Century", {"C059", "Nimbus Roman", "DejaVu Serif"}},
      {u"Courier New", {"Liberation Mono", "Nimbus Mono PS", "DejaVu Sans Mono"}},
      {u"Courier", {"Liberation Mono", "Nimbus Mono PS", "DejaVu Sans Mono"}},
  };
  return table;
}

bool FamilyInstalled(const std::string& family) {
  static std::mutex mu;
  static std::map<std::string, bool> cache;
  std::lock_guard lock(mu);
  auto it = cache.find(family);
  if (it != cache.end()) return it->second;
  bool found = false;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  if (FcFontSet* set = FcFontList(nullptr, pat, os)) {
    found = set->nfont > 0;
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  cache[family] = found;
  return found;
}

}  // namespace

String ResolveFontFamily(StringView faceName, TFontPitch pitch) {
  if (!faceName.empty() && faceName[0] == u'@') faceName.remove_prefix(1);
  const String key = NormalizeFace(faceName);
  for (const Substitute& s : Table()) {
    if (NormalizeFace(s.face) != key) continue;
    for (const char* family : s.families)
      if (FamilyInstalled(family)) return FromUtf8(family);
  }
  std::string utf8 = ToUtf8(faceName);
  if (!utf8.empty() && FamilyInstalled(utf8)) return String(faceName);
  // Unknown faces: a Japanese face of the asked pitch, so Japanese text still has glyphs.
  const char* fallback = pitch == fpFixed ? "IPAGothic" : "IPAPGothic";
  if (FamilyInstalled(fallback)) return FromUtf8(fallback);
  return u"Noto Sans CJK JP";
}

bool IsDesktopJapaneseFace(StringView faceName) {
  if (!faceName.empty() && faceName[0] == u'@') faceName.remove_prefix(1);
  const String key = NormalizeFace(faceName);
  static const char16_t* kFaces[] = {u"ＭＳ Ｐゴシック", u"MS PGothic", u"MS UI Gothic", u"ＭＳ ゴシック",
                                     u"MS Gothic", u"ＭＳ 明朝", u"MS Mincho", u"ＭＳ Ｐ明朝",
                                     u"MS PMincho"};
  for (const char16_t* f : kFaces)
    if (NormalizeFace(f) == key) return true;
  return false;
}

bool IsUprightInVertical(char32_t c) {
  struct Range { char32_t lo, hi; };
  static constexpr Range kRanges[] = {
      {0x1100, 0x11FF}, {0x2460, 0x24FF}, {0x25A0, 0x27BF}, {0x2E80, 0x303F},
      {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF},
      {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE10, 0xFE1F}, {0xFE30, 0xFE4F},
      {0xFF01, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD}};
  for (const Range& r : kRanges)
    if (c >= r.lo && c <= r.hi) return true;
  return false;
}

}  // namespace vx
