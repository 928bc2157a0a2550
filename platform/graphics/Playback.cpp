// Playing resolved operations onto a QPainter, including recorded pages nested in pages.
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

#include "platform/graphics/PaintOp.h"

QTransform RectToRect(const QRectF& from, const QRectF& to) {
  if (from.width() == 0 || from.height() == 0) return QTransform::fromScale(0, 0);
  const double sx = to.width() / from.width();
  const double sy = to.height() / from.height();
  return QTransform(sx, 0, 0, sy, to.left() - from.left() * sx, to.top() - from.top() * sy);
}

// The rectangle a path outlines when it is just an axis-aligned rectangle (as a printer's
// printable area is).
std::optional<QRectF> RectOf(const QPainterPath& path) {
  if (path.elementCount() < 4 || path.elementCount() > 5) return std::nullopt;
  const QRectF box = path.boundingRect();
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isCurveTo() || (e.x != box.left() && e.x != box.right()) ||
        (e.y != box.top() && e.y != box.bottom()))
      return std::nullopt;
  }
  return box;
}

// The dots of a hairline (a pen of no width with a dash pattern) are counted in pixels of the
// device that draws them. A page recorded against a printer and played elsewhere (the screen,
// an image) keeps them at the size they have on that printer, so a dotted rule looks on screen
// as it does on paper; dots finer than the device can show become the grey they average to.
// DevicePerRecorded: device pixels per pixel of the recording.
QPen RecordedHairline(const QPen& pen, double DevicePerRecorded) {
  const QList<qreal> pattern = pen.dashPattern();
  double period = 0, on = 0;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    period += pattern[i];
    if (i % 2 == 0) on += pattern[i];
  }
  if (period <= 0 || DevicePerRecorded <= 0 || std::abs(DevicePerRecorded - 1) < 1e-6) return pen;
  QPen out(pen);
  if (period * DevicePerRecorded < 2) {
    QColor c = pen.color();
    c.setAlphaF(c.alphaF() * on / period);
    out.setStyle(Qt::SolidLine);
    out.setColor(c);
    return out;
  }
  QList<qreal> scaled;
  for (qreal v : pattern) scaled.push_back(v * DevicePerRecorded);
  out.setDashPattern(scaled);
  return out;
}

TOpPlayer::TOpPlayer(QPainter& painter) : painter_(painter), base_(painter.transform()) {
  if (painter.hasClipping()) {
    baseClipped_ = true;
    baseClip_ = base_.map(painter.clipPath());
    baseClipRect_ = RectOf(baseClip_);
  }
}

TOpPlayer::~TOpPlayer() = default;

void TOpPlayer::Restore() {
  if (!painter_.isActive()) return;
  painter_.setTransform(QTransform());
  if (baseClipped_)
    painter_.setClipPath(baseClip_, Qt::ReplaceClip);
  else
    painter_.setClipping(false);
  painter_.setTransform(base_);
  stateValid_ = false;
}

void TOpPlayer::Apply(const QTransform& xf, const std::optional<QRectF>& clip) {
  if ((!stateValid_ || clip != lastClip_) && clip && base_.type() <= QTransform::TxScale &&
      (!baseClipped_ || baseClipRect_)) {
    // Rectangles all the way: one clip rectangle in device space says it all, where a clip
    // path and a rectangle intersected with it would make a PDF repeat both for every text.
    QRectF device = base_.mapRect(*clip);
    if (baseClipRect_) device = device.intersected(*baseClipRect_);
    painter_.setTransform(QTransform());
    painter_.setClipRect(device, Qt::ReplaceClip);
    lastClip_ = clip;
    stateValid_ = false;
  } else if (!stateValid_ || clip != lastClip_) {
    painter_.setTransform(QTransform());
    if (baseClipped_)
      painter_.setClipPath(baseClip_, Qt::ReplaceClip);
    else
      painter_.setClipping(false);
    if (clip) {
      painter_.setTransform(base_);
      painter_.setClipRect(*clip, baseClipped_ ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    lastClip_ = clip;
    stateValid_ = false;
  }
  const QTransform full = xf * base_;
  if (!stateValid_ || full != lastXf_) {
    painter_.setTransform(full);
    lastXf_ = full;
  }
  stateValid_ = true;
}

void TOpPlayer::Play(const TPaintOp& op, const QTransform& outer,
                     const std::optional<QRectF>& outerClip) {
  std::optional<QRectF> clip = outerClip;
  if (op.clip) {
    QRectF mine = outer.mapRect(*op.clip);
    clip = clip ? clip->intersected(mine) : mine;
  }
  if (clip && clip->isEmpty()) return;
  const QTransform xf = op.xf * outer;

  if (auto* p = std::get_if<TPictureOp>(&op.body)) {
    if (p->list) PlayList(*p->list, p->target, xf, clip);
    return;
  }
  Apply(xf, clip);
  if (auto* s = std::get_if<TShapeOp>(&op.body)) {
    std::optional<QPen> pen = s->pen;
    if (pen && pen->style() == Qt::CustomDashLine && (pen->widthF() == 0 || pen->isCosmetic()))
      pen = RecordedHairline(*pen, std::sqrt(std::abs((outer * base_).determinant())));
    auto fill = [&](auto&& draw) {
      if (s->brush) {
        painter_.setPen(Qt::NoPen);
        if (s->hatchBackground) {
          painter_.setBrush(*s->hatchBackground);
          draw();
        }
        painter_.setBrush(*s->brush);
        draw();
      }
      if (pen) {
        painter_.setBrush(Qt::NoBrush);
        painter_.setPen(*pen);
        draw();
      }
    };
    switch (s->kind) {
      case TShapeOp::Polyline:
        if (pen) {
          painter_.setPen(*pen);
          painter_.setBrush(Qt::NoBrush);
          painter_.drawPolyline(s->points);
        }
        break;
      case TShapeOp::Rect:
        fill([&] { painter_.drawRect(s->rect); });
        break;
      case TShapeOp::Ellipse:
        fill([&] { painter_.drawEllipse(s->rect); });
        break;
      case TShapeOp::Path:
        fill([&] { painter_.drawPath(s->path); });
        break;
    }
  } else if (auto* g = std::get_if<TGlyphOp>(&op.body)) {
    painter_.setPen(TextPen(g->color));
    painter_.drawGlyphRun(QPointF(0, 0), g->run);
    if (g->boldOffset != 0) painter_.drawGlyphRun(QPointF(g->boldOffset, 0), g->run);
  } else if (auto* im = std::get_if<TImageOp>(&op.body)) {
    painter_.drawImage(im->target, im->image);
  } else if (auto* svg = std::get_if<TSvgOp>(&op.body)) {
    QSvgRenderer renderer(svg->data);
    renderer.render(&painter_, svg->target);
    stateValid_ = false;  // the renderer may leave its own state behind
  }
}

const QPen& TOpPlayer::TextPen(const QColor& color) {
  // What QPainter::setPen(QColor) would make, kept while the colour stays the same.
  const QColor c = color.isValid() ? color : QColor(Qt::black);
  if (!textPen_ || textPen_->color() != c) textPen_ = QPen(c);
  return *textPen_;
}

void TOpPlayer::PlayList(const TDisplayList& list, const QRectF& target, const QTransform& outer,
                         const std::optional<QRectF>& outerClip) {
  if (depth_ > 32) return;  // a page that contains itself: stop rather than recurse forever
  ++depth_;
  const QTransform frame =
      RectToRect(QRectF(0, 0, list.frameWidth, list.frameHeight), target) * outer;
  list.ForEach([&](const TPaintOp& op) { Play(op, frame, outerClip); });
  --depth_;
}
