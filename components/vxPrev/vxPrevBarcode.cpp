// Barcodes on the page: the symbol is encoded and checked by the graphics layer and drawn
// into the page canvas in report units (tenths of a millimetre).
#include <algorithm>
#include <cmath>

#include "vxPrev/vxPrev.h"

void TCustomvxPrev::BarcodeOut(Integer X1, Integer X2, Integer Y1, Integer Y2,
                               vx::TBarcodeKind Kind, const String& Data,
                               const vx::TBarcodeOptions& Options) {
  // The data is checked even outside a run, so a report finds bad data the same way always.
  const vx::TBarcodeSymbol symbol = vx::EncodeBarcode(Kind, Data, Options);
  if (!FCanvas) return;
  vx::DrawBarcode(*FCanvas, Rect(std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2), std::max(Y1, Y2)),
                  symbol, FCanvas->Font().Color());
}

void TCustomvxPrev::CustomerBarcodeOut(Integer X, Integer Y, const String& PostalCode,
                                       const String& Address, double Points) {
  const String data = vx::CustomerBarcodeData(PostalCode, Address);
  Points = std::clamp(Points, 8.0, 11.5);
  // At 10 points a bar is 0.6 mm wide at a pitch of 1.2 mm, 67 bars, a long bar 3.6 mm high.
  // The box's height is rounded up, so the width decides the scale.
  const Integer w = Roundoff(133 * 6 * Points / 10);
  const Integer h = static_cast<Integer>(std::ceil(36 * Points / 10));
  BarcodeOut(X, X + w, Y, Y + h, vx::bcCustomer, data);
}
