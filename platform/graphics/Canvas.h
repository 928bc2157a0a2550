// TCanvas: the one drawing interface of the platform, with the device-context state report
// code expects (mapping mode with window and viewport extents and origins, clip rectangle,
// background mode, current position, font, pen and brush). Two implementations:
// TMetafileCanvas (Metafile.h) records a page, TPainterCanvas (PainterCanvas.h) paints on a
// QPainter (widget, image, PDF, printer).
//
// Everything a caller passes or gets back is in logical units of the current mapping:
// coordinates, pen widths, font heights, text widths and metrics. Text is measured by the
// installed font engine (Fonts.h) from unhinted design metrics, so a measurement does not
// depend on the device the canvas draws on.
#pragma once
#include <memory>
#include <optional>
#include <span>
#include <vector>
#include "platform/core/Types.h"
#include "platform/graphics/Graphics.h"

class TGraphic;
class TBitmap;
class TMetafile;
struct TPaintOp;
struct TGlyphRunData;

struct TSize {
  Integer cx = 0, cy = 0;
  bool operator==(const TSize&) const = default;
};

// Mapping modes.
constexpr int MM_TEXT = 1;
constexpr int MM_ANISOTROPIC = 8;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// DrawText flags.
constexpr unsigned DT_TOP = 0x0000;
constexpr unsigned DT_LEFT = 0x0000;
constexpr unsigned DT_CENTER = 0x0001;
constexpr unsigned DT_RIGHT = 0x0002;
constexpr unsigned DT_VCENTER = 0x0004;
constexpr unsigned DT_BOTTOM = 0x0008;
constexpr unsigned DT_WORDBREAK = 0x0010;
constexpr unsigned DT_SINGLELINE = 0x0020;
constexpr unsigned DT_EXPANDTABS = 0x0040;
constexpr unsigned DT_NOCLIP = 0x0100;
constexpr unsigned DT_CALCRECT = 0x0400;
constexpr unsigned DT_NOPREFIX = 0x0800;

// ExtTextOut options.
constexpr unsigned ETO_OPAQUE = 0x0002;
constexpr unsigned ETO_CLIPPED = 0x0004;

// Copy modes (carried as state; pictures are always copied).
constexpr int cmSrcCopy = 0x00CC0020;

// Text metrics of the selected font, in logical units.
struct TTextMetric {
  int tmHeight = 0;            // ascent + descent (the cell height)
  int tmAscent = 0;
  int tmDescent = 0;
  int tmInternalLeading = 0;   // cell height - em height
  int tmExternalLeading = 0;
  int tmAveCharWidth = 0;
  int tmMaxCharWidth = 0;
  int tmOverhang = 0;          // always 0: synthetic bold and italic do not widen advances
};

// A kerning pair; Amount in logical units of the selected font.
struct TKerningPair {
  char16_t First = 0;
  char16_t Second = 0;
  int Amount = 0;
};

class TCanvas {
 public:
  TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;
  virtual ~TCanvas();

