// The preview window over Qt widgets. The page image plays the recorded page at its current
// size straight onto the screen's painter, so it is sharp at every zoom and on high-density
// screens, and only the exposed part of the page is drawn.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QLineEdit>
#include <map>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "platform/core/QtText.h"
#include "platform/graphics/CanvasOps.h"
#include "platform/graphics/Export.h"
#include "platform/graphics/Fonts.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/PreviewWindow.h"

using namespace vx;

namespace {

constexpr int kToolBarHeight = 54;
constexpr int kButtonHeight = 50;
constexpr int kStatusBarHeight = 26;
constexpr int kGlyphSize = 24;
// The buttons that cancel long work, and the small window that shows work done before the
// preview window shows, are known to the input filter of busy times by these names.
const QLatin1String kCancelWorkName("cancelWork"), kWorkBoxName("workBox");

QRect ToQRect(const TWinRect& r) { return QRect(r.Left, r.Top, r.Width, r.Height); }
TWinRect FromQRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

QPixmap SvgPixmap(std::string_view svg, int size, qreal dpr) {
  QSvgRenderer renderer(QByteArray(svg.data(), qsizetype(svg.size())));
  QPixmap pm(int(std::ceil(size * dpr)), int(std::ceil(size * dpr)));
  pm.fill(Qt::transparent);
  if (renderer.isValid()) {
    QPainter p(&pm);
    renderer.render(&p);
  }
  pm.setDevicePixelRatio(dpr);
  return pm;
}

QIcon GlyphIcon(std::string_view normal, std::string_view disabled, qreal dpr) {
  QIcon icon;
  if (!normal.empty()) icon.addPixmap(SvgPixmap(normal, kGlyphSize, dpr), QIcon::Normal);
  if (!disabled.empty()) icon.addPixmap(SvgPixmap(disabled, kGlyphSize, dpr), QIcon::Disabled);
  return icon;
}

// The scroll box's content: shadow, page image and frame, drawn back to front.
class PageCanvas : public QWidget {
 public:
  explicit PageCanvas(TPreviewWindowEvents& events) : events_(events) {
    setMouseTracking(false);
  }
  TColor color = clBtnFace;
  TMetafile picture;
  bool image = true, frame = false, shadow = false, dragging = false, autoScroll = false;
  QRect imageRect, frameRect, shadowRect;
  TColor frameColor = clBlack;
  int margin = 0;
  std::vector<TWinHighlight> marks;

  void PictureChanged() { update(); }
  // The content grows with what it holds when automatic scrolling is on.
  void UpdateExtent(const QSize& viewport) {
    QSize want = viewport;
    if (autoScroll) {
      QRect all = imageRect | frameRect | shadowRect;
      want = want.expandedTo(QSize(all.right() + 1 + margin, all.bottom() + 1 + margin));
    }
    if (size() != want) resize(want);
    update();
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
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
  void mousePressEvent(QMouseEvent* e) override {
    const QPoint pos = e->position().toPoint();
    if (!image || !imageRect.contains(pos) || !events_.ImageMouseDown) return;
    TWinMouseButton b = e->button() == Qt::RightButton   ? TWinMouseButton::Right
                        : e->button() == Qt::LeftButton ? TWinMouseButton::Left
                                                         : TWinMouseButton::Middle;
    events_.ImageMouseDown(b, pos.x() - imageRect.x(), pos.y() - imageRect.y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!dragging || !events_.ImageDragOver) return;
    const QPoint pos = e->position().toPoint();
    events_.ImageDragOver(pos.x() - imageRect.x(), pos.y() - imageRect.y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!dragging || !events_.ImageDragDrop) return;
    const QPoint pos = e->position().toPoint();
    events_.ImageDragDrop(pos.x() - imageRect.x(), pos.y() - imageRect.y());
  }

 private:
  TPreviewWindowEvents& events_;
};

// The thumbnail panel's content: one small page picture a row, drawn from the recorded page
// when its row is first painted (only rows in view are painted) and kept.
class ThumbnailStrip : public QWidget {
 public:
  static constexpr int kThumbWidth = 110, kGap = 8, kLabel = 14;
  explicit ThumbnailStrip(TPreviewWindowEvents& events) : events_(events) {}
  int count = 0, current = 0;
  double ratio = 1.414;
  int asked = 0;  // pages rendered so far (tests check that only visible ones are)

