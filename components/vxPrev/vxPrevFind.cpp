// Find over the recorded pages: the pages' glyph runs are read back as lines of text once
// after a run (platform/graphics/PageText.h), folded into the form in which text compares,
// and kept in buffers of a few pages each, with the boxes of the characters packed into a
// byte or two each (PutBoxes; eight bytes a box would make a long report's index outgrow
// its pages). A search is one scan of the buffers; the rectangles of its matches are read
// from the packed boxes of their pages. The first search of a run searches each page as it
// is read. The read shares its pages out among threads, either while the caller waits or in
// the background from when the preview window's find bar opens (StartPageTextRead); the
// faces' engines are asked everything beforehand on the caller's thread (TPageTextFaces), so
// the window paints pages while they are read.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>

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
// A box made in one register: one made field by field in memory and then copied whole
// waits for the four small stores to reach the cache, for every character of a page.
TBox16 Box16(int16_t l, int16_t t, int16_t r, int16_t b) {
  const uint64_t bits = uint64_t(uint16_t(l)) | uint64_t(uint16_t(t)) << 16 |
                        uint64_t(uint16_t(r)) << 32 | uint64_t(uint16_t(b)) << 48;
  return std::bit_cast<TBox16>(bits);
}
TBox16 ToBox16(const TPageTextBox& b) {
  return {Round16(b.Left, false), Round16(b.Top, false), Round16(b.Right, true),
          Round16(b.Bottom, true)};
}
[[gnu::always_inline]] inline TBox16 Union(const TBox16& a, const TBox16& b) {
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
// before it and runs of spaces into one. Writes through pointers into room the caller made
// for one unit per unit pushed (a check for room per unit would cost as much as the fold).
struct TFolder {
  const char16_t* Begin;       // where this piece of text starts
  char16_t* Text;              // where the next unit goes
  TBox16* Boxes;               // null: the search text, which needs no boxes
  bool Kana = false;
  bool lastJoinable = false;   // the last unit may take a following sound mark or space

  // Inline: the short way is most of the work of reading a page's text.
  [[gnu::always_inline]] void Push(char16_t c, TBox16 box) {
    // Most of a report is letters, digits, kana and kanji that fold to themselves or by one
    // step, and single spaces: they take the short way.
    char16_t f;
    if ((c > u' ' && c < 0x7F) || (c >= 0x3041 && c <= 0x3096) || (c >= 0x4E00 && c <= 0x9FFF)) {
      f = c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
    } else if (c >= 0x30A1 && c <= 0x30FC) {  // katakana, the middle dot and the long mark
      f = Kana && c <= 0x30F6 ? char16_t(c - 0x60) : c;
    } else if (c >= 0xFF01 && c <= 0xFF5E) {  // full-width ASCII
      f = char16_t(c - 0xFEE0);
      if (f >= u'A' && f <= u'Z') f += 0x20;
    } else if (c == u' ') {
      if (lastJoinable && Text != Begin && Text[-1] == u' ') {
        if (Boxes) Boxes[-1] = Union(Boxes[-1], box);
        return;
      }
      f = c;
    } else {
      PushOther(c, box);
      return;
    }
    *Text++ = f;
    if (Boxes) *Boxes++ = box;
    lastJoinable = true;
  }
  [[gnu::noinline]] void PushOther(char16_t c, const TBox16& box) {
    if (c < 0x20 && c != u'\t') return;  // control characters draw nothing
    const bool mark = c == 0xFF9E || c == 0xFF9F;
    c = FoldCase(FoldWidth(c));
    if (mark && lastJoinable && Text != Begin) {
      const char16_t base = Kana ? char16_t(Text[-1] + 0x60) : Text[-1];
      const bool voiced = c == u'゛';
      if (voiced ? TakesVoiced(base) : TakesSemiVoiced(base)) {
        const char16_t joined = base == u'ウ' ? u'ヴ' : char16_t(base + (voiced ? 1 : 2));
        Text[-1] = Kana ? FoldKana(joined) : joined;
        if (Boxes) Boxes[-1] = Union(Boxes[-1], box);
        lastJoinable = false;
        return;
      }
    }
    if (c == u' ' && Text != Begin && Text[-1] == u' ' && lastJoinable) {
      if (Boxes) Boxes[-1] = Union(Boxes[-1], box);
      return;
    }
    if (Kana) c = FoldKana(c);
    *Text++ = c;
    if (Boxes) *Boxes++ = box;
    lastJoinable = true;
  }
  void EndLine() {
    *Text++ = kLineEnd;
    if (Boxes) *Boxes++ = {};
    lastJoinable = false;
  }
};

// A buffer that keeps its room from page to page, written through a pointer (TFolder).
template <class T> struct TBuffer {
  std::unique_ptr<T[]> Items;
  size_t Size = 0, Room = 0;
  // Where n more items go after the ones held; Size is the caller's to move on.
  T* MakeRoom(size_t n) {
    if (Size + n > Room) {
      Room = std::max(Size + n, 2 * Room);
      auto bigger = std::make_unique_for_overwrite<T[]>(Room);
      std::copy_n(Items.get(), Size, bigger.get());
      Items = std::move(bigger);
    }
    return Items.get() + Size;
  }
  T* begin() const { return Items.get(); }
  T* end() const { return Items.get() + Size; }
};

// std::stable_sort without the buffer it allocates, where the items are nearly in order:
// most pages draw their lines from the top down, with a heading or footer out of place. An
// insertion sort costs one step per item there; one that has moved many items hands over.
template <class It, class Less> void StableSort(It begin, It end, Less less) {
  if (end - begin < 2) return;
  ptrdiff_t moves = 8 * (end - begin) + 64;
  for (It i = begin + 1; i < end; ++i) {
    if (!less(*i, *(i - 1))) continue;
    auto v = std::move(*i);
    It j = i;
    for (; j > begin && less(v, *(j - 1)); --j, --moves) *j = std::move(*(j - 1));
    *j = std::move(v);
    if (moves < 0) {  // the items before i are in order: the rest is sorted as it comes
      std::stable_sort(begin, end, less);
      return;
    }
  }
}

// The lines of a page: runs on one baseline left to right, or one turned run each; the
// runs of line k are Order[Lines[k].Begin, Lines[k].End). Reused page after page.
struct TPageLines {
  struct TLine {
    size_t Begin, End;
    double Top, Left;
  };
  std::vector<const TPageTextRun*> Flat, Order;
  std::vector<TLine> Lines;

  void Make(std::span<const TPageTextRun> runs) {
    Flat.clear();
    Order.clear();
    Lines.clear();
    for (const TPageTextRun& r : runs) {
      if (r.Text.empty()) continue;
      if (r.Horizontal) {
        Flat.push_back(&r);
      } else {
        Order.push_back(&r);
        Lines.push_back({Order.size() - 1, Order.size(), r.Top, r.Left});
      }
    }
    StableSort(Flat.begin(), Flat.end(),
               [](auto* a, auto* b) { return a->Baseline < b->Baseline; });
    for (size_t i = 0; i < Flat.size();) {
      // Runs whose baselines lie within a quarter of the first one's height share its line.
      const double tolerance = Flat[i]->Height / 4;
      size_t j = i + 1;
      while (j < Flat.size() && Flat[j]->Baseline - Flat[i]->Baseline <= tolerance) ++j;
      const size_t begin = Order.size();
      Order.insert(Order.end(), Flat.begin() + ptrdiff_t(i), Flat.begin() + ptrdiff_t(j));
      if (j - i > 1)
        StableSort(Order.begin() + ptrdiff_t(begin), Order.end(),
                   [](auto* a, auto* b) { return a->Left < b->Left; });
      double top = std::numeric_limits<double>::max();
      for (size_t k = begin; k < Order.size(); ++k) top = std::min(top, Order[k]->Top);
      Lines.push_back({begin, Order.size(), top, Order[begin]->Left});
      i = j;
    }
    StableSort(Lines.begin(), Lines.end(), [](const TLine& a, const TLine& b) {
      return a.Top != b.Top ? a.Top < b.Top : a.Left < b.Left;
    });
  }
};

// Reads pages and folds their text with the boxes of its units; one per thread, its buffers
// reused page after page.
struct TPageFolder {
  explicit TPageFolder(std::shared_ptr<const TPageTextFaces> Faces) : Reader(std::move(Faces)) {}
  TPageTextReader Reader;
  std::vector<TPageTextRun> Runs;
  TPageLines Lines;
  TBuffer<TBox16> Boxes;
  TBuffer<char16_t> Text;          // a block's text and boxes (PutBoxes) while it is read
  TBuffer<uint8_t> BoxBytes;

  // Appends the folded text of page to text (each line ended); Boxes: the box of every unit
  // appended.
  void Fold(const TMetafile* page, TBuffer<char16_t>& text) {
    Boxes.Size = 0;
    if (!page) return;
    const size_t n = Reader.Read(*page, Runs);
    Lines.Make(std::span<const TPageTextRun>(Runs.data(), n));
    // At most a unit per character, a space before each run and an end for each line.
    size_t most = Lines.Lines.size();
    for (const TPageTextRun* r : Lines.Order) most += r->Text.size() + 1;
    char16_t* room = text.MakeRoom(most);
    TFolder fold{room, room, Boxes.MakeRoom(most)};
    for (const TPageLines::TLine& line : Lines.Lines) {
      const TPageTextRun* prev = nullptr;
      for (size_t k = line.Begin; k < line.End; ++k) {
        const TPageTextRun* r = Lines.Order[k];
        // A gap between two pieces of a line reads as a space.
        if (prev && r->Left - prev->Right > std::min(r->Height, prev->Height) / 5) {
          const TPageTextBox& a = prev->Boxes.back();
          const TPageTextBox& b = r->Boxes.front();
          fold.Push(u' ', ToBox16({a.Right, std::min(a.Top, b.Top), b.Left,
                                   std::max(a.Bottom, b.Bottom)}));
        }
        // The boxes of a horizontal run share their top and bottom: those are rounded once.
        double top = std::numeric_limits<double>::quiet_NaN(), bottom = top;
        int16_t top16 = 0, bottom16 = 0;
        const char16_t* units = r->Text.data();
        const TPageTextBox* boxes = r->Boxes.data();
        for (size_t i = 0, count = r->Text.size(); i < count; ++i) {
          const TPageTextBox& b = boxes[i];
          if (b.Top != top) top16 = Round16(top = b.Top, false);
          if (b.Bottom != bottom) bottom16 = Round16(bottom = b.Bottom, true);
          fold.Push(units[i],
                    Box16(Round16(b.Left, false), top16, Round16(b.Right, true), bottom16));
        }
        prev = r;
      }
      fold.EndLine();
    }
    text.Size = size_t(fold.Text - text.begin());
    Boxes.Size = size_t(fold.Boxes - Boxes.begin());
  }
};

// Threads a read of the pages' text may start besides the caller: one for every further
// core, up to three (more than four threads only wait for memory).
size_t ReadHelpers() {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::min<size_t>(cores - 1, 3);
}

// The boxes of a page's folded text, one after another in a few bytes each: most
// characters stand on the line of the one before, starting where it ended (or a tenth of a
// millimetre before: the one rounds down, the other up). Such a box less than 6.4 mm wide is
// one byte: bit 6 set when it starts a tenth before, bits 0-5 its width; a wider one (the
// space a gap between cells reads as) two: 0x80, bit 5 as bit 6 above, then a width of 13
// bits (bits 0-4 and the next byte). kZeroBox: the empty box of a line's end; kRawBox: the
// four coordinates follow as they are. The box before the first one of a page is the empty
// box.
constexpr uint8_t kWideBox = 0x80, kZeroBox = 0xFE, kRawBox = 0xFF;

void PutBoxes(std::span<const TBox16> boxes, TBuffer<uint8_t>& bytes) {
  uint8_t* out = bytes.MakeRoom(9 * boxes.size());  // the most a box takes
  // Top and bottom compared in one step, as the box's bits 16-31 and 48-63.
  constexpr uint64_t kTopBottom = 0xFFFF0000FFFF0000u;
  TBox16 prev;
  for (const TBox16& b : boxes) {
    const int start = prev.R - b.L, width = b.R - b.L;
    const bool follows =
        ((std::bit_cast<uint64_t>(b) ^ std::bit_cast<uint64_t>(prev)) & kTopBottom) == 0 &&
        unsigned(start) <= 1;
    if (follows && unsigned(width) < 64) {
      *out++ = uint8_t(start << 6 | width);
    } else if (follows && unsigned(width) < 0x2000) {
      *out++ = uint8_t(kWideBox | start << 5 | width >> 8);
      *out++ = uint8_t(width & 0xFF);
    } else if (b.L == 0 && b.T == 0 && b.R == 0 && b.B == 0) {
      *out++ = kZeroBox;
      continue;  // the next box compares with the one before the line's end
    } else {
      *out++ = kRawBox;
      for (int16_t v : {b.L, b.T, b.R, b.B}) {
        *out++ = uint8_t(uint16_t(v) & 0xFF);
        *out++ = uint8_t(uint16_t(v) >> 8);
      }
    }
    prev = b;
  }
  bytes.Size = size_t(out - bytes.begin());
}

// Reads back what PutBoxes wrote, box by box.
struct TBoxReader {
  const uint8_t* p;
  TBox16 prev;
  TBox16 Next() {
    const uint8_t tag = *p++;
    if (tag == kZeroBox) return {};
    if (tag == kRawBox) {
      int16_t v[4];
      for (int16_t& x : v) {
        x = int16_t(uint16_t(p[0] | p[1] << 8));
        p += 2;
      }
      return prev = {v[0], v[1], v[2], v[3]};
    }
    if (tag < kWideBox) {
      const int16_t left = int16_t(prev.R - (tag >> 6));
      return prev = {left, prev.T, int16_t(left + (tag & 0x3F)), prev.B};
    }
    const int16_t left = int16_t(prev.R - (tag >> 5 & 1));
    const int width = (tag & 0x1F) << 8 | *p++;
    return prev = {left, prev.T, int16_t(left + width), prev.B};
  }
};

// Pages read as one piece of work, and so kept in one buffer.
constexpr size_t kBlockPages = 32;

// Where key next occurs in text from at on, comparing the text's katakana as hiragana (key is
// folded so already): the scan the text with its kana folded would give, without a copy.
size_t FindKana(std::u16string_view text, const String& key, size_t at) {
  const size_t n = key.size();
  if (n == 0 || text.size() < n) return String::npos;
  const char16_t first = key[0];
  const char16_t other = first != FoldKana(char16_t(first + 0x60)) ? first : char16_t(first + 0x60);
  for (const size_t last = text.size() - n; at <= last; ++at) {
    const char16_t c = text[at];
    if (c != first && c != other) continue;
    size_t k = 1;
    while (k < n && FoldKana(text[at + k]) == key[k]) ++k;
    if (k == n) return at;
  }
  return String::npos;
}

// The box of the match at in boxes (one per unit of the page's folded text).
TRect MatchBox(std::span<const TBox16> boxes, size_t at, size_t length) {
  const size_t end = std::min(at + length, boxes.size());
  if (at >= end) return {};
  TBox16 box = boxes[at];
  for (size_t i = at + 1; i < end; ++i) box = Union(box, boxes[i]);
  return Rect(box.L, box.T, box.R, box.B);
}

}  // namespace

