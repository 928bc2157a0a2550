#include "platform/ui/Forms.h"

#include <QCoreApplication>
#include <QTimer>
#include <QMetaObject>

namespace Application {
TComponent& Components() {
  // Never freed: the forms it owns hold widgets, which must be gone before the Qt
  // application ends; programs free their forms before leaving main.
  static TComponent* const application = [] {
    auto* c = new TComponent(nullptr);
    c->SetName(u"Application");
    return c;
  }();
  return *application;
}

void Post(std::function<void()> Proc) {
  if (auto* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, std::move(Proc), Qt::QueuedConnection);
    return;
  }
  Proc();  // no event loop to wait for
}

void PostAfter(int Milliseconds, std::function<void()> Proc) {
  if (auto* app = QCoreApplication::instance())
    QTimer::singleShot(Milliseconds, app, std::move(Proc));
}
}  // namespace Application
