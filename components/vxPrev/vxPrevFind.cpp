// Find over the recorded pages: the pages' glyph runs are read back as lines of text once
// after a run (platform/graphics/PageText.h), folded into the form in which text compares,
// and kept as one buffer with a box per character; a search is then one scan of the buffer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "platform/graphics/PageText.h"
#include "vxPrev/vxPrev.h"

using namespace vx;

namespace {

// A character's box, rounded outwards to whole tenths of a millimetre. Sixteen bits hold
// any paper a printer takes (3.2 m) and keep the index of a long report small.
struct TBox16 {
  int16_t L = 0, T = 0, R = 0, B = 0;
};

// Rounds down (Up: up) to a whole number that sixteen bits hold, without branching on the
// fraction (coordinates are as often whole as not, which a branch cannot predict) and without
// std::floor, a library call on the plain x86-64 instruction set.
int16_t Round16(double v, bool Up) {
  if (!(v >= -32768.0)) return -32768;  // NaN too
  if (v > 32767.0) return 32767;
  const int i = static_cast<int>(v);  // towards zero
  return static_cast<int16_t>(Up ? i + int(double(i) < v) : i - int(double(i) > v));
}
TBox16 ToBox16(const TPageTextBox& b) {
  return {Round16(b.Left, false), Round16(b.Top, false), Round16(b.Right, true),
          Round16(b.Bottom, true)};
}
TBox16 Union(const TBox16& a, const TBox16& b) {
  return {std::min(a.L, b.L), std::min(a.T, b.T), std::max(a.R, b.R), std::max(a.B, b.B)};
}

// Ends a line in the index; no search text contains it, so no match spans two lines.
constexpr char16_t kLineEnd = u'\u0001';

// Full-width katakana for the half-width forms U+FF61..U+FF9F.
constexpr char16_t kHalfKana[] = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ', u'ョ', u'ッ', u'ー',
    u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ', u'サ', u'シ', u'ス', u'セ', u'ソ', u'タ',
    u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ', u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ',
    u'ム', u'メ', u'モ', u'ヤ', u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'゛', u'゜'};
static_assert(std::size(kHalfKana) == 0xFF9F - 0xFF61 + 1);

// The katakana that take a voiced (゛) or semi-voiced (゜) mark: the marked form follows the
// plain one in the code chart (+1 voiced, +2 semi-voiced).
bool TakesVoiced(char16_t c) {
  return (c >= u'カ' && c <= u'ト' && (c <= u'チ' ? (c - u'カ') % 2 == 0 : (c - u'ツ') % 2 == 0) &&
          c != u'ッ') ||
         (c >= u'ハ' && c <= u'ホ' && (c - u'ハ') % 3 == 0) || c == u'ウ';
}
bool TakesSemiVoiced(char16_t c) { return c >= u'ハ' && c <= u'ホ' && (c - u'ハ') % 3 == 0; }

char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;            // Latin-1
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;         // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;                       // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

// One unit in its usual width (before case folding); 0: a sound mark handled by the caller.
char16_t FoldWidth(char16_t c) {
  if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFEE0;
  if (c == 0x3000 || c == u'\t' || c == 0xA0) return u' ';
  if (c >= 0xFF61 && c <= 0xFF9F) return kHalfKana[c - 0xFF61];
  switch (c) {
    case 0xFFE0: return 0xA2;    // ￠
    case 0xFFE1: return 0xA3;    // ￡
    case 0xFFE2: return 0xAC;    // ￢
    case 0xFFE3: return 0xAF;    // ￣
    case 0xFFE4: return 0xA6;    // ￤
    case 0xFFE5: return 0xA5;    // ￥
    case 0xFFE6: return 0x20A9;  // ￦
    default: return c;
  }
}

char16_t FoldKana(char16_t c) {
  if (c >= u'ァ' && c <= u'ヶ') return c - 0x60;
  if (c == u'ヽ' || c == u'ヾ') return c - 0x60;
  return c;
}

// Folds units one by one into Text and Boxes, joining a half-width sound mark to the kana
// before it and runs of spaces into one.
struct TFolder {
  String& Text;
  std::vector<TBox16>* Boxes;  // null: the search text, which needs no boxes
  bool Kana = false;
  bool lastJoinable = false;   // the last unit may take a following sound mark or space