// Where a search's matches are in a piece of folded text: one after another, never
// overlapping, as one scan of the text finds them.
struct TCustomvxPrev::TFindSearch {
  String Key;
  bool Kana = false;
  size_t Next(std::u16string_view text, size_t from) const {
    return Kana ? FindKana(text, Key, from) : text.find(Key, from);
  }
};

struct TCustomvxPrev::TTextIndex {
  // The folded text of kBlockPages pages (the last block: the rest), each line ended with
  // kLineEnd, and the boxes of its units (PutBoxes).
  struct TBlock {
    String Text;
    std::vector<uint32_t> Ends;  // where each page's text ends in Text
    std::vector<uint8_t> Boxes;
    std::vector<uint32_t> BoxEnds;  // where each page's boxes end in Boxes
  };
  std::vector<TBlock> Blocks;

  size_t Bytes() const {
    size_t n = sizeof(*this) + Blocks.capacity() * sizeof(TBlock);
    for (const TBlock& b : Blocks)
      n += b.Text.capacity() * sizeof(char16_t) + b.Boxes.capacity() +
           (b.Ends.capacity() + b.BoxEnds.capacity()) * sizeof(uint32_t);
    return n;
  }
};

String TCustomvxPrev::FindFold(StringView S, bool MatchKana) {
  String out(S.size(), u' ');
  TFolder fold{out.data(), out.data(), nullptr, MatchKana};
  for (char16_t c : S) fold.Push(c, {});
  out.resize(size_t(fold.Text - out.data()));
  return out;
}

