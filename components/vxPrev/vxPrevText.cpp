// Anchored text: one line at a point with one of nine anchors, or aligned and clipped in a
// rectangle. The vertical anchors always measure the probe "Hg", so lines of different
// content in one font share one baseline rule.
#include <cmath>

#include "vxPrev/vxPrev.h"

// Halves an extent, rounding up: 15 gives ceil(7.5) = 8 and 14 gives 7. An odd extent therefore
// shifts the text one unit further left or up.
Integer TCustomvxPrev::HalfUp(Integer Extent) {
  return static_cast<Integer>(std::ceil(Extent / 2.0));
}

// H and V: 0 left/top, 1 centre, 2 right/bottom.
void TCustomvxPrev::TextOutAnchored(Integer X1, Integer Y1, const String& Text, int H, int V) {
  if (!FCanvas) return;
  Integer dx = 0, dy = 0;
  // H 1 shifts by half the text width; any other non-zero H shifts by the full width. A 41-wide
  // text centred at x 100 starts at 100 - 21 = 79, and right-anchored it starts at 59.
  if (H != 0) {
    const Integer w = FCanvas->TextWidth(Text);
    dx = H == 1 ? HalfUp(w) : w;
  }
  if (V != 0) {
    // The vertical shift ignores Text itself, so even an empty text moves by the probe's height.
    const Integer h = FCanvas->TextHeight(u"Hg");
    dy = V == 1 ? HalfUp(h) : h;
  }
  // A clear brush leaves the background under the glyphs unpainted.
  FCanvas->Brush().SetStyle(bsClear);
  FCanvas->TextOut(X1 - dx, Y1 - dy, Text);
}

// TextOut and TextOutLT both put the text's top-left corner at the point. In each suffix, the
// first letter is the horizontal anchor (L, C, R) and the second is the vertical anchor (T, C, B).
void TCustomvxPrev::TextOut(Integer X1, Integer Y1, const String& T) { TextOutAnchored(X1, Y1, T, 0, 0); }
void TCustomvxPrev::TextOutLT(Integer X1, Integer Y1, const String& T) { TextOutAnchored(X1, Y1, T, 0, 0); }
void TCustomvxPrev::TextOutCT(Integer X1, Integer Y1, const String& T) { TextOutAnchored(X1, Y1, T, 1, 0); }
void TCustomvxPrev::TextOutRT(Integer X1, Integer Y1, const String& T) { TextOutAnchored(X1, Y1, T, 2, 0); }
void TCustomvxPrev::TextOutLC(Integer X1, Integer Y1, const String& T) { TextOutAnchored(X1, Y1, T, 0, 1); }
void TCustomvxPrev::TextOutCC(Integer X1, Integer Y1, const String& T) { TextOutAnchored(X1, Y1, T, 1, 1); }
void TCustomvxPrev::TextOutRC(Integer X1, Integer Y1, const String& T) { TextOutAnchored(X1, Y1, T, 2, 1); }
void TCustomvxPrev::TextOutLB(Integer X1, Integer Y1, const String& T) { TextOutAnchored(X1, Y1, T, 0, 2); }
void TCustomvxPrev::TextOutCB(Integer X1, Integer Y1, const String& T) { TextOutAnchored(X1, Y1, T, 1, 2); }
void TCustomvxPrev::TextOutRB(Integer X1, Integer Y1, const String& T) { TextOutAnchored(X1, Y1, T, 2, 2); }

// The arguments come as X1, X2, Y1, Y2, and the next line rearranges them into a left, top, right,
// bottom rectangle.
void TCustomvxPrev::TextRect(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& Text,
                             unsigned Flags) {
  if (!FCanvas) return;
  TRect r{X1, Y1, X2, Y2};
  FCanvas->SetBkMode(TRANSPARENT);
  // The text ends at its first NUL character, as a length of -1 does.
  const size_t nul = Text.find(u'\0');
  // DT_SINGLELINE is always added, and DT_VCENTER and DT_BOTTOM need it to take effect.
  FCanvas->DrawText(StringView(Text).substr(0, nul), r, DT_SINGLELINE | Flags);
}

// Flags 0 means left and top, because DT_LEFT and DT_TOP are zero.
void TCustomvxPrev::TextRectLT(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& T) { TextRect(X1, X2, Y1, Y2, T, 0); }
void TCustomvxPrev::TextRectCT(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& T) { TextRect(X1, X2, Y1, Y2, T, DT_CENTER); }
void TCustomvxPrev::TextRectRT(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& T) { TextRect(X1, X2, Y1, Y2, T, DT_RIGHT); }
void TCustomvxPrev::TextRectLC(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& T) { TextRect(X1, X2, Y1, Y2, T, DT_VCENTER); }
void TCustomvxPrev::TextRectCC(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& T) { TextRect(X1, X2, Y1, Y2, T, DT_VCENTER | DT_CENTER); }
void TCustomvxPrev::TextRectRC(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& T) { TextRect(X1, X2, Y1, Y2, T, DT_VCENTER | DT_RIGHT); }
void TCustomvxPrev::TextRectLB(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& T) { TextRect(X1, X2, Y1, Y2, T, DT_BOTTOM); }
void TCustomvxPrev::TextRectCB(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& T) { TextRect(X1, X2, Y1, Y2, T, DT_BOTTOM | DT_CENTER); }
void TCustomvxPrev::TextRectRB(Integer X1, Integer X2, Integer Y1, Integer Y2, const String& T) { TextRect(X1, X2, Y1, Y2, T, DT_BOTTOM | DT_RIGHT); }