  void Push(char16_t c, const TBox16& box) {
    // Most of a report is letters, digits, kana and kanji that fold to themselves or by one
    // step: they take the short way.
    if ((c > u' ' && c < u'A') || (c > u'Z' && c < 0x7F) || (c >= 0x3041 && c <= 0x3096) ||
        (c >= 0x4E00 && c <= 0x9FFF) || (!Kana && c >= 0x30A1 && c <= 0x30FA)) {
      Text += c;
      if (Boxes) Boxes->push_back(box);
      lastJoinable = true;
      return;
    }
    if (c < 0x20 && c != u'\t') return;  // control characters draw nothing
    const bool mark = c == 0xFF9E || c == 0xFF9F;
    c = FoldCase(FoldWidth(c));
    if (mark && lastJoinable && !Text.empty()) {
      const char16_t base = Kana ? char16_t(Text.back() + 0x60) : Text.back();
      const bool voiced = c == u'゛';
      if (voiced ? TakesVoiced(base) : TakesSemiVoiced(base)) {
        const char16_t joined = base == u'ウ' ? u'ヴ' : char16_t(base + (voiced ? 1 : 2));
        Text.back() = Kana ? FoldKana(joined) : joined;
        if (Boxes) Boxes->back() = Union(Boxes->back(), box);
        lastJoinable = false;
        return;
      }
    }
    if (c == u' ' && !Text.empty() && Text.back() == u' ' && lastJoinable) {
      if (Boxes) Boxes->back() = Union(Boxes->back(), box);
      return;
    }
    if (Kana) c = FoldKana(c);
    Text += c;
    if (Boxes) Boxes->push_back(box);
    lastJoinable = true;
  }
  void EndLine() {
    Text += kLineEnd;
    if (Boxes) Boxes->push_back({});
    lastJoinable = false;
  }
};

// A line of a page: runs on one baseline left to right, or one turned run.
struct TLine {
  std::vector<const TPageTextRun*> Runs;
  double Top = 0, Left = 0;
};

double RunLeft(const TPageTextRun& r) { return r.Boxes.empty() ? 0 : r.Boxes.front().Left; }
double RunRight(const TPageTextRun& r) { return r.Boxes.empty() ? 0 : r.Boxes.back().Right; }
double RunTop(const TPageTextRun& r) {
  double t = std::numeric_limits<double>::max();
  for (const TPageTextBox& b : r.Boxes) t = std::min(t, b.Top);
  return t;
}

std::vector<TLine> Lines(std::span<const TPageTextRun> runs) {
  std::vector<const TPageTextRun*> flat;
  std::vector<TLine> lines;
  for (const TPageTextRun& r : runs) {
    if (r.Boxes.empty()) continue;
    if (r.Horizontal) flat.push_back(&r);
    else lines.push_back({{&r}, RunTop(r), RunLeft(r)});
  }
  std::stable_sort(flat.begin(), flat.end(), [](auto* a, auto* b) { return a->Baseline < b->Baseline; });
  for (size_t i = 0; i < flat.size();) {
    // Runs whose baselines lie within a quarter of the first one's height share its line.
    const double tolerance = flat[i]->Height / 4;
    size_t j = i + 1;
    while (j < flat.size() && flat[j]->Baseline - flat[i]->Baseline <= tolerance) ++j;
    TLine line;
    line.Runs.assign(flat.begin() + i, flat.begin() + j);
    std::stable_sort(line.Runs.begin(), line.Runs.end(),
                     [](auto* a, auto* b) { return RunLeft(*a) < RunLeft(*b); });
    line.Top = std::numeric_limits<double>::max();
    for (auto* r : line.Runs) line.Top = std::min(line.Top, RunTop(*r));
    line.Left = RunLeft(*line.Runs.front());
    lines.push_back(std::move(line));
    i = j;
  }
  std::stable_sort(lines.begin(), lines.end(), [](const TLine& a, const TLine& b) {
    return a.Top != b.Top ? a.Top < b.Top : a.Left < b.Left;
  });
  return lines;
}

}  // namespace

