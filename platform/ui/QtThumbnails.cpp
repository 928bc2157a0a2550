// The thumbnail panel of the Qt preview window, at the left of the page area.
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "platform/graphics/Export.h"
#include "platform/ui/QtPreviewForm.h"

namespace vx::qtpreview {

// A row is the thumbnail's height, width times ratio rounded, plus the number label and the gap.
int ThumbnailStrip::RowHeight() const {
  return int(std::lround(kThumbWidth * ratio)) + kLabel + kGap;
}

// Pages count from 1. Page p's thumbnail starts at kGap plus (p - 1) rows down.
QRect ThumbnailStrip::ThumbRect(int page) const {
  return QRect(kGap, kGap + (page - 1) * RowHeight(), kThumbWidth, int(std::lround(kThumbWidth * ratio)));
}

// The same count and a ratio within 1e-9 keep the cache. A ratio of zero or less becomes 1.414.
// The height is at least 1, even for no pages.
void ThumbnailStrip::SetPages(int n, double r) {
  if (n == count && std::abs(r - ratio) < 1e-9) return;
  count = n;
  ratio = r > 0 ? r : 1.414;
  cache_.clear();
  setFixedSize(kThumbWidth + 2 * kGap, std::max(1, count * RowHeight() + kGap));
  update();
}

void ThumbnailStrip::Forget() {
  cache_.clear();
  update();
}

void ThumbnailStrip::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.fillRect(e->rect(), palette().window());
  if (count <= 0) return;
  // Only rows the exposed rect touches are painted, clamped to 1 through count. Pages scrolled out
  // of view are never asked for.
  const int first = std::max(1, (e->rect().top() - kGap) / RowHeight() + 1);
  const int last = std::min(count, e->rect().bottom() / RowHeight() + 1);
  for (int page = first; page <= last; ++page) {
    const QRect r = ThumbRect(page);
    auto it = cache_.find(page);
    // A missing page gets a white pixmap at device resolution. A null picture leaves it blank.
    // Blank or not, it is cached and not asked for again until Forget or a new SetPages. asked
    // counts the requests.
    if (it == cache_.end()) {
      QPixmap pm(r.size() * devicePixelRatioF());
      pm.setDevicePixelRatio(devicePixelRatioF());
      pm.fill(Qt::white);
      const TMetafile* page_ = events_.ThumbnailPicture ? events_.ThumbnailPicture(page) : nullptr;
      ++asked;
      if (page_) {
        QPainter tp(&pm);
        tp.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        PlayMetafile(tp, *page_, QRectF(0, 0, r.width(), r.height()));
      }
      it = cache_.emplace(page, pm).first;
    }
    p.drawPixmap(r.topLeft(), it->second);
    p.setPen(page == current ? QPen(QColor(0, 90, 200), 2) : QPen(Qt::gray, 1));
    p.setBrush(Qt::NoBrush);
    // The outline sits just outside the pixmap. The current page gets a 2-pixel blue pen.
    p.drawRect(r.adjusted(-1, -1, 0, 0));
    p.setPen(palette().windowText().color());
    p.drawText(QRect(r.left(), r.bottom() + 1, r.width(), kLabel), Qt::AlignCenter,
               QString::number(page));
  }
}

void ThumbnailStrip::mousePressEvent(QMouseEvent* e) {
  // The offset truncates toward zero, so clicks in the top gap still give page 1, and clicks on a
  // label belong to the page above it.
  const int page = int(e->position().y() - kGap) / RowHeight() + 1;
  if (page >= 1 && page <= count && events_.ThumbnailClick) events_.ThumbnailClick(page);
}

// The panel scrolls the strip up and down; it is hidden until asked for.
QWidget* QtPreviewForm::BuildThumbnails() {
  thumbs = new QScrollArea(this);
  thumbs->setFrameShape(QFrame::NoFrame);
  thumbs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip = new ThumbnailStrip(events_);
  thumbs->setWidget(strip);
  // The panel is as wide as the strip plus a vertical scroll bar, so the strip never needs
  // horizontal scrolling.
  thumbs->setFixedWidth(ThumbnailStrip::kThumbWidth + 2 * ThumbnailStrip::kGap +
                        thumbs->verticalScrollBar()->sizeHint().width());
  thumbs->hide();
  return thumbs;
}

}  // namespace vx::qtpreview
