// The page area of the Qt preview window: a scroll box whose content plays the recorded page at
// its current size straight onto the screen's painter, so it is sharp at every zoom and on
// high-density screens, and only the exposed part of the page is drawn.
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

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
  update();
}

void PageCanvas::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(color));
  if (shadow) p.fillRect(shadowRect, QColor(0x74, 0x74, 0x74));
  if (image && !picture.Empty() && !imageRect.isEmpty()) {
    // Only what is exposed is played: at a high zoom most of the page lies outside.
    p.save();
    p.setClipRect(e->rect() & imageRect);
    p.fillRect(imageRect, Qt::white);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                     QPainter::SmoothPixmapTransform);
    PlayMetafile(p, picture, QRectF(imageRect));
    // Found text: a translucent marker over every match, a stronger one with an outline
    // over the match shown now.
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