  int RowHeight() const { return int(std::lround(kThumbWidth * ratio)) + kLabel + kGap; }
  QRect ThumbRect(int page) const {
    return QRect(kGap, kGap + (page - 1) * RowHeight(), kThumbWidth, int(std::lround(kThumbWidth * ratio)));
  }
  void SetPages(int n, double r) {
    if (n == count && std::abs(r - ratio) < 1e-9) return;
    count = n;
    ratio = r > 0 ? r : 1.414;
    cache_.clear();
    setFixedSize(kThumbWidth + 2 * kGap, std::max(1, count * RowHeight() + kGap));
    update();
  }
  void Forget() {
    cache_.clear();
    update();
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.fillRect(e->rect(), palette().window());
    if (count <= 0) return;
    const int first = std::max(1, (e->rect().top() - kGap) / RowHeight() + 1);
    const int last = std::min(count, e->rect().bottom() / RowHeight() + 1);
    for (int page = first; page <= last; ++page) {
      const QRect r = ThumbRect(page);
      auto it = cache_.find(page);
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
      p.drawRect(r.adjusted(-1, -1, 0, 0));
      p.setPen(palette().windowText().color());
      p.drawText(QRect(r.left(), r.bottom() + 1, r.width(), kLabel), Qt::AlignCenter,
                 QString::number(page));
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    const int page = int(e->position().y() - kGap) / RowHeight() + 1;
    if (page >= 1 && page <= count && events_.ThumbnailClick) events_.ThumbnailClick(page);
  }

 private:
  TPreviewWindowEvents& events_;
  std::map<int, QPixmap> cache_;
};

class QtPreviewForm : public QWidget {
 public:
  explicit QtPreviewForm(TPreviewWindowEvents& events) : events_(events) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolBar = new QWidget(this);
    toolBar->setFixedHeight(kToolBarHeight);
    toolBar->setAutoFillBackground(true);
    layout->addWidget(toolBar);
    // The page box: the page on show, overwritten with a page to go to and Enter.
    pageBox = new QWidget(toolBar);
    auto* pl = new QHBoxLayout(pageBox);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(4);
    pageEdit = new QLineEdit(pageBox);
    pageEdit->setObjectName(QStringLiteral("pageNumber"));
    pageEdit->setAlignment(Qt::AlignRight);
    pageEdit->setValidator(new QIntValidator(1, 999999, pageEdit));
    pageEdit->setFixedWidth(48);
    // Taken only by a click: the keys of the page area (Home, End, ...) keep working.
    pageEdit->setFocusPolicy(Qt::ClickFocus);
    pageCount = new QLabel(pageBox);
    pageCount->setTextFormat(Qt::PlainText);
    pl->addWidget(pageEdit);
    pl->addWidget(pageCount);
    QObject::connect(pageEdit, &QLineEdit::returnPressed, pageEdit, [this] {
      if (events_.PageEntered) events_.PageEntered(pageEdit->text().toInt());
      scroll->setFocus();
    });
    // Left without Enter, the box shows the page on show again.
    QObject::connect(pageEdit, &QLineEdit::editingFinished, pageEdit,
                     [this] { pageEdit->setText(QString::number(shownPage)); });
    scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas = new PageCanvas(events_);
    scroll->setWidget(canvas);
    scroll->viewport()->installEventFilter(this);
    scroll->installEventFilter(this);
    // The page area with the thumbnail panel at its left (hidden until asked for).
    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    thumbs = new QScrollArea(this);
    thumbs->setFrameShape(QFrame::NoFrame);
    thumbs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip = new ThumbnailStrip(events_);
    thumbs->setWidget(strip);
    thumbs->setFixedWidth(ThumbnailStrip::kThumbWidth + 2 * ThumbnailStrip::kGap +
                          thumbs->verticalScrollBar()->sizeHint().width());
    thumbs->hide();
    middle->addWidget(thumbs);
    middle->addWidget(scroll, 1);
    layout->addLayout(middle, 1);
    // The find bar, above the status bar.
    findBar = new QWidget(this);
    auto* fl = new QHBoxLayout(findBar);
    fl->setContentsMargins(6, 2, 6, 2);
    findLabel = new QLabel(findBar);
    findEdit = new QLineEdit(findBar);
    findEdit->setMinimumWidth(220);
    findPrev = new QPushButton(findBar);
    findNext = new QPushButton(findBar);
    findKana = new QCheckBox(findBar);
    findClose = new QPushButton(findBar);
    fl->addWidget(findLabel);
    fl->addWidget(findEdit);
    fl->addWidget(findPrev);
    fl->addWidget(findNext);
    fl->addWidget(findKana);
    fl->addStretch(1);
    fl->addWidget(findClose);
    findBar->hide();
    layout->addWidget(findBar);
    auto request = [this](bool back) {
      if (events_.FindRequest)
        events_.FindRequest(FromQString(findEdit->text()), findKana->isChecked(), back);
    };
    QObject::connect(findEdit, &QLineEdit::returnPressed, findEdit, [this, request] {
      request(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    QObject::connect(findEdit, &QLineEdit::textChanged, findEdit, [this](const QString& t) {
      if (events_.FindTextChanged) events_.FindTextChanged(FromQString(t));
    });
    QObject::connect(findNext, &QPushButton::clicked, findNext, [request] { request(false); });
    QObject::connect(findPrev, &QPushButton::clicked, findPrev, [request] { request(true); });
    QObject::connect(findKana, &QCheckBox::toggled, findKana, [this](bool) {
      if (events_.FindTextChanged) events_.FindTextChanged(FromQString(findEdit->text()));
    });
    QObject::connect(findClose, &QPushButton::clicked, findClose, [this] {
      if (events_.FindBarClosed) events_.FindBarClosed();
    });
    // The extras' keys work wherever the focus is in the window.
    const std::pair<QKeySequence, TWinKey> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_F), TWinKey::Find},
        {QKeySequence(Qt::Key_F3), TWinKey::FindNext},
        {QKeySequence(Qt::SHIFT | Qt::Key_F3), TWinKey::FindPrevious},
        {QKeySequence(Qt::Key_F9), TWinKey::Thumbnails},
        {QKeySequence(Qt::Key_Escape), TWinKey::Escape}};
    for (const auto& [seq, key] : keys) {
      auto* sc = new QShortcut(seq, this);
      sc->setContext(Qt::WindowShortcut);
      const TWinKey k = key;
      QObject::connect(sc, &QShortcut::activated, sc, [this, k] {
        if (events_.Key) events_.Key(k);
      });
    }
    status = new QStatusBar(this);
    status->setFixedHeight(kStatusBarHeight);
    panel0 = new QLabel(status);
    panel0->setFixedWidth(300);
    panel1 = new QLabel(status);
    panel1->setFixedWidth(50);
    // Panel texts are shown as given, spaces included.
    panel0->setTextFormat(Qt::PlainText);
    panel1->setTextFormat(Qt::PlainText);
    status->addWidget(panel0);
    status->addWidget(panel1);
    findStatus = new QLabel(status);
    findStatus->setTextFormat(Qt::PlainText);
    findStatus->hide();
    status->addWidget(findStatus);
    // Where a file went: as long as the room allows, whole in its tool tip.
    notice = new QLabel(status);
    notice->setTextFormat(Qt::PlainText);
    notice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    notice->hide();
    status->addWidget(notice, 1);
    progress = new QProgressBar(status);
    progress->setFixedWidth(160);
    progress->setTextVisible(false);
    progressText = new QLabel(status);
    progressText->setTextFormat(Qt::PlainText);
    cancel = new QPushButton(status);
    cancel->setObjectName(kCancelWorkName);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [this] {
      if (events_.CancelClick) events_.CancelClick();
    });
    for (QWidget* wdg : {static_cast<QWidget*>(progressText), static_cast<QWidget*>(progress),
                         static_cast<QWidget*>(cancel)}) {
      status->addPermanentWidget(wdg);
      wdg->hide();
    }
    zoom = new QLabel(status);
    zoom->setTextFormat(Qt::PlainText);
    status->addPermanentWidget(zoom);
    layout->addWidget(status);
    menu = new QMenu(this);
    // The window's designed face, through the same substitution the pages use.
    QFont face(ToQString(ResolveFontFamily(u"ＭＳ Ｐゴシック")));
    face.setPixelSize(12);
    setFont(face);
    resize(878, 521);  // tool bar, page area 878 x 441, status bar
    setMinimumSize(1, 1);
    setFocusPolicy(Qt::StrongFocus);
  }