// A read of the pages' text. The blocks of the index are taken in order, one at a time, by
// whichever thread is free: the read's own threads and the caller of a search, which takes
// on what is left. Each block is written by the thread that took it alone, and the index is
// complete once every thread has finished the block it took. Nothing else reads the index
// until then; the pages and their faces are only read (TPageTextFaces), so the pages may be
// painted meanwhile, but they must not change: the engine stops the read first.
struct TCustomvxPrev::TTextRead {
  // Learns the pages' faces here, on the caller's thread, the one that paints them.
  explicit TTextRead(const std::vector<std::unique_ptr<TMetafile>>& pages)
      : Pages(pages), Faces(FacesOf(pages)), Index(std::make_shared<TTextIndex>()) {
    const size_t blocks = (pages.size() + kBlockPages - 1) / kBlockPages;
    Index->Blocks.resize(blocks);
    Found.resize(blocks);
    Searched.resize(blocks, 0);
  }
  ~TTextRead() {
    Stop = true;
    Join();
  }

  const std::vector<std::unique_ptr<TMetafile>>& Pages;
  std::shared_ptr<const TPageTextFaces> Faces;
  std::shared_ptr<TTextIndex> Index;
  // The matches in block b when it was searched as it was read (Searched[b]).
  std::vector<std::vector<TvxPrevFoundText>> Found;
  std::vector<uint8_t> Searched;
  std::atomic<size_t> Next{0};
  std::atomic<bool> Stop{false};
  std::mutex ErrorMutex;
  std::exception_ptr Error;  // the first error of any thread; it stops them all
  std::vector<std::thread> Threads;

