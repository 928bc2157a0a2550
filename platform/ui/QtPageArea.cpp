// The page area of the Qt preview window: a scroll box whose content plays the recorded page at
// its current size and the screen's pixel ratio, so it is sharp at every zoom and on
// high-density screens; only the part of the page in view is played.
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "platform/graphics/CanvasOps.h"
#include "platform/graphics/Export.h"
#include "platform/ui/QtPreviewForm.h"

namespace vx::qtpreview {

void PageCanvas::UpdateExtent(const QSize& viewport) {
  QSize want = viewport;
  if (autoScroll) {
    QRect all = imageRect | frameRect | shadowRect;
    want = want.expandedTo(QSize(all.right() + 1 + margin, all.bottom() + 1 + margin));
  }
  if (size() != want) resize(want);
  // Only what moved is painted again, where it was and where it is now: setting the same
  // bounds again, as every page change does, paints nothing.
  QRegion moved;
  if (imageRect != laidOut_.image) moved += QRegion(laidOut_.image) + imageRect;
  if (frameRect != laidOut_.frame) moved += QRegion(laidOut_.frame) + frameRect;
  if (shadowRect != laidOut_.shadow) moved += QRegion(laidOut_.shadow) + shadowRect;
  laidOut_ = {imageRect, frameRect, shadowRect};
  if (!moved.isEmpty()) update(moved);
}

QImage PageCanvas::Compose(const TMetafile& page, const QSize& size, const QRect& part,
                           qreal dpr) {
  QImage out;
  ComposeInto(out, page, size, part, dpr);
  return out;
}

void PageCanvas::ComposeInto(QImage& out, const TMetafile& page, const QSize& size,
                             const QRect& part, qreal dpr) {
  const QSize pixels(int(std::ceil(part.width() * dpr)), int(std::ceil(part.height() * dpr)));
  // The image of the page shown before is drawn over when it has the size: a new one of a
  // few megabytes costs more in fresh memory than the drawing itself. Opaque like the
  // window's own surface, so text is smoothed as it would be drawn there.
  if (out.size() != pixels || out.format() != QImage::Format_RGB32 || !out.isDetached())
    out = QImage(pixels, QImage::Format_RGB32);
  if (out.isNull()) return;
  out.setDevicePixelRatio(dpr);
  out.fill(Qt::white);
  QPainter p(&out);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                   QPainter::SmoothPixmapTransform);
  p.translate(-part.topLeft());
  PlayMetafile(p, page, QRectF(QPointF(0, 0), QSizeF(size)));
}

// The part of the page a new page shows: the part of the image in view (page coordinates).
static QRect PartInView(const QRect& view, const QRect& imageRect) {
  return view.translated(-imageRect.topLeft()) & QRect(QPoint(0, 0), imageRect.size());
}

const QImage& PageCanvas::PageImage(const QRect& want) {
  const QRect inPage = want.translated(-imageRect.topLeft());
  const qreal dpr = devicePixelRatioF();
  const bool samePage = composed_.page.Content() == picture.Content() &&
                        composed_.size == imageRect.size() && composed_.dpr == dpr &&
                        !composed_.image.isNull();
  if (samePage && composed_.part.contains(inPage)) return composed_.image;
  if (!samePage) {
    // A page drawn ahead that plays as this one is this one, drawn already.
    for (auto it = ahead_.begin(); it != ahead_.end(); ++it) {
      if (it->size != imageRect.size() || it->dpr != dpr || !it->part.contains(inPage) ||
          !it->page.PlaysAs(picture))
        continue;
      composed_ = std::move(*it);
      composed_.page = picture;
      ahead_.erase(it);
      ++aheadShown_;
      return composed_.image;
    }
  }
  // The part in view. When the view moves over the same page (scrolling), half a view more
  // on every side, so that the next steps of the scroll copy rather than play the page.
  QRect view = visibleRegion().boundingRect();
  if (samePage) view.adjust(-view.width() / 2, -view.height() / 2, view.width() / 2,
                            view.height() / 2);
  composed_.page = picture;
  composed_.size = imageRect.size();
  composed_.dpr = dpr;
  composed_.part = PartInView(view | want, imageRect);
  ComposeInto(composed_.image, picture, imageRect.size(), composed_.part, dpr);
  ++compositions_;
  return composed_.image;
}

