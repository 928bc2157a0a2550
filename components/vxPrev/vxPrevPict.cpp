// Pictures on a page: a picture file at its natural size or stretched into a rectangle (with
// or without its proportions), and bitmaps and recorded pages already in memory. Raster
// pictures are decoded within the picture limits; SVG pictures and recorded pages stay vector
// on the page and in every output made from it.
//
// The picture goes onto the page canvas also while a print job runs: the page being composed
// for the printer is that canvas, played onto the paper with the page's own mapping, so a
// picture lands where it lands in the preview.
#include <cmath>

#include "platform/graphics/Picture.h"
#include "vxPrev/vxPrev.h"

void TCustomvxPrev::DrawPict(Integer X1, Integer Y1, const String& FileName) {
  if (!FCanvas) return;
  TPicture picture;
  picture.LoadFromFile(FileName);  // a missing, unknown or damaged file raises; nothing drawn
  FCanvas->SetBkMode(TRANSPARENT);
  if (const TGraphic* g = picture.Graphic()) FCanvas->Draw(X1, Y1, *g);
  Application::ProcessMessages();
}

void TCustomvxPrev::StretchDrawPict(Integer X1, Integer X2, Integer Y1, Integer Y2, bool IsFit,
                                    const String& FileName) {
  if (!FCanvas) return;
  Application::ProcessMessages();
  TPicture picture;
  picture.LoadFromFile(FileName);
  Application::ProcessMessages();
  const TGraphic* g = picture.Graphic();
  if (!g || g->Width() <= 0 || g->Height() <= 0) return;
  TRect target{X1, Y1, X2, Y2};
  if (!IsFit) {
    const double rBox = std::abs((double(Y2) - Y1) / (double(X2) - X1));
    const double rPic = double(picture.Height()) / picture.Width();
    if (rPic < rBox) {  // flatter than the box: the full width
      const Integer h = Roundoff(std::abs(double(X2) - X1) * rPic);
      target.Top = static_cast<Integer>(std::ceil((double(Y1) + Y2) / 2 - h / 2.0));
      target.Bottom = target.Top + h;
    } else {  // the full height
      const Integer w = Roundoff(std::abs(double(Y2) - Y1) / rPic);
      target.Left = static_cast<Integer>(std::ceil((double(X1) + X2) / 2 - w / 2.0));
      target.Right = target.Left + w;
    }
  }
  FCanvas->SetBkMode(TRANSPARENT);
  if (const TBitmap* bmp = picture.Bitmap()) StretchDrawBitmap(target, bmp);
  else if (const TMetafile* mf = picture.Metafile()) StretchDrawMetaFile(target, mf);
  else FCanvas->StretchDraw(target, *g);
  Application::ProcessMessages();
}

void TCustomvxPrev::StretchDrawBitmap(const TRect& ARect, const TBitmap* Pict) {
  if (!Pict || !FCanvas) return;
  FCanvas->StretchDIBits(ARect, *Pict);
}

void TCustomvxPrev::StretchDrawMetaFile(const TRect& ARect, const TMetafile* Pict) {
  if (!Pict || !FCanvas) return;
  FCanvas->PlayMetafile(*Pict, ARect);
}