  static std::shared_ptr<const TPageTextFaces> FacesOf(
      const std::vector<std::unique_ptr<TMetafile>>& pages) {
    auto faces = std::make_shared<TPageTextFaces>();
    for (const auto& page : pages)
      if (page) faces->Learn(*page);
    return faces;
  }
  void Spawn(size_t count, const TFindSearch* search) {
    for (size_t i = 0; i < count; ++i) Threads.emplace_back([this, search] { Work(search); });
  }
  void Join() {
    for (std::thread& t : Threads) t.join();
    Threads.clear();
  }
  // Takes blocks until none is left, searching each for search (if any) as it is read.
  void Work(const TFindSearch* search) noexcept {
    try {
      TPageFolder folder(Faces);
      for (size_t b; !Stop && (b = Next++) < Index->Blocks.size();) ReadBlock(folder, b, search);
    } catch (...) {
      std::lock_guard lock(ErrorMutex);
      if (!Error) Error = std::current_exception();
      Stop = true;
    }
  }
  void ReadBlock(TPageFolder& folder, size_t b, const TFindSearch* search) {
    TTextIndex::TBlock& block = Index->Blocks[b];
    TBuffer<char16_t>& text = folder.Text;  // the thread's own, with the room blocks before made
    TBuffer<uint8_t>& boxes = folder.BoxBytes;
    text.Size = 0;
    boxes.Size = 0;
    const size_t end = std::min(Pages.size(), (b + 1) * kBlockPages);
    for (size_t p = b * kBlockPages; p < end; ++p) {
      const size_t start = text.Size;
      folder.Fold(Pages[p].get(), text);
      const std::span<const TBox16> pageBoxes(folder.Boxes.begin(), folder.Boxes.Size);
      PutBoxes(pageBoxes, boxes);
      block.Ends.push_back(static_cast<uint32_t>(text.Size));
      block.BoxEnds.push_back(static_cast<uint32_t>(boxes.Size));
      if (!search) continue;
      const std::u16string_view read(text.begin(), text.Size);
      for (size_t at = search->Next(read, start); at != String::npos;
           at = search->Next(read, at + search->Key.size()))
        Found[b].push_back({static_cast<Integer>(p + 1),
                            MatchBox(pageBoxes, at - start, search->Key.size())});
    }
    Searched[b] = search != nullptr;
    // No spare room kept.
    block.Text.assign(text.begin(), text.end());
    block.Boxes.assign(boxes.begin(), boxes.end());
  }
};

