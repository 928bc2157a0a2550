// Text fitted to a fixed space character by character: justified across a rectangle
// (horizontally or in vertical writing), one character per cell, turned and narrowed, and
// the fit-or-squeeze forms of the rectangle text. The narrowed, turned or vertical font is a
// derived font selected into the canvas for the call only; the canvas's Font never changes,
// so the drawing state after the call is the one before it.
#include <algorithm>
#include <cmath>
#include <optional>

#include "vxPrev/vxPrev.h"

namespace {

// Halves go to the even neighbour (the default rounding mode).
Integer RoundEven(double v) { return static_cast<Integer>(std::nearbyint(v)); }

// The derived font of one operation, selected for the lifetime of the object; whatever was
// selected before comes back however the operation ends.
class TDerivedFont {
 public:
  // Percent: the characters' width against the current font's average width; Escapement in
  // tenths of a degree; Vertical selects the vertical-writing ("@") form of the face.
  TDerivedFont(TCanvas& Canvas, Integer Percent, int Escapement, bool Vertical)
      : canvas_(Canvas) {
    if (&Canvas.CurrentFont() != &Canvas.Font()) previous_.emplace(Canvas.CurrentFont());
    const TTextMetric tm = Canvas.GetTextMetrics();
    TFont derived(Canvas.Font());
    if (Vertical) {
      // The face-name field holds 31 characters after its terminator is counted.
      String name = u"@" + Canvas.Font().Name();
      if (name.size() > 31) name.resize(31);
      derived.SetName(name);
    }
    derived.SetHeight(Canvas.Font().Height());
    derived.SetEscapement(Escapement);
    derived.SetWidth(TCustomvxPrev::Roundoff(tm.tmAveCharWidth * Percent / 100.0));
    Canvas.SelectFont(derived);
  }
  ~TDerivedFont() {
    if (previous_) canvas_.SelectFont(*previous_);
    else canvas_.DeselectFont();
  }
  TDerivedFont(const TDerivedFont&) = delete;
  TDerivedFont& operator=(const TDerivedFont&) = delete;

 private:
  TCanvas& canvas_;
  std::optional<TFont> previous_;
};

// The line's width in the derived font as the characters are placed: the sum of their own
// rounded widths, so that the last character ends exactly at the far edge (the width of the
// whole string, rounded once, can differ from that sum by a unit or more).
Integer PlacedWidth(const TCanvas& c, const String& Text) {
  Integer sum = 0;
  for (char16_t ch : Text) sum += c.TextWidth(StringView(&ch, 1));
  return sum;
}

// Spreads w - W units over the n - 1 gaps: gap each, and the remainder one unit at a time to
// the first gaps (negative when the line must overlap).
struct TGaps {
  Integer gap, rem;
  TGaps(Integer free, Integer n) : gap(free / (n - 1)), rem(free % (n - 1)) {}
  Integer Next() {
    if (rem > 0) { --rem; return gap + 1; }
    if (rem < 0) { ++rem; return gap - 1; }
    return gap;
  }
};

}  // namespace

void TCustomvxPrev::TextRectJust(Integer X1, Integer X2, Integer Y1, Integer Y2,
                                 const String& Text) {
  if (!FCanvas) return;
  const Integer n = static_cast<Integer>(Text.size());
  if (n <= 1) {
    TextRectCC(X1, X2, Y1, Y2, Text);
    return;
  }
  TCanvas& c = *FCanvas;
  const TSize ext = c.TextExtent(Text);
  const Integer top = Roundoff(std::abs(double(Y1) + Y2) / 2 - ext.cy / 2.0);
  const Integer w = std::abs(X2 - X1);
  // Up to 15 % too wide the characters keep their width and overlap a little; beyond that
  // they are narrowed to about the share that fits.
  Integer P = 100;
  if (w < RoundEven(ext.cx * 0.85)) P = Roundoff(w * 100.0 / ext.cx);
  TDerivedFont font(c, P, c.Font().Escapement(), false);
  Integer left = std::min(X1, X2);
  TGaps gaps(w - PlacedWidth(c, Text), n);
  for (char16_t ch : Text) {
    const StringView one(&ch, 1);
    c.SetBkMode(TRANSPARENT);
    c.TextOut(left, top, one);
    left += c.TextWidth(one) + gaps.Next();
  }
}

void TCustomvxPrev::TextRectJustTate(Integer X1, Integer X2, Integer Y1, Integer Y2,
                                     const String& Text) {
  if (!FCanvas) return;
  const Integer n = static_cast<Integer>(Text.size());
  if (n <= 1) {
    TextRectCC(X1, X2, Y1, Y2, Text);
    return;
  }
  TCanvas& c = *FCanvas;
  const TSize ext = c.TextExtent(Text);
  // The turned cell extends to the left of its reference point: the point sits on the
  // column's right so that the cell is centred between X1 and X2.
  const Integer x = Roundoff(std::abs(double(X1) + X2) / 2 + ext.cy / 2.0);
  const Integer h = std::abs(Y2 - Y1);
  Integer P = 100;
  if (h < RoundEven(ext.cx * 0.85)) P = static_cast<Integer>(std::ceil(h * 100.0 / ext.cx));
  TDerivedFont font(c, P, 2700, true);
  // From the upper edge whichever corner it was given as, as the horizontal form does from
  // the left edge: starting at a lower Y1 would run the column below the rectangle.
  Integer y = std::min(Y1, Y2);
  TGaps gaps(h - PlacedWidth(c, Text), n);
  for (char16_t ch : Text) {
    const StringView one(&ch, 1);
    c.SetBkMode(TRANSPARENT);
    c.TextOut(x, y, one);
    y += c.TextWidth(one) + gaps.Next();
  }
}

void TCustomvxPrev::TextRectFit(Integer X1, Integer X2, Integer Y1, Integer Y2, Integer Cnt,
                                const String& Text) {
  if (!FCanvas || Cnt <= 0) return;  // no cell can be formed
  const Integer cell = RoundEven(std::abs(double(X2) - X1) / Cnt);
  const Integer n = static_cast<Integer>(Text.size());
  const Integer lead = std::max<Integer>(0, Cnt - n);
  const Integer x0 = X1 + Roundoff(cell / 2.0);
  const Integer yc = Roundoff((double(Y1) + Y2) / 2);
  for (Integer i = 0; i < n; ++i)
    TextOutCC(x0 + (lead + i) * cell, yc, String(1, Text[static_cast<size_t>(i)]));
}

void TCustomvxPrev::TextSpecial(Integer X, Integer Y, Integer R, Integer V, const String& Text) {
  if (!FCanvas) return;
  TCanvas& c = *FCanvas;
  TDerivedFont font(c, V, R * 10, false);
  c.Brush().SetStyle(bsClear);
  c.TextOut(X, Y, Text);
}

void TCustomvxPrev::TextRectLCEx(Integer X1, Integer X2, Integer Y1, Integer Y2,
                                 const String& Text) {
  if (!FCanvas) return;
  if (FCanvas->TextWidth(Text) < std::abs(X2 - X1)) TextRectLC(X1, X2, Y1, Y2, Text);
  else TextRectJust(X1, X2, Y1, Y2, Text);
}

void TCustomvxPrev::TextRectCCEx(Integer X1, Integer X2, Integer Y1, Integer Y2,
                                 const String& Text) {
  if (!FCanvas) return;
  if (FCanvas->TextWidth(Text) < std::abs(X2 - X1)) TextRectCC(X1, X2, Y1, Y2, Text);
  else TextRectJust(X1, X2, Y1, Y2, Text);
}