  QWidget* toolBar;
  QWidget* pageBox;
  QLineEdit* pageEdit;
  QLabel* pageCount;
  int shownPage = 0;
  QLabel *zoom, *notice;
  QScrollArea* thumbs;
  ThumbnailStrip* strip;
  QWidget* findBar;
  QLabel* findLabel;
  QLineEdit* findEdit;
  QPushButton *findPrev, *findNext, *findClose;
  QCheckBox* findKana;
  QLabel* findStatus;
  QProgressBar* progress;
  QLabel* progressText;
  QPushButton* cancel;
  // The small window of work done while this one is hidden, made when first needed.
  QWidget* workBox = nullptr;
  QLabel* workText = nullptr;
  QProgressBar* workBar = nullptr;
  QScrollArea* scroll;
  PageCanvas* canvas;
  QStatusBar* status;
  QLabel *panel0, *panel1;
  QMenu* menu;
  std::vector<QToolButton*> buttons;
  std::vector<QAction*> items;
  QEventLoop* modalLoop = nullptr;
  TWinPosition position = TWinPosition::Default;
  TWinBorder border = TWinBorder::Sizeable;
  bool placed = false;
  QPoint lockedPos;

  void RefreshExtent() { canvas->UpdateExtent(scroll->viewport()->size()); }

  // The resize rule of the logic: its minimum size and whether resizing is allowed at all.
  void ApplySizeRule() {
    int w = 0, h = 0;
    bool resizable = true;
    if (events_.CanResize) resizable = events_.CanResize(w, h);
    const bool fixedBorder = border != TWinBorder::Sizeable && border != TWinBorder::SizeToolWin;
    if (!resizable || fixedBorder) {
      setFixedSize(size());
    } else {
      setMinimumSize(std::max(w, 1), std::max(h, 1));
      setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
  }

  void PlaceOnFirstShow() {
    if (placed) return;
    placed = true;
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    switch (position) {
      case TWinPosition::ScreenCenter:
      case TWinPosition::DesktopCenter:
      case TWinPosition::MainFormCenter:
      case TWinPosition::OwnerFormCenter: {
        QRect avail = screen->availableGeometry();
        move(avail.center() - QPoint(width() / 2, height() / 2));
        break;
      }
      default:
        break;
    }
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == scroll->viewport() && e->type() == QEvent::Wheel) {
      auto* we = static_cast<QWheelEvent*>(e);
      if (events_.Wheel)
        events_.Wheel(we->angleDelta().y(), we->modifiers() & Qt::ControlModifier);
      return true;
    }
    if (o == scroll && e->type() == QEvent::KeyPress) {
      if (HandleKey(static_cast<QKeyEvent*>(e))) return true;
    }
    if (o == scroll && e->type() == QEvent::Resize) {
      RefreshExtent();
      if (events_.Resize) events_.Resize();
    }
    return QWidget::eventFilter(o, e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (!HandleKey(e)) QWidget::keyPressEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    // Closing is the logic's decision (close query, close action); it hides the window.
    e->ignore();
    if (events_.CloseRequest) events_.CloseRequest();
  }
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    if (!e->spontaneous() && events_.ShowingChanged) events_.ShowingChanged(true);
  }
  void hideEvent(QHideEvent* e) override {
    QWidget::hideEvent(e);
    if (e->spontaneous()) return;
    if (modalLoop) modalLoop->quit();
    if (events_.ShowingChanged) events_.ShowingChanged(false);
  }
  void moveEvent(QMoveEvent* e) override {
    QWidget::moveEvent(e);
    // A locked window goes back where it was when the window manager moved it.
    if (isVisible() && e->spontaneous() && events_.SysCommand && events_.SysCommand(kScMove)) {
      if (pos() != lockedPos) move(lockedPos);
      return;
    }
    lockedPos = pos();
  }

