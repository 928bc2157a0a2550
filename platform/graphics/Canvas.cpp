// TCanvas state: mapping, clip, background, current position, and the primitives. Every
// primitive becomes one resolved operation (PaintOp.h) handed to the implementation.
#include "platform/graphics/Canvas.h"

#include <cmath>

#include "platform/graphics/CanvasOps.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Picture.h"

QColor ToQColor(TColor c) {
  TColor rgb = ColorToRGB(c);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

struct TCanvas::TPenCache {
  std::optional<QPen> pen;
  TPen key;
  bool dashed = false;
};

// Any change to Font drops the derived selection, so CurrentFont falls back to font_. Any change
// to the brush marks it unrealised, so the next primitive recomputes the background mode and
// colour from it.
TCanvas::TCanvas() {
  font_.OnChange = [this] { selectedFont_.reset(); };
  brush_.OnChange = [this] { brushRealised_ = false; };
}

TCanvas::~TCanvas() = default;

// Keeps its own copy of derived, replacing any earlier selection; the caller's font can go away
// afterwards.
void TCanvas::SelectFont(const TFont& derived) { selectedFont_ = std::make_unique<TFont>(derived); }
void TCanvas::DeselectFont() { selectedFont_.reset(); }
const TFont& TCanvas::CurrentFont() const { return selectedFont_ ? *selectedFont_ : font_; }

// ---------------------------------------------------------------------------------------------
// Mapping

int TCanvas::SetMapMode(int mode) {
  // Values other than MM_TEXT and MM_ANISOTROPIC are ignored, but the previous mode is still
  // returned.
  int old = mapMode_;
  if (mode == MM_TEXT || mode == MM_ANISOTROPIC) mapMode_ = mode;
  return old;
}

TSize TCanvas::SetWindowExtEx(int cx, int cy) {
  TSize old = windowExt_;
  // A zero extent is ignored, so Mapping never divides by zero; a negative extent is kept and
  // flips that axis.
  if (cx != 0 && cy != 0) windowExt_ = {cx, cy};
  return old;
}

TSize TCanvas::SetViewportExtEx(int cx, int cy) {
  TSize old = viewportExt_;
  if (cx != 0 && cy != 0) viewportExt_ = {cx, cy};
  return old;
}

TPoint TCanvas::SetWindowOrgEx(int x, int y) {
  TPoint old = windowOrg_;
  windowOrg_ = {x, y};
  return old;
}

TPoint TCanvas::SetViewportOrgEx(int x, int y) {
  TPoint old = viewportOrg_;
  viewportOrg_ = {x, y};
  return old;
}

// Example in MM_ANISOTROPIC: viewportExt.cx 300, windowExt.cx 100, windowOrg.X 10 and
// viewportOrg.X 5 give sx 3 and dx 5 - 30 = -25, so logical x 20 maps to 60 - 25 = 35. In MM_TEXT
// the extents are not read, but the origins still shift.
QTransform TCanvasOps::Mapping(const TCanvas& c) {
  double sx = 1, sy = 1;
  if (c.mapMode_ == MM_ANISOTROPIC) {
    sx = double(c.viewportExt_.cx) / c.windowExt_.cx;
    sy = double(c.viewportExt_.cy) / c.windowExt_.cy;
  }
  return QTransform(sx, 0, 0, sy, c.viewportOrg_.X - c.windowOrg_.X * sx,
                    c.viewportOrg_.Y - c.windowOrg_.Y * sy);
}

void TCanvas::LPtoDP(double x, double y, double& dx, double& dy) const {
  TCanvasOps::Mapping(*this).map(x, y, &dx, &dy);
}

void TCanvas::DPtoLP(double dx, double dy, double& x, double& y) const {
  // The extents are never zero (the setters reject zero, the defaults are 1), so the mapping can
  // always be inverted.
  TCanvasOps::Mapping(*this).inverted().map(dx, dy, &x, &y);
}

// ---------------------------------------------------------------------------------------------
// Clip

std::optional<QRectF> TCanvasOps::Clip(const TCanvas& c) {
  if (!c.clipped_) return std::nullopt;
  return QRectF(QPointF(c.clipL_, c.clipT_), QPointF(c.clipR_, c.clipB_));
}

// Right and bottom are raised to at least left and top, so a stored clip never has a negative
// size.
void TCanvasOps::SetClip(TCanvas& c, const std::optional<QRectF>& clip) {
  c.clipped_ = clip.has_value();
  if (clip) {
    c.clipL_ = clip->left();
    c.clipT_ = clip->top();
    c.clipR_ = std::max(clip->left(), clip->right());
    c.clipB_ = std::max(clip->top(), clip->bottom());
  }
}

// The rectangle is normalized first, so swapped corners work, and then mapped to device units with
// the current mapping. An empty intersection becomes a zero-size rectangle at the new rectangle's
// corner, so the canvas stays clipped and draws nothing. Example: clip (0,0)-(100,100) and new
// (200,200)-(300,300) leave a zero-size clip at (200,200), and the call returns 1.
int TCanvas::IntersectClipRect(int left, int top, int right, int bottom) {
  QRectF r = TCanvasOps::Mapping(*this).mapRect(
      QRectF(QPointF(left, top), QPointF(right, bottom)).normalized());
  std::optional<QRectF> cur = TCanvasOps::Clip(*this);
  QRectF result = cur ? cur->intersected(r) : r;
  if (result.isEmpty()) result = QRectF(r.topLeft(), QSizeF(0, 0));
  TCanvasOps::SetClip(*this, result);
  return result.isEmpty() ? 1 : 2;
}

// Only the flag is cleared; the stored edges are ignored until SetClip sets them again.
void TCanvas::ResetClip() { clipped_ = false; }

// The device clip is mapped back with today's mapping, not the mapping it was set under. Example:
// sx 2 and a device clip from 0 to 101 give a logical 50.5, which lround makes 51.
std::optional<TRect> TCanvas::ClipRect() const {
  std::optional<QRectF> c = TCanvasOps::Clip(*this);
  if (!c) return std::nullopt;
  QRectF l = TCanvasOps::Mapping(*this).inverted().mapRect(*c);
  return Rect(int(std::lround(l.left())), int(std::lround(l.top())), int(std::lround(l.right())),
              int(std::lround(l.bottom())));
}

// ---------------------------------------------------------------------------------------------
// Background

int TCanvas::SetBkMode(int mode) {
  int old = bkMode_;
  // Only TRANSPARENT and OPAQUE are accepted; any other value leaves the mode unchanged.
  if (mode == TRANSPARENT || mode == OPAQUE) bkMode_ = mode;
  return old;
}

TColor TCanvas::SetBkColor(TColor color) {
  TColor old = bkColor_;
  bkColor_ = color;
  return old;
}

// Every primitive in this file calls this first. While the brush is unchanged it returns at once,
// so a later SetBkMode or SetBkColor stays in force.
void TCanvas::RealiseBrush() {
  if (brushRealised_) return;
  // A solid brush gives text an opaque background of its colour; clear and hatched brushes
  // leave the background transparent (hatches draw only their lines).
  if (brush_.Style() == bsSolid) {
    bkColor_ = brush_.Color();
    bkMode_ = OPAQUE;
  } else {
    // The inverse of the brush's RGB value, kept to 24 bits: brush 0x0000FF gives 0xFFFF00. It is
    // only seen if the caller later sets OPAQUE.
    bkColor_ = ~ColorToRGB(brush_.Color()) & 0xFFFFFF;
    bkMode_ = TRANSPARENT;
  }
  brushRealised_ = true;
}

// ---------------------------------------------------------------------------------------------
// Pens and brushes

std::optional<QPen> TCanvasOps::Pen(const TCanvas& c) {
  const TPen& p = c.pen_;
  // With a clear pen LineTo and Polyline emit nothing, and Rectangle and Ellipse draw only their
  // brush.
  if (p.Style() == psClear) return std::nullopt;
  // Dashes need a line no wider than a device pixel; wider pens draw solid, as on the
  // desktop platform (which is why report code sets width 0 for dotted rules).
  const double deviceWidth = p.Width() * std::abs(Mapping(c).m11());
  const bool dashed = deviceWidth <= 1.0 && p.Style() != psSolid && p.Style() != psInsideFrame;
  // The pen is made once for each pen value and dash decision, and shared by the lines
  // drawn with it (a recording then compares them by identity).
  if (!c.penCache_) c.penCache_ = std::make_unique<TCanvas::TPenCache>();
  TCanvas::TPenCache& cache = *c.penCache_;
  // The key compares the whole TPen value; a hit returns a copy of the cached pen without
  // rebuilding it.
  if (cache.pen && cache.key == p && cache.dashed == dashed) return cache.pen;
  QPen pen(ToQColor(p.Color()));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setWidthF(p.Width());  // 0: cosmetic, one device pixel
  if (dashed) {
    QList<qreal> pattern;
    switch (p.Style()) {
      case psDash: pattern = {18, 6}; break;
      case psDot: pattern = {3, 3}; break;
      case psDashDot: pattern = {9, 6, 3, 6}; break;
      case psDashDotDot: pattern = {9, 3, 3, 3, 3, 3}; break;
      case psAlternate: pattern = {1, 1}; break;
      default: break;
    }
    if (!pattern.isEmpty()) {
      // Cosmetic pattern units are device pixels; for a geometric pen they scale with it.
      if (p.Width() > 0) {
        pen.setWidth(0);
        pen.setCosmetic(true);
      }
      // Round caps would lengthen every dash and close the gaps.
      pen.setCapStyle(Qt::FlatCap);
      pen.setDashPattern(pattern);
    }
  }
  // The pen is cached even when no pattern applies, so a later call with the same pen and decision
  // also hits the cache.
  cache.pen = pen;
  cache.key = p;
  cache.dashed = dashed;
  return pen;
}

// A clear brush gives nullopt; each hatch style maps to the matching Qt pattern in the brush
// colour.
std::optional<QBrush> TCanvasOps::Brush(const TCanvas& c) {
  const TBrush& b = c.brush_;
  Qt::BrushStyle style = Qt::SolidPattern;
  switch (b.Style()) {
    case bsClear: return std::nullopt;
    case bsSolid: style = Qt::SolidPattern; break;
    case bsHorizontal: style = Qt::HorPattern; break;
    case bsVertical: style = Qt::VerPattern; break;
    case bsFDiagonal: style = Qt::FDiagPattern; break;
    case bsBDiagonal: style = Qt::BDiagPattern; break;
    case bsCross: style = Qt::CrossPattern; break;
    case bsDiagCross: style = Qt::DiagCrossPattern; break;
  }
  return QBrush(ToQColor(b.Color()), style);
}

// Only hatched brushes get a background. Realising one sets TRANSPARENT, so in these primitives a
// background appears only when the caller sets OPAQUE afterwards.
std::optional<QColor> TCanvasOps::HatchBackground(const TCanvas& c) {
  if (c.brush_.Style() == bsClear || c.brush_.Style() == bsSolid) return std::nullopt;
  if (c.bkMode_ != OPAQUE) return std::nullopt;
  return ToQColor(c.bkColor_);
}

void TCanvasOps::Emit(TCanvas& c,
                      std::variant<TShapeOp, TGlyphOp, TImageOp, TPictureOp, TSvgOp> body,
                      const QTransform& local) {
  // Made in place: a default operation would first make an empty shape only to replace it.
  c.Emit(TPaintOp{local * Mapping(c), Clip(c), std::move(body)});
}

void TCanvasOps::EmitGlyphs(TCanvas& c, const QRawFont& face, std::span<const quint32> glyphs,
                            std::span<const QPointF> positions, const QColor& color,
                            double boldOffset, std::u16string_view text, const QTransform& local) {
  const QTransform xf = local * Mapping(c);
  const std::optional<QRectF> clip = Clip(c);
  c.EmitGlyphs({xf, clip, face, glyphs, positions, color, boldOffset, text});
}

void TCanvas::EmitGlyphs(const TGlyphRunData& run) { Emit(run.Op()); }

// ---------------------------------------------------------------------------------------------
// Primitives

void TCanvas::MoveTo(int x, int y) { penPos_ = {x, y}; }

// The current position moves even when the pen is clear, so the next LineTo still starts from
// here.
void TCanvas::LineTo(int x, int y) {
  RealiseBrush();
  TShapeOp s;
  s.kind = TShapeOp::Polyline;
  s.points = {QPointF(penPos_.X, penPos_.Y), QPointF(x, y)};
  s.pen = TCanvasOps::Pen(*this);
  penPos_ = {x, y};
  if (s.pen) TCanvasOps::Emit(*this, std::move(s));
}

void TCanvas::Polyline(std::span<const TPoint> points) {
  // Fewer than two points do nothing, not even realise the brush; Polyline never moves the current
  // position.
  if (points.size() < 2) return;
  RealiseBrush();
  TShapeOp s;
  s.kind = TShapeOp::Polyline;
  for (const TPoint& p : points) s.points << QPointF(p.X, p.Y);
  s.pen = TCanvasOps::Pen(*this);
  if (s.pen) TCanvasOps::Emit(*this, std::move(s));
}

namespace {
// The pen's box: an inside-frame pen keeps its whole width within the given rectangle.
QRectF OutlineBox(const TCanvas& c, int x1, int y1, int x2, int y2) {
  // Corners are normalized. An inside-frame pen wider than 1 pulls each edge in by half its width:
  // width 4 on 0..100 gives 2..98, so the stroke covers 0..100.
  QRectF r = QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized();
  if (c.Pen().Style() == psInsideFrame && c.Pen().Width() > 1) {
    double h = c.Pen().Width() / 2.0;
    r.adjust(h, h, -h, -h);
  }
  return r;
}
}  // namespace

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  RealiseBrush();
  TShapeOp s;
  s.kind = TShapeOp::Rect;
  s.rect = OutlineBox(*this, x1, y1, x2, y2);
  s.pen = TCanvasOps::Pen(*this);
  s.brush = TCanvasOps::Brush(*this);
  s.hatchBackground = TCanvasOps::HatchBackground(*this);
  // A shape with neither pen nor brush is not emitted.
  if (s.pen || s.brush) TCanvasOps::Emit(*this, std::move(s));
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  RealiseBrush();
  TShapeOp s;
  s.kind = TShapeOp::Ellipse;
  s.rect = OutlineBox(*this, x1, y1, x2, y2);
  s.pen = TCanvasOps::Pen(*this);
  s.brush = TCanvasOps::Brush(*this);
  s.hatchBackground = TCanvasOps::HatchBackground(*this);
  if (s.pen || s.brush) TCanvasOps::Emit(*this, std::move(s));
}