namespace {

// Every match of search in block b of an index, appended to found: one scan of the block's
// text; the boxes of a page's matches are read from its boxes up to the last match.
template <class TBlock, class TSearch>
void SearchBlock(const TBlock& block, size_t b, const TSearch& search,
                 std::vector<TvxPrevFoundText>& found) {
  const size_t length = search.Key.size();
  size_t page = 0, unit = 0;
  TBoxReader boxes{block.Boxes.data(), {}};
  for (size_t at = search.Next(block.Text, 0); at != String::npos;
       at = search.Next(block.Text, at + length)) {
    if (block.Ends[page] <= at) {
      while (block.Ends[page] <= at) ++page;
      unit = block.Ends[page - 1];
      boxes = {block.Boxes.data() + block.BoxEnds[page - 1], {}};
    }
    for (; unit < at; ++unit) boxes.Next();
    TBox16 box = boxes.Next();
    for (++unit; unit < at + length; ++unit) box = Union(box, boxes.Next());
    found.push_back({static_cast<Integer>(b * kBlockPages + page + 1),
                     Rect(box.L, box.T, box.R, box.B)});
  }
}

}  // namespace

void TCustomvxPrev::ReadPageText() { ReadPageText(nullptr, nullptr); }

void TCustomvxPrev::StartPageTextRead() {
  if (FTextIndex || FTextRead || FDrawType != dtCont || MetaImageList.empty()) return;
  FTextRead = std::make_shared<TTextRead>(MetaImageList);
  FTextRead->Spawn(std::max<size_t>(1, ReadHelpers()), nullptr);
}