 private:
  bool HandleKey(QKeyEvent* e) {
    if (!events_.Key) return false;
    switch (e->key()) {
      case Qt::Key_PageUp: events_.Key(TWinKey::PageUp); return true;
      case Qt::Key_PageDown: events_.Key(TWinKey::PageDown); return true;
      case Qt::Key_Home: events_.Key(TWinKey::Home); return true;
      case Qt::Key_End: events_.Key(TWinKey::End); return true;
      case Qt::Key_Plus:
      case Qt::Key_Equal: events_.Key(TWinKey::Plus); return true;
      case Qt::Key_Minus: events_.Key(TWinKey::Minus); return true;
      default: return false;
    }
  }
  TPreviewWindowEvents& events_;
};

// Long work (a run or a print) runs on the user-interface thread and reports its progress
// page by page. While the status bar shows it, the window lets the screen follow and the
// cancel button answer: the pending events are processed between pages, at most every
// kEveryMs so that painting does not slow the work. Every other input to the application
// (clicks, keys, shortcuts, the wheel, context menus, a close asked by the window manager)
// is dropped meanwhile, so nothing starts another command in the middle of the work (the
// engine itself lets events in after every printed page); Escape and closing the preview
// window ask for the cancel, as the button does.
//
// An event loop that waits for events means the work is not running: it has ended without
// saying so (a report that left its run on an error) or it waits for a modal dialog. Then
// the busy state ends at once (OnIdle), so the application never stays deaf; the next
// progress report starts it again.
class TBusyInput : public QObject {
 public:
  static constexpr qint64 kEveryMs = 50;

  TBusyInput(QWidget& form, TPreviewWindowEvents& events, std::function<void()> OnIdle)
      : form_(&form), events_(events), onIdle_(std::move(OnIdle)) {
    if (auto* d = QAbstractEventDispatcher::instance())
      QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        if (!active_) return;
        Stop();
        onIdle_();
      });
  }
  ~TBusyInput() override { Stop(); }

  bool Active() const { return active_; }
  // Milliseconds since the work began.
  qint64 Running() const { return started_.elapsed(); }
  void Start() {
    if (active_) return;
    active_ = true;
    painted_.invalidate();
    started_.start();
    qApp->installEventFilter(this);
  }
  void Stop() {
    if (!active_) return;
    active_ = false;
    qApp->removeEventFilter(this);
  }
  bool Due() const { return !painted_.isValid() || painted_.elapsed() >= kEveryMs; }
  void Pump() {
    QCoreApplication::processEvents();
    painted_.start();
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Shortcut:
        // Shortcuts are sent to their shortcut objects, not to widgets.
        if (static_cast<QShortcutEvent*>(e)->key() == QKeySequence(Qt::Key_Escape)) Cancel();
        return true;
      case QEvent::ShortcutOverride:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        if (!o->isWidgetType()) return false;  // delivered on to the focus widget
        if (e->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
          Cancel();
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
        // Input reaches a window first and its widget after; the widget decides.
        return o->isWidgetType() && o->objectName() != kCancelWorkName;
      case QEvent::Close:
        if (!e->spontaneous()) return false;  // the program's own close
        if (o == form_ || o->objectName() == kWorkBoxName) Cancel();
        e->ignore();
        return true;
      default:
        return false;
    }
  }

 private:
  void Cancel() {
    if (events_.CancelClick) events_.CancelClick();
  }
  QPointer<QWidget> form_;
  TPreviewWindowEvents& events_;
  std::function<void()> onIdle_;
  bool active_ = false;
  QElapsedTimer painted_, started_;
};

class QtPreviewWindow : public TPreviewWindow {
 public:
  QtPreviewWindow() : form_(new QtPreviewForm(Events)) {}
  ~QtPreviewWindow() override {
    busy_.reset();
    // A docked window belongs to its parent widget; take it back before freeing it.
    if (form_) {
      form_->setParent(nullptr);
      delete form_.data();
    }
  }