void TCanvas::FillRect(const TRect& r) {
  RealiseBrush();
  TShapeOp s;
  s.kind = TShapeOp::Rect;
  s.rect = QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom)).normalized();
  s.brush = TCanvasOps::Brush(*this);
  s.hatchBackground = TCanvasOps::HatchBackground(*this);
  // The pen is not used; a brush-less or empty rectangle is skipped.
  if (s.brush && !s.rect.isEmpty()) TCanvasOps::Emit(*this, std::move(s));
}

void TCanvas::FrameRect(const TRect& r) {
  RealiseBrush();
  QRectF outer = QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom)).normalized();
  if (outer.isEmpty()) return;
  TShapeOp s;
  s.kind = TShapeOp::Path;
  // Odd-even fill of the outer rectangle with a rectangle inset by one unit leaves a one-unit
  // ring. Example: 10 by 10 gives a ring one unit wide. At 2 units or less the inner rectangle has
  // no area and is not added, so the whole rectangle is filled.
  s.path.setFillRule(Qt::OddEvenFill);
  s.path.addRect(outer);
  QRectF inner = outer.adjusted(1, 1, -1, -1);
  if (inner.width() > 0 && inner.height() > 0) s.path.addRect(inner);
  s.brush = TCanvasOps::Brush(*this);
  if (s.brush) TCanvasOps::Emit(*this, std::move(s));
}

