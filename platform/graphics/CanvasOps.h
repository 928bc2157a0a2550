// Internal helpers shared by the canvas's drawing and text code.
#pragma once
#include <QColor>
#include <QPen>
#include <QTransform>
#include <optional>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/PaintOp.h"

QColor ToQColor(TColor c);

struct TCanvasOps {
  // Logical -> device units of the canvas's current mapping.
  static QTransform Mapping(const TCanvas& c);
  static std::optional<QRectF> Clip(const TCanvas& c);
  // Where drawing can be seen at all (device units): the clip, within the canvas's bounds.
  static std::optional<QRectF> Visible(const TCanvas& c) {
    std::optional<QRectF> clip = Clip(c);
    const std::optional<TCanvas::TDeviceBounds> b = c.VisibleBounds();
    if (!b) return clip;
    const QRectF bounds(QPointF(b->Left, b->Top), QPointF(b->Right, b->Bottom));
    return clip ? clip->intersected(bounds) : bounds;
  }
  static void SetClip(TCanvas& c, const std::optional<QRectF>& clip);
  // Emits an operation in logical coordinates (local maps op coordinates to logical ones).
  static void Emit(TCanvas& c, std::variant<TShapeOp, TGlyphOp, TImageOp, TPictureOp, TSvgOp> body,
                   const QTransform& local = QTransform());
  // Emits a run of glyphs (positions in op coordinates) as Emit emits its TGlyphOp.
  static void EmitGlyphs(TCanvas& c, const QRawFont& face, std::span<const quint32> glyphs,
                         std::span<const QPointF> positions, const QColor& color,
                         double boldOffset, std::u16string_view text, const QTransform& local);
  static std::optional<QPen> Pen(const TCanvas& c);
  static std::optional<QBrush> Brush(const TCanvas& c);
  static std::optional<QColor> HatchBackground(const TCanvas& c);
  static void Realise(TCanvas& c) { c.RealiseBrush(); }
};
