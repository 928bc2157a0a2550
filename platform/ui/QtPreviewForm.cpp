// The Qt preview window's widget: its parts from top to bottom, placement, the resize rule and
// the input it passes to the logic (keys, wheel, close, show and hide, moves).
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

#include "platform/core/QtText.h"
#include "platform/graphics/Fonts.h"
#include "platform/ui/QtPreviewForm.h"

namespace vx::qtpreview {

QtPreviewForm::QtPreviewForm(TPreviewWindowEvents& events) : events_(events) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(BuildToolBar());
  QWidget* pages = BuildPageArea();
  // The page area with the thumbnail panel at its left (hidden until asked for).
  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  middle->addWidget(BuildThumbnails());
  middle->addWidget(pages, 1);
  layout->addLayout(middle, 1);
  // The find bar, above the status bar.
  layout->addWidget(BuildFindBar());
  BuildShortcuts();
  layout->addWidget(BuildStatusBar());
  menu = new QMenu(this);
  // The window's designed face, through the same substitution the pages use.
  QFont face(ToQString(ResolveFontFamily(u"ＭＳ Ｐゴシック")));
  face.setPixelSize(12);
  setFont(face);
  resize(878, 521);  // tool bar, page area 878 x 441, status bar
  setMinimumSize(1, 1);
  setFocusPolicy(Qt::StrongFocus);
}

// The tool bar holds the logic's buttons (added later, placed by the logic) and the page box.
QWidget* QtPreviewForm::BuildToolBar() {
  toolBar = new QWidget(this);
  toolBar->setFixedHeight(kToolBarHeight);
  toolBar->setAutoFillBackground(true);
  BuildPageBox();
  return toolBar;
}

// The page box: the page on show, overwritten with a page to go to and Enter.
void QtPreviewForm::BuildPageBox() {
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
}

// The extras' keys work wherever the focus is in the window.
void QtPreviewForm::BuildShortcuts() {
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
}

void QtPreviewForm::ApplySizeRule() {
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

void QtPreviewForm::PlaceOnFirstShow() {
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

bool QtPreviewForm::eventFilter(QObject* o, QEvent* e) {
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

void QtPreviewForm::keyPressEvent(QKeyEvent* e) {
  if (!HandleKey(e)) QWidget::keyPressEvent(e);
}

void QtPreviewForm::closeEvent(QCloseEvent* e) {
  // Closing is the logic's decision (close query, close action); it hides the window.
  e->ignore();
  if (events_.CloseRequest) events_.CloseRequest();
}

void QtPreviewForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!e->spontaneous() && events_.ShowingChanged) events_.ShowingChanged(true);
}

void QtPreviewForm::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (e->spontaneous()) return;
  if (modalLoop) modalLoop->quit();
  if (events_.ShowingChanged) events_.ShowingChanged(false);
}

void QtPreviewForm::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  // A locked window goes back where it was when the window manager moved it.
  if (isVisible() && e->spontaneous() && events_.SysCommand && events_.SysCommand(kScMove)) {
    if (pos() != lockedPos) move(lockedPos);
    return;
  }
  lockedPos = pos();
}

bool QtPreviewForm::HandleKey(QKeyEvent* e) {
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

}  // namespace vx::qtpreview
