// Drawing state setters and primitives. Everything is passed to the page canvas unchanged
// (tenths of a millimetre); calls outside a run, when no page canvas exists, are ignored.
#include "vxPrev/vxPrev.h"

void TCustomvxPrev::FontSize(double S) {
  if (FCanvas) FCanvas->Font().SetHeight(-Roundoff(S * 254 / 72));
}
void TCustomvxPrev::FontHeight(Integer V) {
  if (FCanvas) FCanvas->Font().SetHeight(V);
}
void TCustomvxPrev::FontName(const TFontName& V) {
  if (FCanvas) FCanvas->Font().SetName(V);
}
void TCustomvxPrev::FontColor(TColor V) {
  if (FCanvas) FCanvas->Font().SetColor(V);
}
void TCustomvxPrev::FontStyle(TFontStyles V) {
  if (FCanvas) FCanvas->Font().SetStyle(V);
}
void TCustomvxPrev::FontCharset(TFontCharset V) {
  if (FCanvas) FCanvas->Font().SetCharset(V);
}
void TCustomvxPrev::FontAssign(const TFont& V) {
  if (!FCanvas) return;
  // The source height is taken as tenths of a millimetre, whatever resolution it was made for.
  FCanvas->Font().Assign(V);
  FCanvas->Font().SetHeight(V.Height());
}

void TCustomvxPrev::PenColor(TColor V) {
  if (FCanvas) FCanvas->Pen().SetColor(V);
}

// A dashed or dotted pen one unit wide is made the thinnest device line instead: whichever of
// width and style is set second.
void TCustomvxPrev::PenStyle(TPenStyle V) {
  if (!FCanvas) return;
  TPen& pen = FCanvas->Pen();
  if ((V == psDash || V == psDot) && pen.Width() == 1) pen.SetWidth(0);
  pen.SetStyle(V);
}
void TCustomvxPrev::PenWidth(Integer V) {
  if (!FCanvas) return;
  TPen& pen = FCanvas->Pen();
  if (V == 1 && (pen.Style() == psDash || pen.Style() == psDot)) pen.SetWidth(0);
  else pen.SetWidth(V);
}

void TCustomvxPrev::BrushColor(TColor V) {
  if (FCanvas) FCanvas->Brush().SetColor(V);
}
void TCustomvxPrev::BrushStyle(TBrushStyle V) {
  if (FCanvas) FCanvas->Brush().SetStyle(V);
}

void TCustomvxPrev::MoveTo(Integer X, Integer Y) {
  if (FCanvas) FCanvas->MoveTo(X, Y);
}
void TCustomvxPrev::LineTo(Integer X, Integer Y) {
  if (FCanvas) FCanvas->LineTo(X, Y);
}
void TCustomvxPrev::Line(Integer X1, Integer X2, Integer Y1, Integer Y2) {
  if (!FCanvas) return;
  FCanvas->MoveTo(X1, Y1);
  FCanvas->LineTo(X2, Y2);
}
void TCustomvxPrev::Rectangle(Integer X1, Integer X2, Integer Y1, Integer Y2) {
  if (FCanvas) FCanvas->Rectangle(X1, Y1, X2, Y2);
}
void TCustomvxPrev::FillRect(Integer X1, Integer X2, Integer Y1, Integer Y2) {
  if (FCanvas) FCanvas->FillRect(Rect(X1, Y1, X2, Y2));
}
void TCustomvxPrev::RectLine(Integer X1, Integer X2, Integer Y1, Integer Y2) {
  if (!FCanvas) return;
  const TPoint pts[5] = {{X1, Y1}, {X2, Y1}, {X2, Y2}, {X1, Y2}, {X1, Y1}};
  FCanvas->Polyline(pts);
}
void TCustomvxPrev::FrameRect(Integer X1, Integer X2, Integer Y1, Integer Y2) {
  if (FCanvas) FCanvas->FrameRect(Rect(X1, Y1, X2, Y2));
}
void TCustomvxPrev::Circle(Integer X, Integer Y, Integer D) {
  if (!FCanvas) return;
  const Integer r = Roundoff(D / 2.0);
  FCanvas->SetBkMode(TRANSPARENT);
  FCanvas->Ellipse(X - r, Y - r, X + r, Y + r);
}
void TCustomvxPrev::Ellipse(Integer X, Integer Y, Integer DX, Integer DY) {
  if (!FCanvas) return;
  const Integer a = Roundoff(DX / 2.0), b = Roundoff(DY / 2.0);
  FCanvas->SetBkMode(TRANSPARENT);
  FCanvas->Ellipse(X - a, Y - b, X + a, Y + b);
}