struct TCustomvxPrev::TTextIndex {
  String Text;                   // folded; each line ends with kLineEnd
  String KanaText;               // the same with katakana as hiragana, made when first asked
  std::vector<TBox16> Boxes;     // one per unit of Text
  std::vector<size_t> PageStart; // where page n + 1 begins in Text; one more entry: the end

  void AddPage(std::span<const TPageTextRun> runs) {
    TFolder fold{Text, &Boxes};
    for (const TLine& line : Lines(runs)) {
      const TPageTextRun* prev = nullptr;
      for (const TPageTextRun* r : line.Runs) {
        if (prev) {
          // A gap between two pieces of a line reads as a space.
          const double gap = RunLeft(*r) - RunRight(*prev);
          if (gap > std::min(r->Height, prev->Height) / 5) {
            const TPageTextBox& a = prev->Boxes.back();
            const TPageTextBox& b = r->Boxes.front();
            fold.Push(u' ', ToBox16({a.Right, std::min(a.Top, b.Top), b.Left,
                                     std::max(a.Bottom, b.Bottom)}));
          }
        }
        // The boxes of a horizontal run share their top and bottom: those are rounded once.
        double top = std::numeric_limits<double>::quiet_NaN(), bottom = top;
        int16_t top16 = 0, bottom16 = 0;
        for (size_t i = 0; i < r->Text.size(); ++i) {
          const TPageTextBox& b = r->Boxes[i];
          if (b.Top != top) top16 = Round16(top = b.Top, false);
          if (b.Bottom != bottom) bottom16 = Round16(bottom = b.Bottom, true);
          fold.Push(r->Text[i], {Round16(b.Left, false), top16, Round16(b.Right, true), bottom16});
        }
        prev = r;
      }
      fold.EndLine();
    }
  }
  const String& Searched(bool kana) {
    if (!kana) return Text;
    if (KanaText.empty() && !Text.empty()) {
      KanaText = Text;
      for (char16_t& c : KanaText) c = FoldKana(c);
    }
    return KanaText;
  }
};

String TCustomvxPrev::FindFold(StringView S, bool MatchKana) {
  String out;
  TFolder fold{out, nullptr, MatchKana};
  for (char16_t c : S) fold.Push(c, {});
  return out;
}

void TCustomvxPrev::ReadPageText() {
  if (FTextIndex || FDrawType != dtCont) return;
  auto index = std::make_shared<TTextIndex>();
  TPageTextReader reader;
  std::vector<TPageTextRun> runs;  // reused page after page
  for (size_t p = 0; p < MetaImageList.size(); ++p) {
    index->PageStart.push_back(index->Text.size());
    if (MetaImageList[p])
      index->AddPage(std::span<const TPageTextRun>(runs.data(), reader.Read(*MetaImageList[p], runs)));
    if (p == 0) {
      // Report pages are much alike: the first one tells how much the index will hold,
      // so it grows once instead of by doubling (fresh memory is what costs here).
      const size_t guess = (index->Text.size() + 16) * MetaImageList.size() * 9 / 8;
      index->Text.reserve(guess);
      index->Boxes.reserve(guess);
    }
  }
  index->PageStart.push_back(index->Text.size());
  FTextIndex = std::move(index);
}

std::vector<TvxPrevFoundText> TCustomvxPrev::FindText(const String& Text,
                                                      const TvxPrevFindOptions& Options) {
  std::vector<TvxPrevFoundText> found;
  if (FDrawType != dtCont || MetaImageList.empty()) return found;
  String key = FindFold(Text, Options.MatchKana);
  const size_t first = key.find_first_not_of(u' ');
  if (first == String::npos) return found;
  key = key.substr(first, key.find_last_not_of(u' ') - first + 1);

  ReadPageText();
  TTextIndex& ix = *FTextIndex;
  const String& text = ix.Searched(Options.MatchKana);
  size_t page = 0;
  for (size_t at = text.find(key); at != String::npos; at = text.find(key, at + key.size())) {
    while (ix.PageStart[page + 1] <= at) ++page;
    TBox16 box = ix.Boxes[at];
    for (size_t i = at + 1; i < at + key.size(); ++i) box = Union(box, ix.Boxes[i]);
    found.push_back({static_cast<Integer>(page + 1), Rect(box.L, box.T, box.R, box.B)});
  }
  return found;
}
