#include "platform/graphics/Graphics.h"

#include <cmath>

namespace {
// The classic desktop palette; indices are those of the system colour constants.
constexpr TColor kSystemColors[] = {
    RGB(200, 200, 200),  // scroll bar
    RGB(0, 128, 128),    // background
    RGB(10, 36, 106),    // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(212, 208, 200),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(212, 208, 200),  // active border
    RGB(212, 208, 200),  // inactive border
    RGB(128, 128, 128),  // app workspace
    RGB(10, 36, 106),    // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(212, 208, 200),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // gray text
    RGB(0, 0, 0),        // button text
    RGB(212, 208, 200),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(64, 64, 64),     // 3D dark shadow
    RGB(212, 208, 200),  // 3D light
    RGB(0, 0, 0),        // info text
    RGB(255, 255, 225),  // info background
};

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  return int(std::lround(double(a) * b / c));
}
}  // namespace

TColor ColorToRGB(TColor color) {
  if (color == clNone || color == clDefault) return clBlack;
  if (color < 0) {
    unsigned index = unsigned(color) & 0xFF;
    if (index < std::size(kSystemColors)) return kSystemColors[index];
    return clBlack;
  }
  return color & 0xFFFFFF;
}

// ---------------------------------------------------------------------------------------------

const TFontName& TFont::DefaultName() {
  static const TFontName name = u"ＭＳ Ｐゴシック";
  return name;
}

TFont::TFont() { data_.Name = DefaultName(); }

TFont::TFont(const TFont& other) : data_(other.data_) {}

TFont& TFont::operator=(const TFont& other) {
  if (this != &other) {
    const int ppi = data_.PixelsPerInch;  // a font keeps its own resolution, as with Assign
    data_ = other.data_;
    data_.PixelsPerInch = ppi;
    Changed();
  }
  return *this;
}

void TFont::Changed() {
  if (OnChange) OnChange();
}

// A fixed average width belongs to one face at one height, as the width of a created font
// handle does on the platform: a new face, height or style starts from natural proportions
// again. Without this, a page font narrowed for 10.5 points would squeeze a 20-point title.
void TFont::ShapeChanged() {
  data_.Width = 0;
  Changed();
}

void TFont::SetName(const TFontName& v) {
  if (v.empty() || v == data_.Name) return;  // an empty name keeps the face, as the platform does
  data_.Name = v;
  ShapeChanged();
}

void TFont::SetHeight(int v) {
  if (v == data_.Height) return;
  data_.Height = v;
  ShapeChanged();
}

int TFont::Size() const { return -MulDiv(data_.Height, 72, data_.PixelsPerInch); }

void TFont::SetSize(int points) { SetHeight(-MulDiv(points, data_.PixelsPerInch, 72)); }

void TFont::SetColor(TColor v) {
  if (v == data_.Color) return;
  data_.Color = v;
  Changed();
}

void TFont::SetStyle(TFontStyles v) {
  if (v == data_.Style) return;
  data_.Style = v;
  ShapeChanged();
}

void TFont::SetCharset(TFontCharset v) {
  if (v == data_.Charset) return;
  data_.Charset = v;
  ShapeChanged();
}

void TFont::SetPitch(TFontPitch v) {
  if (v == data_.Pitch) return;
  data_.Pitch = v;
  ShapeChanged();
}

void TFont::SetPixelsPerInch(int v) {
  if (v <= 0) return;
  data_.PixelsPerInch = v;
}

void TFont::SetWidth(int v) {
  if (v == data_.Width) return;
  data_.Width = v;
  Changed();
}

void TFont::SetEscapement(int v) {
  if (v == data_.Escapement) return;
  data_.Escapement = v;
  Changed();
}

void TFont::SetOrientation(int v) {
  if (v == data_.Orientation) return;
  data_.Orientation = v;
  Changed();
}

void TFont::Assign(const TFont& source) {
  if (&source == this) return;
  int ppi = data_.PixelsPerInch;
  data_ = source.data_;
  data_.PixelsPerInch = ppi;
  if (source.data_.PixelsPerInch != ppi) data_.Height = -MulDiv(source.Size(), ppi, 72);
  Changed();
}

bool TFont::SameAs(const TFont& o) const {
  const Data& a = data_;
  const Data& b = o.data_;
  return a.Name == b.Name && a.Height == b.Height && a.Color == b.Color && a.Style == b.Style &&
         a.Charset == b.Charset && a.Pitch == b.Pitch && a.Width == b.Width &&
         a.Escapement == b.Escapement && a.Orientation == b.Orientation;
}

// ---------------------------------------------------------------------------------------------

void TPen::SetColor(TColor v) {
  if (v == color_) return;
  color_ = v;
  Changed();
}

void TPen::SetWidth(int v) {
  if (v < 0) v = 0;
  if (v == width_) return;
  width_ = v;
  Changed();
}

void TPen::SetStyle(TPenStyle v) {
  if (v == style_) return;
  style_ = v;
  Changed();
}

void TPen::Assign(const TPen& s) {
  if (&s == this) return;
  color_ = s.color_;
  width_ = s.width_;
  style_ = s.style_;
  Changed();
}

void TBrush::SetColor(TColor v) {
  color_ = v;
  if (style_ == bsClear) style_ = bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle v) {
  if (v == style_) return;
  style_ = v;
  Changed();
}

void TBrush::Assign(const TBrush& s) {
  if (&s == this) return;
  color_ = s.color_;
  style_ = s.style_;
  Changed();
}