void TCustomvxPrev::StopPageTextRead() { FTextRead.reset(); }

void TCustomvxPrev::ReadPageText(const TFindSearch* search,
                                 std::vector<TvxPrevFoundText>* Found) {
  if (FTextIndex || FDrawType != dtCont) return;
  if (!FTextRead) {
    // Read here, with helpers that search as they read; threads cost a little to start, so
    // a small job is done here alone.
    FTextRead = std::make_shared<TTextRead>(MetaImageList);
    FTextRead->Spawn(std::min(ReadHelpers(), FTextRead->Index->Blocks.size() / 2), search);
  }
  const std::shared_ptr<TTextRead> read = std::move(FTextRead);
  read->Work(search);
  read->Join();
  if (read->Error) std::rethrow_exception(read->Error);
  FTextIndex = read->Index;
  if (!search || !Found) return;
  // Blocks the read's own threads read before the search came are searched now.
  for (size_t b = 0; b < FTextIndex->Blocks.size(); ++b) {
    if (read->Searched[b]) Found->insert(Found->end(), read->Found[b].begin(), read->Found[b].end());
    else SearchBlock(FTextIndex->Blocks[b], b, *search, *Found);
  }
}

size_t TCustomvxPrev::PageTextBytes() const { return FTextIndex ? FTextIndex->Bytes() : 0; }

std::vector<TvxPrevFoundText> TCustomvxPrev::FindText(const String& Text,
                                                      const TvxPrevFindOptions& Options) {
  std::vector<TvxPrevFoundText> found;
  if (FDrawType != dtCont || MetaImageList.empty()) return found;
  TFindSearch search{FindFold(Text, Options.MatchKana), Options.MatchKana};
  String& key = search.Key;
  const size_t first = key.find_first_not_of(u' ');
  if (first == String::npos) return found;
  key = key.substr(first, key.find_last_not_of(u' ') - first + 1);

  if (!FTextIndex) {
    ReadPageText(&search, &found);
    return found;
  }
  for (size_t b = 0; b < FTextIndex->Blocks.size(); ++b)
    SearchBlock(FTextIndex->Blocks[b], b, search, found);
  return found;
}