  void SetCaption(const String& c) override { form_->setWindowTitle(ToQString(c)); }
  String Caption() const override { return FromQString(form_->windowTitle()); }
  void SetBorderIcons(uint8_t icons) override {
    icons_ = icons;
    ApplyFlags();
  }
  void SetBorderStyle(TWinBorder s) override {
    form_->border = s;
    ApplyFlags();
    form_->ApplySizeRule();
  }
  void SetIcon(const TBitmap* icon) override {
    if (icon && !icon->Empty()) form_->setWindowIcon(QIcon(QPixmap::fromImage(icon->Image())));
    else form_->setWindowIcon(QIcon());
  }
  void SetBounds(const TWinRect& r) override {
    if (r.Width > 0 && r.Height > 0) {
      form_->setMinimumSize(1, 1);
      form_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      form_->resize(r.Width, r.Height);
    }
    form_->move(r.Left, r.Top);
    form_->lockedPos = form_->pos();
    form_->ApplySizeRule();
  }
  TWinRect Bounds() const override { return FromQRect(form_->geometry()); }
  void SetPosition(TWinPosition p) override { form_->position = p; }
  void SetShowState(TWinShowState s) override {
    Qt::WindowStates st = form_->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (s == TWinShowState::Minimized) st |= Qt::WindowMinimized;
    if (s == TWinShowState::Maximized) st |= Qt::WindowMaximized;
    form_->setWindowState(st);
  }
  TWinShowState ShowState() const override {
    if (form_->windowState() & Qt::WindowMinimized) return TWinShowState::Minimized;
    if (form_->windowState() & Qt::WindowMaximized) return TWinShowState::Maximized;
    return TWinShowState::Normal;
  }
  TWinRect MonitorRect(TWinMonitor m, bool workArea) const override {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (m == TWinMonitor::Desktop && screen) return FromQRect(screen->virtualGeometry());
    if (m != TWinMonitor::Primary) {
      QWidget* ref = m == TWinMonitor::Active ? QApplication::activeWindow() : nullptr;
      if (!ref) ref = form_;
      if (ref->screen()) screen = ref->screen();
    }
    if (!screen) return {0, 0, 1920, 1080};
    return FromQRect(workArea ? screen->availableGeometry() : screen->geometry());
  }
  void DockInto(void* parent) override {
    auto* p = static_cast<QWidget*>(parent);
    form_->setParent(p, p ? Qt::Widget : Qt::Window);
    if (p) {
      if (!p->layout()) {
        auto* l = new QVBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
      }
      p->layout()->addWidget(form_);
    }
  }
  bool Visible() const override { return form_->isVisible(); }
  void Show() override {
    form_->PlaceOnFirstShow();
    form_->show();
    form_->raise();
    form_->activateWindow();
  }
  void ShowModal() override {
    QEventLoop loop;
    form_->modalLoop = &loop;
    form_->setWindowModality(Qt::ApplicationModal);
    Show();
    if (form_->isVisible()) loop.exec();
    if (form_) {
      form_->modalLoop = nullptr;
      form_->setWindowModality(Qt::NonModal);
    }
  }
  void Hide() override { form_->hide(); }
  void BringToFront() override {
    form_->show();
    form_->raise();
    form_->activateWindow();
  }
  void Repaint() override { form_->repaint(); }
  bool ThemesActive() const override { return false; }
  std::unique_ptr<TBitmap> Grab() override {
    auto b = std::make_unique<TBitmap>();
    b->SetImage(form_->grab().toImage());
    return b;
  }

  void SetToolBarVisible(bool v) override { form_->toolBar->setVisible(v); }
  bool ToolBarVisible() const override { return !form_->toolBar->isHidden(); }
  int AddButton(const TToolButtonDesc& s) override {
    auto* b = new QToolButton(form_->toolBar);
    b->setText(ToQString(s.Caption));
    b->setToolTip(ToQString(s.Hint));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(QSize(kGlyphSize, kGlyphSize));
    b->setIcon(GlyphIcon(s.Glyph, s.DisabledGlyph, form_->devicePixelRatioF()));
    b->setGeometry(0, 0, s.Width, kButtonHeight);
    const int index = int(form_->buttons.size());
    QObject::connect(b, &QToolButton::clicked, b, [this, index] {
      if (Events.ButtonClick) Events.ButtonClick(index);
    });
    form_->buttons.push_back(b);
    return index;
  }
  void SetButtonVisible(int i, bool v) override { Button(i)->setVisible(v); }
  bool ButtonVisible(int i) const override { return !Button(i)->isHidden(); }
  void SetButtonEnabled(int i, bool v) override { Button(i)->setEnabled(v); }
  bool ButtonEnabled(int i) const override { return Button(i)->isEnabled(); }
  void SetButtonLeft(int i, int x) override { Button(i)->move(x, 0); }
  int ButtonLeft(int i) const override { return Button(i)->x(); }
  void SetButtonWidth(int i, int w) override { Button(i)->resize(w, kButtonHeight); }
  int ButtonWidth(int i) const override { return Button(i)->width(); }
  void SetButtonOnTop(int i, bool top) override {
    if (top) Button(i)->raise();
    else Button(i)->lower();
  }

