// Event types shared by the components. An event is a std::function member; it is raised
// only when assigned. Sender is the object that raises it (a component, or a dialog object).
#pragma once
#include <functional>
#include "platform/core/Classes.h"

using TObject = TPersistent;
using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