  // Drawing attributes. The objects belong to the canvas; assigning copies the values.
  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& v) { font_.Assign(v); }
  TPen& Pen() { return pen_; }
  const TPen& Pen() const { return pen_; }
  void SetPen(const TPen& v) { pen_.Assign(v); }
  TBrush& Brush() { return brush_; }
  const TBrush& Brush() const { return brush_; }
  void SetBrush(const TBrush& v) { brush_.Assign(v); }
  int CopyMode() const { return copyMode_; }
  void SetCopyMode(int v) { copyMode_ = v; }
  int TextFlags() const { return textFlags_; }
  void SetTextFlags(int v) { textFlags_ = v; }

  // A derived font (narrowed, rotated, vertical face) selected for drawing and measuring
  // instead of Font, without changing Font. Any change to Font ends the selection, as
  // re-selecting the canvas font's own handle would.
  void SelectFont(const TFont& derived);
  void DeselectFont();
  // The font that text operations use: the selected derived font, else Font.
  const TFont& CurrentFont() const;

  // Mapping. In MM_TEXT one logical unit is one device unit (origins still apply); in
  // MM_ANISOTROPIC a logical point p maps to (p - windowOrg) × viewportExt / windowExt +
  // viewportOrg. The setters return the previous value like their platform counterparts.
  int SetMapMode(int mode);
  int MapMode() const { return mapMode_; }
  TSize SetWindowExtEx(int cx, int cy);
  TSize SetViewportExtEx(int cx, int cy);
  TPoint SetWindowOrgEx(int x, int y);
  TPoint SetViewportOrgEx(int x, int y);
  TSize WindowExt() const { return windowExt_; }
  TSize ViewportExt() const { return viewportExt_; }
  TPoint WindowOrg() const { return windowOrg_; }
  TPoint ViewportOrg() const { return viewportOrg_; }
  // Logical to device units and back, in floating point.
  void LPtoDP(double x, double y, double& dx, double& dy) const;
  void DPtoLP(double dx, double dy, double& x, double& y) const;

  // Clipping: the clip region is kept in device units, so it survives later mapping changes.
  // Returns 1 (NULLREGION) when the result is empty, else 2 (SIMPLEREGION).
  int IntersectClipRect(int left, int top, int right, int bottom);
  void ResetClip();
  // The current clip rectangle in logical units (the whole plane when there is none).
  std::optional<TRect> ClipRect() const;

  // Background of text and hatched brushes. Realising a changed brush (the next drawing or
  // text operation of this class, not DrawText/ExtTextOut) sets them as the platform canvas
  // does: a solid brush gives OPAQUE with its colour, any other style TRANSPARENT; SetBkMode
  // and SetBkColor change them directly.
  int SetBkMode(int mode);
  int BkMode() const { return bkMode_; }
  TColor SetBkColor(TColor color);
  TColor BkColor() const { return bkColor_; }

  TPoint PenPos() const { return penPos_; }
  void SetPenPos(TPoint p) { penPos_ = p; }

  // Primitives.
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Polyline(std::span<const TPoint> points);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void FillRect(const TRect& r);                 // brush only
  void FrameRect(const TRect& r);                // 1 logical unit border with the brush
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }

  // Text. The reference point is the top-left corner of the text cell (rotated with the
  // escapement of the font). TextOut moves the current position to the end of the text.
  void TextOut(int x, int y, StringView text);
  int TextWidth(StringView text) const;
  int TextHeight(StringView text) const;
  TSize TextExtent(StringView text) const;
  TTextMetric GetTextMetrics() const;
  // Advance widths of each UTF-16 code unit (the second unit of a surrogate pair gets 0),
  // rounded to logical units.
  std::vector<int> GetCharWidths(StringView text) const;
  // The same advances unrounded (what TextWidth sums before rounding).
  std::vector<double> GetCharAdvances(StringView text) const;
  std::vector<TKerningPair> GetKerningPairs() const;
  // Draws text in a rectangle (see DT_*). Returns the height of the text; with DT_CALCRECT
  // sets rect's Right and Bottom to the text's extent and draws nothing.
  int DrawText(StringView text, TRect& rect, unsigned flags);
  // Draws text with explicit advances (one per UTF-16 code unit, logical units; empty = the
  // font's own advances), optionally clipped to and/or backed by clip.
  void ExtTextOut(int x, int y, unsigned options, const TRect* clip, StringView text,
                  std::span<const int> dx = {});

  // Pictures. Draw puts a graphic at its natural size (one picture unit per logical unit);
  // StretchDraw scales it into the rectangle. A bitmap is copied opaque; a metafile is played.
  void Draw(int x, int y, const TGraphic& graphic);
  void StretchDraw(const TRect& rect, const TGraphic& graphic);
  void StretchDIBits(const TRect& dest, const TBitmap& bitmap);
  void PlayMetafile(const TMetafile& metafile, const TRect& rect);

 protected:
  // Implementations receive fully resolved operations in this canvas's device units.
  virtual void Emit(TPaintOp&& op) = 0;
  // A run of glyphs of one face (TGlyphRunData, PaintOp.h): made into a TGlyphOp for Emit,
  // unless the canvas takes the run as it is (a recording encodes it from these buffers).
  virtual void EmitGlyphs(const TGlyphRunData& run);
  // Forget the brush realisation (a new device context starts without one).
  void InvalidateRealisedBrush() { brushRealised_ = false; }
  // Device units beyond which nothing drawn can be seen, even without a clip; nullopt: no
  // such bound. Text reaching past it is measured (for its width) but not drawn.
  struct TDeviceBounds {
    double Left, Top, Right, Bottom;
  };
  virtual std::optional<TDeviceBounds> VisibleBounds() const { return std::nullopt; }

 private:
  friend struct TCanvasOps;
  void RealiseBrush();

  TFont font_;
  TPen pen_;
  TBrush brush_;
  std::unique_ptr<TFont> selectedFont_;
  int copyMode_ = cmSrcCopy;
  int textFlags_ = 0;
  int mapMode_ = MM_TEXT;
  TSize windowExt_{1, 1}, viewportExt_{1, 1};
  TPoint windowOrg_, viewportOrg_;
  bool clipped_ = false;
  double clipL_ = 0, clipT_ = 0, clipR_ = 0, clipB_ = 0;  // device units
  int bkMode_ = OPAQUE;
  TColor bkColor_ = clWhite;
  bool brushRealised_ = false;
  TPoint penPos_;
  // The device pen last made from pen_ and what it was made from (TCanvasOps::Pen).
  struct TPenCache;
  mutable std::unique_ptr<TPenCache> penCache_;
};