  void SetBoxColor(TColor c) override {
    form_->canvas->color = c;
    form_->canvas->update();
  }
  TColor BoxColor() const override { return form_->canvas->color; }
  int BoxWidth() const override { return form_->scroll->width(); }
  int BoxHeight() const override { return form_->scroll->height(); }
  int BoxClientWidth() const override { return form_->scroll->viewport()->width(); }
  void SetScrollBarsVisible(bool v) override {
    const auto policy = v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    form_->scroll->setHorizontalScrollBarPolicy(policy);
    form_->scroll->setVerticalScrollBarPolicy(policy);
    scrollBars_ = v;
    Settle();
  }
  bool ScrollBarsVisible() const override { return scrollBars_; }
  void SetScrollPositions(int h, int v) override {
    form_->scroll->horizontalScrollBar()->setValue(h);
    form_->scroll->verticalScrollBar()->setValue(v);
  }
  int VertScrollPosition() const override { return form_->scroll->verticalScrollBar()->value(); }
  void SetVertScrollPosition(int v) override { form_->scroll->verticalScrollBar()->setValue(v); }
  void SetAutoScroll(bool on) override {
    form_->canvas->autoScroll = on;
    Settle();
  }
  void SetScrollMargin(int m) override {
    form_->canvas->margin = m;
    Settle();
  }
  void SetDoubleBuffered(bool) override {}  // Qt widgets always paint double-buffered
  void SetPicture(const TMetafile* p) override {
    if (p) form_->canvas->picture = *p;
    else form_->canvas->picture.Clear();
    form_->canvas->PictureChanged();
  }
  bool HasPicture() const override { return !form_->canvas->picture.Empty(); }
  void SetImageVisible(bool v) override {
    form_->canvas->image = v;
    form_->canvas->update();
  }
  bool ImageVisible() const override { return form_->canvas->image; }
  void SetImageBounds(const TWinRect& r) override {
    form_->canvas->imageRect = ToQRect(r);
    Settle();
  }
  TWinRect ImageBounds() const override { return FromQRect(form_->canvas->imageRect); }
  void SetFrameVisible(bool v) override {
    form_->canvas->frame = v;
    form_->canvas->update();
  }
  bool FrameVisible() const override { return form_->canvas->frame; }
  void SetFrameBounds(const TWinRect& r) override {
    form_->canvas->frameRect = ToQRect(r);
    Settle();
  }
  TWinRect FrameBounds() const override { return FromQRect(form_->canvas->frameRect); }
  void SetFrameColor(TColor c) override { form_->canvas->frameColor = c; }
  void SetShadowVisible(bool v) override {
    form_->canvas->shadow = v;
    form_->canvas->update();
  }
  bool ShadowVisible() const override { return form_->canvas->shadow; }
  void SetShadowBounds(const TWinRect& r) override {
    form_->canvas->shadowRect = ToQRect(r);
    Settle();
  }
  TWinRect ShadowBounds() const override { return FromQRect(form_->canvas->shadowRect); }
  void BeginImageDrag() override {
    form_->canvas->dragging = true;
    form_->canvas->setCursor(Qt::ClosedHandCursor);
  }
  void EndImageDrag() override {
    form_->canvas->dragging = false;
    form_->canvas->unsetCursor();
  }

  void SetStatusBarVisible(bool v) override { form_->status->setVisible(v); }
  bool StatusBarVisible() const override { return !form_->status->isHidden(); }
  void SetPanelText(int p, const String& t) override {
    (p == 0 ? form_->panel0 : form_->panel1)->setText(ToQString(t));
  }
  String PanelText(int p) const override {
    return FromQString((p == 0 ? form_->panel0 : form_->panel1)->text());
  }
  void SetSizeGrip(bool on) override { form_->status->setSizeGripEnabled(on); }
  bool SizeGrip() const override { return form_->status->isSizeGripEnabled(); }

  int AddPopupItem(const TPopupItemDesc& s) override {
    QAction* a = s.Caption == u"-" ? form_->menu->addSeparator()
                                   : form_->menu->addAction(ToQString(s.Caption));
    if (!s.Image.empty()) a->setIcon(GlyphIcon(s.Image, {}, form_->devicePixelRatioF()));
    const int index = int(form_->items.size());
    QObject::connect(a, &QAction::triggered, a, [this, index] {
      if (Events.PopupClick) Events.PopupClick(index);
    });
    form_->items.push_back(a);
    return index;
  }
  void SetPopupItemEnabled(int i, bool v) override { form_->items.at(size_t(i))->setEnabled(v); }
  bool PopupItemEnabled(int i) const override { return form_->items.at(size_t(i))->isEnabled(); }
  void Popup(int x, int y) override {
    const QPoint at = form_->canvas->imageRect.topLeft() + QPoint(x, y);
    form_->menu->popup(form_->canvas->mapToGlobal(at));
  }

