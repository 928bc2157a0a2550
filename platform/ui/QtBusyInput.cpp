// The input filter of busy times (TBusyInput in QtPreviewForm.h says what it lets through).
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QKeyEvent>

#include "platform/ui/QtPreviewForm.h"

namespace vx::qtpreview {

TBusyInput::TBusyInput(QWidget& form, TPreviewWindowEvents& events, std::function<void()> OnIdle)
    : form_(&form), events_(events), onIdle_(std::move(OnIdle)) {
  if (auto* d = QAbstractEventDispatcher::instance())
    QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      if (!active_) return;
      Stop();
      onIdle_();
    });
}

void TBusyInput::Start() {
  if (active_) return;
  active_ = true;
  painted_.invalidate();
  started_.start();
  qApp->installEventFilter(this);
}

void TBusyInput::Stop() {
  if (!active_) return;
  active_ = false;
  qApp->removeEventFilter(this);
}

void TBusyInput::Pump() {
  QCoreApplication::processEvents();
  painted_.start();
}

bool TBusyInput::eventFilter(QObject* o, QEvent* e) {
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

}  // namespace vx::qtpreview