// ---------------------------------------------------------------------------------------------
// Pictures

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
  // The graphic's Width and Height give the natural size, one picture unit per logical unit.
  StretchDraw(Rect(x, y, x + graphic.Width(), y + graphic.Height()), graphic);
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic) {
  // A graphic that is neither a metafile nor a bitmap draws nothing.
  if (auto* mf = dynamic_cast<const TMetafile*>(&graphic)) {
    PlayMetafile(*mf, rect);
  } else if (auto* bmp = dynamic_cast<const TBitmap*>(&graphic)) {
    StretchDIBits(rect, *bmp);
  }
}

void TCanvas::StretchDIBits(const TRect& dest, const TBitmap& bitmap) {
  // An empty bitmap is skipped; the operation carries both the image and its JPEG form, and the
  // target corners are not normalized.
  if (bitmap.Empty()) return;
  TImageOp op;
  op.image = bitmap.Image();
  op.jpeg = bitmap.Jpeg();
  op.target = QRectF(QPointF(dest.Left, dest.Top), QPointF(dest.Right, dest.Bottom));
  TCanvasOps::Emit(*this, std::move(op));
}

void TCanvas::PlayMetafile(const TMetafile& metafile, const TRect& rect) {
  // A metafile without content is skipped.
  if (!metafile.Content()) return;
  TPictureOp op;
  op.list = metafile.Content();
  op.target = QRectF(QPointF(rect.Left, rect.Top), QPointF(rect.Right, rect.Bottom));
  TCanvasOps::Emit(*this, std::move(op));
}