void PageCanvas::ComposeAhead(const TMetafile& page) {
  const qreal dpr = devicePixelRatioF();
  std::erase_if(ahead_, [&](const TComposed& c) {
    return c.size != imageRect.size() || c.dpr != dpr;
  });
  const QRect part = PartInView(visibleRegion().boundingRect(), imageRect);
  if (page.Empty() || part.isEmpty()) return;
  for (const TComposed& c : ahead_)
    if (c.part.contains(part) && c.page.PlaysAs(page)) return;  // drawn already
  if (composed_.size == imageRect.size() && composed_.dpr == dpr &&
      composed_.part.contains(part) && composed_.page.PlaysAs(page))
    return;  // the page on show
  // The oldest image kept makes room, and its pixels are drawn over.
  TComposed c;
  if (ahead_.size() >= kPagesAhead) {
    c.image = std::move(ahead_.front().image);
    ahead_.erase(ahead_.begin());
  }
  c.page = page;
  c.size = imageRect.size();
  c.dpr = dpr;
  c.part = part;
  ComposeInto(c.image, page, c.size, part, dpr);
  ++aheadComposed_;
  ahead_.push_back(std::move(c));
}

void PageCanvas::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const bool page = image && !picture.Empty() && !imageRect.isEmpty();
  const QRect want = page ? e->rect() & imageRect : QRect();
  // Around the page: the box's colour and the shadow, never painted where the page goes.
  p.setClipRegion(want.isEmpty() ? e->region() : e->region() - imageRect);
  p.fillRect(rect(), ToQColor(color));
  if (shadow) p.fillRect(shadowRect, QColor(0x74, 0x74, 0x74));
  p.setClipping(false);
  if (!want.isEmpty()) {
    const QImage& composed = PageImage(want);
    const QPoint origin = imageRect.topLeft() + composed_.part.topLeft();
    const qreal dpr = composed.devicePixelRatio();
    const QRect from = want.translated(-origin);
    p.drawImage(QRectF(want), composed,
                QRectF(from.x() * dpr, from.y() * dpr, from.width() * dpr, from.height() * dpr));
    // Found text: a translucent marker over every match, a stronger one with an outline
    // over the match shown now.
    p.save();
    p.setClipRect(want);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                     QPainter::SmoothPixmapTransform);
    for (const TWinHighlight& m : marks) {
      const QRectF r(imageRect.x() + m.Left * imageRect.width(),
                     imageRect.y() + m.Top * imageRect.height(),
                     (m.Right - m.Left) * imageRect.width(), (m.Bottom - m.Top) * imageRect.height());
      p.fillRect(r, m.Current ? QColor(255, 140, 0, 110) : QColor(255, 230, 0, 90));
      if (m.Current) {
        p.setPen(QPen(QColor(230, 90, 0), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(-1, -1, 1, 1));
      }
    }
    p.restore();
  }
  if (frame) {
    p.setPen(QPen(ToQColor(frameColor), 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frameRect.adjusted(0, 0, -1, -1));
  }
}

void PageCanvas::mousePressEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (!image || !imageRect.contains(pos) || !events_.ImageMouseDown) return;
  TWinMouseButton b = e->button() == Qt::RightButton   ? TWinMouseButton::Right
                      : e->button() == Qt::LeftButton ? TWinMouseButton::Left
                                                       : TWinMouseButton::Middle;
  events_.ImageMouseDown(b, pos.x() - imageRect.x(), pos.y() - imageRect.y());
}

void PageCanvas::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging || !events_.ImageDragOver) return;
  const QPoint pos = e->position().toPoint();
  events_.ImageDragOver(pos.x() - imageRect.x(), pos.y() - imageRect.y());
}

void PageCanvas::mouseReleaseEvent(QMouseEvent* e) {
  if (!dragging || !events_.ImageDragDrop) return;
  const QPoint pos = e->position().toPoint();
  events_.ImageDragDrop(pos.x() - imageRect.x(), pos.y() - imageRect.y());
}

// The scroll box around the page. Its wheel, keys and size go through the form's event filter.
QWidget* QtPreviewForm::BuildPageArea() {
  scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(false);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  canvas = new PageCanvas(events_);
  scroll->setWidget(canvas);
  scroll->viewport()->installEventFilter(this);
  scroll->installEventFilter(this);
  return scroll;
}

}  // namespace vx::qtpreview