  void SetExtrasTexts(const TPreviewExtrasTexts& t) override {
    form_->findLabel->setText(ToQString(t.Find));
    form_->findNext->setText(ToQString(t.FindNext));
    form_->findPrev->setText(ToQString(t.FindPrevious));
    form_->findKana->setText(ToQString(t.MatchKana));
    form_->findClose->setText(ToQString(t.Close));
    form_->thumbs->setToolTip(ToQString(t.Thumbnails));
    form_->cancel->setText(ToQString(t.Cancel));
  }
  void SetFindBarVisible(bool v) override {
    form_->findBar->setVisible(v);
    if (v) {
      form_->findEdit->setFocus();
      form_->findEdit->selectAll();
    } else {
      form_->scroll->setFocus();
    }
    Settle();
  }
  bool FindBarVisible() const override { return !form_->findBar->isHidden(); }
  String FindBarText() const override { return FromQString(form_->findEdit->text()); }
  void SetFindBarText(const String& t) override { form_->findEdit->setText(ToQString(t)); }
  bool FindBarMatchKana() const override { return form_->findKana->isChecked(); }
  void SetFindStatus(const String& t) override {
    form_->findStatus->setText(ToQString(t));
    form_->findStatus->setVisible(!t.empty());
  }
  String FindStatus() const override { return FromQString(form_->findStatus->text()); }
  void SetHighlights(const std::vector<TWinHighlight>& m) override {
    form_->canvas->marks = m;
    form_->canvas->update();
  }
  std::vector<TWinHighlight> Highlights() const override { return form_->canvas->marks; }
  void EnsureVisible(const TWinRect& r) override {
    const QRect q = ToQRect(r);
    form_->scroll->ensureVisible(q.center().x(), q.center().y(), q.width() / 2 + 40,
                                 q.height() / 2 + 40);
  }
  void SetThumbnailsVisible(bool v) override {
    form_->thumbs->setVisible(v);
    Settle();
  }
  bool ThumbnailsVisible() const override { return !form_->thumbs->isHidden(); }
  void SetThumbnailPages(int count, double ratio) override { form_->strip->SetPages(count, ratio); }
  void ForgetThumbnails() override { form_->strip->Forget(); }
  void SetThumbnailCurrent(int page) override {
    form_->strip->current = page;
    form_->strip->update();
    if (page >= 1 && !form_->thumbs->isHidden()) {
      const QRect r = form_->strip->ThumbRect(page);
      form_->thumbs->ensureVisible(r.center().x(), r.center().y(), 0, r.height() / 2 + 10);
    }
  }
  void SetProgress(bool v, int done, int total, const String& text) override {
    if (!v) {
      if (busy_) busy_->Stop();
      ShowProgressWidgets(false);
      return;
    }
    if (!busy_)
      busy_ = std::make_unique<TBusyInput>(*form_, Events, [this] { ShowProgressWidgets(false); });
    const bool hidden = !form_->isVisible();
    if (!busy_->Active()) {
      busy_->Start();
      if (!hidden) ShowProgressWidgets(true);
    } else if (!busy_->Due()) {
      return;  // painted a moment ago: the work goes on undisturbed
    }
    // Work done before the window shows (the run of a preview) gets a small window of its
    // own once it has lasted long enough to be worth one.
    if (hidden && busy_->Running() >= kWorkBoxAfterMs) ShowWorkBox();
    for (QProgressBar* bar : {form_->progress, form_->workBar}) {
      if (!bar) continue;
      bar->setRange(0, total > 0 ? total : 0);  // 0..0: busy
      if (total > 0) bar->setValue(done);
    }
    form_->progressText->setText(ToQString(text));
    if (form_->workText) form_->workText->setText(ToQString(text));
    busy_->Pump();
  }
  bool ProgressVisible() const override { return !form_->progress->isHidden(); }
  void SetPageBox(int page, int count) override {
    QtPreviewForm& f = *form_;
    f.shownPage = page;
    if (!f.pageEdit->hasFocus() || f.pageEdit->text().toInt() != page)
      f.pageEdit->setText(QString::number(page));
    f.pageCount->setText(QStringLiteral("/ ") + QString::number(count));
    f.pageBox->adjustSize();
    f.pageBox->move(f.pageBox->x(), (kToolBarHeight - f.pageBox->height()) / 2);
  }
  void SetPageBoxLeft(int left) override {
    QtPreviewForm& f = *form_;
    f.pageBox->adjustSize();
    f.pageBox->move(left, (kToolBarHeight - f.pageBox->height()) / 2);
  }
  void SetZoomText(const String& t) override { form_->zoom->setText(ToQString(t)); }
  String ZoomText() const override { return FromQString(form_->zoom->text()); }
  void SetNotice(const String& t) override {
    form_->notice->setText(ToQString(t));
    form_->notice->setToolTip(ToQString(t));
    form_->notice->setVisible(!t.empty());
  }
  String Notice() const override { return FromQString(form_->notice->text()); }
  double PixelsPerInch() const override { return form_->logicalDpiX(); }

 private:
  static constexpr qint64 kWorkBoxAfterMs = 500;

