// Forms as the components know them: a component that can be shown, shown modally and
// closed, and the application object that owns the program's forms.
#pragma once
#include <functional>
#include "platform/core/Classes.h"

class TForm : public TComponent {
 public:
  using TComponent::TComponent;
  virtual void Show() {}
  // Returns when the form has closed.
  virtual int ShowModal() { return 0; }
  virtual bool Visible() const { return false; }
  virtual void Close() {}
};

namespace Application {
// The application object as an owner: the program's forms are its components.
TComponent& Components();
// Runs Proc once the current event has been handled (a form that frees itself while one of
// its own handlers runs). Pending calls run with the next ProcessMessages; without a Qt
// application Proc runs at once.
void Post(std::function<void()> Proc);
// Runs Proc from the event loop once Milliseconds have passed; without a Qt application it
// never runs (there is no loop to come back to).
void PostAfter(int Milliseconds, std::function<void()> Proc);
}  // namespace Application
