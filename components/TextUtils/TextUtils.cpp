// Line layout at the reference height: widths are whole units of a 4096-high font, the sum
// along the line stays in floating point, and only the final advances are rounded, each
// against the running total so that rounding never adds up along a line.
#include "TextUtils/TextUtils.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Fonts.h"

using namespace vx;

namespace {

constexpr double kReferenceHeight = 4096;

// Halves go to the even neighbour (the default rounding mode).
Integer RoundEven(double v) { return static_cast<Integer>(std::nearbyint(v)); }

bool IsSpace(char16_t c) { return c == u' ' || c == 0x3000; }
bool IsBreakChar(char16_t c) { return IsSpace(c) || c >= 0x100; }

}  // namespace

TLineLayouter::TLineLayouter(const TFont& Font, Integer Resolution, double Height, double Width,
                             TFormatOptions Options)
    : font_(Font), options_(Options) {
  h_ = std::abs(Height);
  // A zero height cannot scale anything; the line then takes nothing but its first character.
  wref_ = h_ > 0 ? Width * kReferenceHeight / h_ : 0;
  toDots_ = h_ / kReferenceHeight * Resolution / 1440.0;
  if (options_.Contains(foKerning)) {
    for (auto& [pair, amount] : FontEngine()->KerningPairs(TFontKey::Of(font_))) {
      auto [a, b] = pair;
      if (a < 33 || a > 127 || b < 33 || b > 127) continue;
      const double k = std::round(amount * kReferenceHeight);
      if (k != 0) kerning_[pair] = k;
    }
  }
}

void TLineLayouter::Measure(StringView Text, size_t to) {
  const size_t from = adv_.size();
  // Never cut a surrogate pair: the second half's advance belongs to the first.
  if (to < Text.size() && Text[to - 1] >= 0xD800 && Text[to - 1] < 0xDC00) ++to;
  std::vector<double> part;
  FontEngine()->Advances(TFontKey::Of(font_), Text.substr(from, to - from), part);
  for (double a : part) adv_.push_back(std::round(a * kReferenceHeight));
}

void TLineLayouter::Layout(StringView Text, Integer& Offset, Integer& Count, TDXArray& DX,
                           size_t& Consumed) {
  const size_t n = Text.size();
  adv_.clear();
  std::vector<double> ref;     // reference advances of the line's characters
  std::vector<char> stretch;   // stretch points among them
  double sum = 0;
  size_t b = 0;                // 1-based position of the last stretch point
  bool seenNonSpace = false;
  size_t count = n, consumed = n;
  for (size_t i = 0; i < n; ++i) {
    if (i >= adv_.size()) Measure(Text, std::min(n, std::max<size_t>(i + 8, 2 * adv_.size())));
    const char16_t c = Text[i];
    const double w = adv_[i];
    double k = 0;
    if (!kerning_.empty() && i > 0 && Text[i - 1] < 128 && c < 128) {
      auto it = kerning_.find({Text[i - 1], c});
      if (it != kerning_.end()) k = it->second;
    }
    if (sum + w + k > wref_ && !IsSpace(c)) {
      if (b != 0) {
        consumed = b;
        size_t e = b;
        while (e > 0 && stretch[e - 1] && IsSpace(Text[e - 1])) --e;
        count = e;
      } else {
        consumed = count = i;
      }
      break;
    }
    ref.push_back(w);
    if (i > 0) ref[i - 1] += k;
    const bool point = IsBreakChar(c) && i > 0 && seenNonSpace;
    stretch.push_back(point);
    if (point) b = i + 1;
    if (!IsSpace(c)) seenNonSpace = true;
    sum += w + k;
  }
  ref.resize(count);
  if (count == 0 && n > 0) {
    count = 1;  // wider than the line: alone, overflowing to the right
    ref.assign(1, 0.0);
  }
  if (consumed == 0 && n > 0) consumed = 1;

  const bool even = options_.Contains(foEven) && count > 0;
  if (even || (options_.Contains(foJustify) && count > 0 && count < n)) {
    size_t m = 0;
    for (size_t j = 1; j < count; ++j)
      if (even || stretch[j]) ++m;
    if (m > 0) {
      double natural = 0;
      for (double a : ref) natural += a;
      const double extra = (wref_ - natural) / double(m);
      for (size_t j = 1; j < count; ++j)
        if (even || stretch[j]) ref[j - 1] += extra;
    }
  }

  Offset = 0;
  if (count > 0 && (options_.Contains(foRight) || options_.Contains(foCenter))) {
    double total = 0;
    for (double a : ref) total += a;
    Offset = RoundEven((wref_ - total) * toDots_);
    if (options_.Contains(foCenter)) Offset /= 2;
  }

  DX.assign(count, 0);
  double u = 0;
  Integer drawn = 0;
  for (size_t j = 0; j < count; ++j) {
    u += ref[j];
    DX[j] = RoundEven(u * toDots_ - drawn);
    drawn += DX[j];
  }
  Count = static_cast<Integer>(count);
  Consumed = consumed;
}

void LayoutTextLine(const String& Text, const TFont& Font, Integer Resolution, double Height,
                    double Width, TFormatOptions Options, Integer& Offset, Integer& Count,
                    TDXArray& DX, String& Rest) {
  TLineLayouter layouter(Font, Resolution, Height, Width, Options);
  size_t consumed = 0;
  layouter.Layout(Text, Offset, Count, DX, consumed);
  Rest = Text.substr(consumed);
}