  void ShowProgressWidgets(bool v) {
    for (QWidget* w : {static_cast<QWidget*>(form_->progress),
                       static_cast<QWidget*>(form_->progressText),
                       static_cast<QWidget*>(form_->cancel)})
      w->setVisible(v);
    if (!v && form_->workBox) form_->workBox->hide();
  }
  void ShowWorkBox() {
    QtPreviewForm& f = *form_;
    if (!f.workBox) {
      f.workBox = new QWidget(&f, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                      Qt::WindowCloseButtonHint);
      f.workBox->setObjectName(kWorkBoxName);
      f.workBox->setFont(f.font());
      auto* l = new QHBoxLayout(f.workBox);
      f.workText = new QLabel(f.workBox);
      f.workText->setTextFormat(Qt::PlainText);
      f.workText->setMinimumWidth(120);
      f.workBar = new QProgressBar(f.workBox);
      f.workBar->setFixedWidth(200);
      f.workBar->setTextVisible(false);
      auto* cancel = new QPushButton(f.cancel->text(), f.workBox);
      cancel->setObjectName(kCancelWorkName);
      QObject::connect(cancel, &QPushButton::clicked, cancel, [this] {
        if (Events.CancelClick) Events.CancelClick();
      });
      l->addWidget(f.workText);
      l->addWidget(f.workBar);
      l->addWidget(cancel);
    }
    if (f.workBox->isVisible()) return;
    f.workBox->setWindowTitle(f.windowTitle());
    f.workBox->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
      f.workBox->move(screen->availableGeometry().center() - f.workBox->rect().center());
    f.workBox->show();
  }
  QToolButton* Button(int i) const { return form_->buttons.at(size_t(i)); }
  // Bounds and scroll bars change the content's extent; the viewport follows at once so the
  // logic reads the sizes as they are now.
  void Settle() {
    if (auto* l = form_->layout()) l->activate();
    form_->RefreshExtent();
  }
  void ApplyFlags() {
    Qt::WindowFlags f = form_->windowFlags() & ~(Qt::WindowType_Mask | Qt::WindowSystemMenuHint |
                                                 Qt::WindowMinimizeButtonHint |
                                                 Qt::WindowMaximizeButtonHint |
                                                 Qt::WindowContextHelpButtonHint |
                                                 Qt::FramelessWindowHint |
                                                 Qt::CustomizeWindowHint |
                                                 Qt::WindowTitleHint |
                                                 Qt::WindowCloseButtonHint);
    if (form_->parentWidget()) return;  // a docked window has no frame of its own
    switch (form_->border) {
      case TWinBorder::None: f |= Qt::Window | Qt::FramelessWindowHint; break;
      case TWinBorder::Dialog: f |= Qt::Dialog; break;
      case TWinBorder::ToolWindow:
      case TWinBorder::SizeToolWin: f |= Qt::Tool; break;
      default: f |= Qt::Window; break;
    }
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (icons_ & kIconSystemMenu) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (icons_ & kIconMinimize) f |= Qt::WindowMinimizeButtonHint;
    if (icons_ & kIconMaximize) f |= Qt::WindowMaximizeButtonHint;
    if (icons_ & kIconHelp) f |= Qt::WindowContextHelpButtonHint;
    const bool shown = form_->isVisible();
    form_->setWindowFlags(f);
    if (shown) form_->show();
  }

  QPointer<QtPreviewForm> form_;
  std::unique_ptr<TBusyInput> busy_;  // while the status bar shows progress
  uint8_t icons_ = kIconSystemMenu;
  bool scrollBars_ = false;
};

TPreviewWindowFactory& Factory() {
  static TPreviewWindowFactory f;
  return f;
}

}  // namespace

std::unique_ptr<TPreviewWindow> vx::CreatePreviewWindow() {
  if (Factory()) return Factory()();
  return std::make_unique<QtPreviewWindow>();
}

TPreviewWindowFactory vx::SetPreviewWindowFactory(TPreviewWindowFactory f) {
  TPreviewWindowFactory previous = std::move(Factory());
  Factory() = std::move(f);
  return previous;
}

namespace Clipboard {
namespace {
QClipboard* Board() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                      : nullptr;
}
}  // namespace

void Clear() {
  if (QClipboard* c = Board()) c->clear();
}

void SetPicture(const TMetafile& page) {
  QClipboard* c = Board();
  if (!c || page.Empty()) return;
  // The page at its full paper size: 1/100 mm -> points for SVG and PDF, 150 dpi for PNG.
  const QSizeF mm(page.MMWidth() / 100.0, page.MMHeight() / 100.0);
  auto* data = new QMimeData;
  {
    QBuffer svg;
    svg.open(QIODevice::WriteOnly);
    QSvgGenerator gen;
    gen.setOutputDevice(&svg);
    const QSize pt(int(std::lround(mm.width() / 25.4 * 72)), int(std::lround(mm.height() / 25.4 * 72)));
    gen.setSize(pt);
    gen.setViewBox(QRect(QPoint(0, 0), pt));
    gen.setResolution(72);
    QPainter p(&gen);
    PlayMetafile(p, page, QRectF(0, 0, pt.width(), pt.height()));
    p.end();
    data->setData(QStringLiteral("image/svg+xml"), svg.data());
  }
  {
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    writer.setResolution(1200);
    writer.setPageSize(QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    PlayMetafile(p, page, QRectF(0, 0, mm.width() / 25.4 * 1200, mm.height() / 25.4 * 1200));
    p.end();
    data->setData(QStringLiteral("application/pdf"), pdf.data());
  }
  data->setImageData(RenderPage(page, 150, clNone));
  c->setMimeData(data);
}

void SetBitmap(const TBitmap& bitmap) {
  if (QClipboard* c = Board()) c->setImage(bitmap.Image());
}

std::unique_ptr<TBitmap> GetBitmap() {
  auto b = std::make_unique<TBitmap>();
  if (QClipboard* c = Board()) b->SetImage(c->image());
  return b;
}

bool HasFormat(const std::string& mime) {
  QClipboard* c = Board();
  const QMimeData* d = c ? c->mimeData() : nullptr;
  return d && d->hasFormat(QString::fromStdString(mime));
}
}  // namespace Clipboard
