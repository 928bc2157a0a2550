// What every demonstration form does at creation: read its stored form, kept in the
// repository in the text form of the component stream and compiled into the program, and
// find the components the stream made. Header-only, so each program stays one unit and one
// program file.
#pragma once
#include <chrono>
#include <ctime>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "platform/core/StreamText.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/data/Fields.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MainForm.h"
#include "platform/ui/System.h"
#include "vxQueryPrev/vxQueryPrev.h"

namespace demo {

// A query stored open (Drabbet's and Munzel's) opens only after the whole form has been read,
// so when its database cannot be reached (the alias missing, the server down) the form is
// complete and only the query stays closed. The error is shown as the platform's message and
// the window is kept, as for any other failed operation: the button runs the report, which
// tries the query again.
inline void ReadStoredForm(TComponent& Form, std::string_view Text) {
  vx::RegisterFormClasses();
  vx::RegisterDataClasses();
  vx::RegisterQueryPrevClasses();
  const TBytes stream = vx::ComponentTextToStream(Text);
  try {
    vx::ReadComponentFromBytes(stream, Form);
  } catch (const EDatabaseError& e) {
    vx::TMessageBoxRequest box;
    box.Text = vx::FromUtf8(e.what());
    box.Caption = Application::Title();
    box.Icon = vx::TMsgIcon::Error;
    vx::DialogHandler().MessageBox(box);
  }
}

// A component the stored form must have made; a form without it is not this program's.
template <class T>
T* Child(TComponent& Form, const String& Name) {
  if (auto* c = dynamic_cast<T*>(Form.FindComponent(Name))) return c;
  throw EReadError("The stored form has no component " + vx::ToUtf8(Name) +
                   " of the expected class");
}

// The local date and time as the platform's date-time number (days since 1899-12-30).
inline double Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0);
}

}  // namespace demo
