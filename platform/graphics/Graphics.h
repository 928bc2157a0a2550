// Colours, fonts, pens and brushes: the drawing attributes a canvas carries, with the rules
// report code relies on (a colour set on a clear brush makes it solid, the sign convention of
// font heights, point sizes through PixelsPerInch).
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include "platform/core/Types.h"

// ---------------------------------------------------------------------------------------------
// Colours

// A 32-bit colour: for ordinary colours the low byte is red, then green, then blue. Negative
// values (high byte FF) name system colours by their index in the low byte.
using TColor = int32_t;

constexpr TColor RGB(int r, int g, int b) {
  return TColor((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(TColor c) { return c & 0xFF; }
constexpr int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(TColor c) { return (c >> 16) & 0xFF; }

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

namespace vx {
// A system colour: the palette index with the high byte set.
constexpr TColor SystemColor(int index) { return TColor(0xFF000000u | unsigned(index)); }
}  // namespace vx
constexpr TColor clScrollBar = vx::SystemColor(0);
constexpr TColor clBackground = vx::SystemColor(1);
constexpr TColor clActiveCaption = vx::SystemColor(2);
constexpr TColor clInactiveCaption = vx::SystemColor(3);
constexpr TColor clMenu = vx::SystemColor(4);
constexpr TColor clWindow = vx::SystemColor(5);
constexpr TColor clWindowFrame = vx::SystemColor(6);
constexpr TColor clMenuText = vx::SystemColor(7);
constexpr TColor clWindowText = vx::SystemColor(8);
constexpr TColor clCaptionText = vx::SystemColor(9);
constexpr TColor clActiveBorder = vx::SystemColor(10);
constexpr TColor clInactiveBorder = vx::SystemColor(11);
constexpr TColor clAppWorkSpace = vx::SystemColor(12);
constexpr TColor clHighlight = vx::SystemColor(13);
constexpr TColor clHighlightText = vx::SystemColor(14);
constexpr TColor clBtnFace = vx::SystemColor(15);  // -16777201
constexpr TColor clBtnShadow = vx::SystemColor(16);
constexpr TColor clGrayText = vx::SystemColor(17);
constexpr TColor clBtnText = vx::SystemColor(18);
constexpr TColor clInactiveCaptionText = vx::SystemColor(19);
constexpr TColor clBtnHighlight = vx::SystemColor(20);
constexpr TColor cl3DDkShadow = vx::SystemColor(21);
constexpr TColor cl3DLight = vx::SystemColor(22);
constexpr TColor clInfoText = vx::SystemColor(23);
constexpr TColor clInfoBk = vx::SystemColor(24);

// The RGB value of a colour: system colours resolve to the classic desktop palette; clNone
// and clDefault resolve to black (they mean "no colour" to the operations that accept them).
TColor ColorToRGB(TColor color);

// ---------------------------------------------------------------------------------------------
// Fonts

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A set of TFontStyle values.
class TFontStyles {
 public:
  constexpr TFontStyles() = default;
  constexpr TFontStyles(TFontStyle s) : bits_(uint8_t(1u << s)) {}
  constexpr TFontStyles(std::initializer_list<TFontStyle> l) {
    for (TFontStyle s : l) bits_ |= uint8_t(1u << s);
  }
  constexpr bool Contains(TFontStyle s) const { return bits_ & (1u << s); }
  constexpr TFontStyles& Include(TFontStyle s) { bits_ |= uint8_t(1u << s); return *this; }
  constexpr TFontStyles& Exclude(TFontStyle s) { bits_ &= uint8_t(~(1u << s)); return *this; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr uint8_t Bits() const { return bits_; }
  static constexpr TFontStyles FromBits(uint8_t b) { TFontStyles s; s.bits_ = b & 0xF; return s; }
  constexpr bool operator==(const TFontStyles&) const = default;
  friend constexpr TFontStyles operator+(TFontStyles a, TFontStyles b) { return FromBits(a.bits_ | b.bits_); }
  friend constexpr TFontStyles operator-(TFontStyles a, TFontStyles b) { return FromBits(a.bits_ & ~b.bits_); }

 private:
  uint8_t bits_ = 0;
};

enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };

using TFontName = String;
using TFontCharset = uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;
constexpr TFontCharset SHIFTJIS_CHARSET = 128;

// A font description. Height is in the logical units of the canvas that draws with the font:
// negative = character height (em height, without internal leading), positive = cell height
// (line height), 0 = the default height. Size is in points and converts through
// PixelsPerInch; PixelsPerInch only matters for Size and for Assign between fonts of
// different resolution.
//
// Width, Escapement and Orientation are the attributes of a derived font: Width is the
// average character width (0 = the face's natural proportions; otherwise characters are
// scaled horizontally by Width / natural average width; a change of name, height, style,
// charset or pitch sets it back to 0), Escapement the angle of the
// baseline in tenths of a degree counter-clockwise. A face name starting with "@" selects the
// vertical-writing form of the face.
class TFont {
 public:
  TFont();
  TFont(const TFont& other);             // copies the description, not OnChange
  TFont& operator=(const TFont& other);  // same as Assign with the source's Height kept
  ~TFont() = default;

  const TFontName& Name() const { return data_.Name; }
  void SetName(const TFontName& v);
  int Height() const { return data_.Height; }
  void SetHeight(int v);
  // Points: -Height × 72 / PixelsPerInch, rounded (MulDiv).
  int Size() const;
  void SetSize(int points);
  TColor Color() const { return data_.Color; }
  void SetColor(TColor v);
  TFontStyles Style() const { return data_.Style; }
  void SetStyle(TFontStyles v);
  TFontCharset Charset() const { return data_.Charset; }
  void SetCharset(TFontCharset v);
  TFontPitch Pitch() const { return data_.Pitch; }
  void SetPitch(TFontPitch v);
  int PixelsPerInch() const { return data_.PixelsPerInch; }
  // Changes the resolution only; Height stays as it is (so Size changes).
  void SetPixelsPerInch(int v);

  int Width() const { return data_.Width; }
  void SetWidth(int v);
  int Escapement() const { return data_.Escapement; }
  void SetEscapement(int v);
  int Orientation() const { return data_.Orientation; }
  void SetOrientation(int v);

  // Copies every attribute except PixelsPerInch. When the two resolutions differ, the point
  // Size is kept and Height is recomputed for this font's resolution, as the platform does;
  // callers that carry heights in logical units set Height explicitly afterwards.
  void Assign(const TFont& source);

  // Same description (OnChange and PixelsPerInch are not compared).
  bool SameAs(const TFont& other) const;

  // Raised after any attribute changed.
  std::function<void()> OnChange;

  static constexpr int DefaultHeight = -11;  // 8 points at 96 pixels per inch
  static constexpr int DefaultPixelsPerInch = 96;
  static const TFontName& DefaultName();      // "ＭＳ Ｐゴシック"

 private:
  struct Data {
    TFontName Name;
    int Height = DefaultHeight;
    TColor Color = clWindowText;
    TFontStyles Style;
    TFontCharset Charset = DEFAULT_CHARSET;
    TFontPitch Pitch = fpDefault;
    int PixelsPerInch = DefaultPixelsPerInch;
    int Width = 0;
    int Escapement = 0;
    int Orientation = 0;
  };
  void Changed();
  void ShapeChanged();
  Data data_;
};

// ---------------------------------------------------------------------------------------------
// Pens and brushes

enum TPenStyle : uint8_t {
  psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle, psAlternate
};

// Width is in logical units; 0 is the thinnest line the device draws (one device pixel,
// whatever the scale).
class TPen {
 public:
  TPen() = default;
  TPen(const TPen& o) : color_(o.color_), width_(o.width_), style_(o.style_) {}
  TPen& operator=(const TPen& o) { Assign(o); return *this; }

  TColor Color() const { return color_; }
  void SetColor(TColor v);
  int Width() const { return width_; }
  void SetWidth(int v);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle v);
  void Assign(const TPen& source);
  bool operator==(const TPen& o) const {
    return color_ == o.color_ && width_ == o.width_ && style_ == o.style_;
  }

  std::function<void()> OnChange;

 private:
  void Changed() { if (OnChange) OnChange(); }
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
};

enum TBrushStyle : uint8_t {
  bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross
};

class TBrush {
 public:
  TBrush() = default;
  TBrush(const TBrush& o) : color_(o.color_), style_(o.style_) {}
  TBrush& operator=(const TBrush& o) { Assign(o); return *this; }

  TColor Color() const { return color_; }
  // A colour set on a clear brush makes it solid, so a fill after text output paints.
  void SetColor(TColor v);
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle v);
  void Assign(const TBrush& source);
  bool operator==(const TBrush& o) const { return color_ == o.color_ && style_ == o.style_; }

  std::function<void()> OnChange;

 private:
  void Changed() { if (OnChange) OnChange(); }
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
};
