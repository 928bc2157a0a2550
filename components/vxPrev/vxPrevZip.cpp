// Postal code boxes: seven boxes (three, a hyphen, four) measured from the right and top
// edges of the page as on a postcard's address side, or turned into a column near the
// bottom right corner on a landscape page, with the code's digits centred in them.
#include <cmath>

#include "vxPrev/vxPrev.h"

namespace {

// One layout of the geometry table, for one orientation.
struct TZipLayout {
  Integer boxW, boxH;        // box width and height on the page
  Integer pitch;             // box to box along the running axis
  Integer second;            // offset of the second group's first box
  Integer hyphenA, hyphenB;  // the hyphen's ends along the running axis
  Integer hyphenAcross;      // its place across the running axis
  Integer firstPen, secondPen;
};

constexpr TZipLayout kSmall[2] = {{60, 85, 70, 216, 200, 214, 40, 5, 2},
                                  {85, 60, 70, 216, 200, 215, 40, 5, 2}};
constexpr TZipLayout kLarge[2] = {{105, 138, 120, 370, 345, 368, 65, 7, 3},
                                  {138, 105, 120, 370, 345, 367, 65, 7, 3}};

}  // namespace

static void DrawZip(TCustomvxPrev& e, TCanvas& c, bool large, bool landscape, bool printing,
                    Integer W, Integer H, const String& Zip, Integer OffsetX, Integer OffsetY,
                    bool PrtOut, Integer DispOffsetY) {
  const TZipLayout& L = (large ? kLarge : kSmall)[landscape ? 1 : 0];
  e.PenColor(PrtOut ? clRed : RGB(255, 170, 170));
  e.PenStyle(psSolid);
  e.PenWidth(L.firstPen);
  // The shift for a printer's own offset applies on paper only.
  const Integer ox = printing ? OffsetX : 0;
  const Integer oy = printing ? OffsetY : 0;
  Integer X0, Y0;
  if (!landscape) {
    X0 = W - (large ? 1007 : 552) + ox;
    Y0 = (large ? 185 : 120) + DispOffsetY + oy;
  } else {
    X0 = W - (large ? 323 : 205) + DispOffsetY + ox;
    Y0 = H - (large ? 1007 : 552) + oy;
  }
  // Box k's offset along the running axis.
  auto along = [&](int k) { return k < 3 ? k * L.pitch : L.second + (k - 3) * L.pitch; };
  auto box = [&](int k) {
    if (!landscape) e.RectLine(X0 + along(k), X0 + along(k) + L.boxW, Y0, Y0 + L.boxH);
    else e.RectLine(X0, X0 + L.boxW, Y0 + along(k), Y0 + along(k) + L.boxH);
  };
  if (!printing || PrtOut) {
    for (int k = 0; k < 3; ++k) box(k);
    if (!landscape) e.Line(X0 + L.hyphenA, X0 + L.hyphenB, Y0 + L.hyphenAcross, Y0 + L.hyphenAcross);
    else e.Line(X0 + L.hyphenAcross, X0 + L.hyphenAcross, Y0 + L.hyphenA, Y0 + L.hyphenB);
    e.PenWidth(L.secondPen);
    for (int k = 3; k < 7; ++k) box(k);
  }

  const Integer w = c.TextWidth(u"0");
  const Integer h = c.TextHeight(u"0");
  String digits;
  for (char16_t ch : TCustomvxPrev::ToHankaku(Zip))
    if (ch >= u'0' && ch <= u'9') digits += ch;
  for (int k = 0; k < 7 && k < int(digits.size()); ++k) {
    const String d(1, digits[size_t(k)]);
    if (!landscape) {
      const Integer x = X0 + along(k);
      if (large) e.TextRectCC(x, x + L.boxW, Y0 + 2, Y0 + 140, d);
      else e.TextRectCC(x, x + L.boxW, Y0, Y0 + L.boxH, d);
    } else {
      // The turned digit extends left of x and down from y: centred in its box, 3 units
      // right of the centre.
      const Integer x = X0 + Integer(std::trunc(L.boxW / 2.0 + h / 2.0)) + 3;
      const Integer y = Y0 + along(k) + Integer(std::trunc(L.boxH / 2.0 - w / 2.0));
      e.TextSpecial(x, y, 270, 100, d);
    }
  }
}

void TCustomvxPrev::ZipOut(const String& Zip, Integer OffsetX, Integer OffsetY, bool PrtOut,
                           Integer DispOffsetY) {
  if (!FCanvas) return;
  const bool landscape = FvxSetPrinter && FvxSetPrinter->Orientation() == poLandscape;
  DrawZip(*this, *FCanvas, false, landscape, FPrinting, FViewWidth, FViewHeight, Zip, OffsetX,
          OffsetY, PrtOut, DispOffsetY);
}

void TCustomvxPrev::ZipOutEx(const String& Zip, Integer OffsetX, Integer OffsetY, bool PrtOut,
                             Integer DispOffsetY) {
  if (!FCanvas) return;
  const bool landscape = FvxSetPrinter && FvxSetPrinter->Orientation() == poLandscape;
  DrawZip(*this, *FCanvas, true, landscape, FPrinting, FViewWidth, FViewHeight, Zip, OffsetX,
          OffsetY, PrtOut, DispOffsetY);
}
