/*
 * Implements the system services over Qt: the title falls back to the application name, the cursor
 * is one override cursor kept in step with g_cursor, and the keyboard state is a table local to
 * the process that GetKeyState reads. Without a Qt application, the calls that need one skip Qt
 * and return a fixed value.
 */
#include "platform/ui/System.h"
#include "platform/core/QtText.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QScreen>
#include <QString>

using namespace vx;

namespace {
String g_title;
TCursor g_cursor = crDefault;
TKeyboardState g_keys{};

// Any cursor without a case here, crArrow and crDefault included, maps to the arrow.
Qt::CursorShape ShapeOf(TCursor c) {
  switch (c) {
    case crHourGlass: return Qt::WaitCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crDrag: return Qt::DragMoveCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}
}  // namespace

namespace Application {
String Title() {
  if (!g_title.empty()) return g_title;
  if (QCoreApplication::instance()) {
    QString n = QCoreApplication::applicationName();
    return FromQString(n);
  }
  return String();
}
void SetTitle(const String& title) { g_title = title; }
bool InstallJapaneseTranslations() {
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  // The translator loads once and is kept; later calls return true at once. The application is its
  // parent and owns it.
  static QTranslator* translator = nullptr;
  if (translator) return true;
  auto* t = new QTranslator(app);
  if (!t->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
               QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return false;
  }
  app->installTranslator(t);
  translator = t;
  return true;
}

void ProcessMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}
}  // namespace Application

namespace Screen {
int Width() {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* s = app->primaryScreen()) return s->geometry().width();
  return 1920;
}
int Height() {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* s = app->primaryScreen()) return s->geometry().height();
  return 1080;
}
TCursor Cursor() { return g_cursor; }
void SetCursor(TCursor cursor) {
  // Each non-default cursor pushes one override and pops the previous one first, so the stack
  // stays at most one deep. For example, crHourGlass then crCross pops the wait cursor and pushes
  // the cross; crDefault only pops.
  if (cursor == g_cursor) return;
  bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (gui && g_cursor != crDefault) QGuiApplication::restoreOverrideCursor();
  g_cursor = cursor;
  if (gui && cursor != crDefault) QGuiApplication::setOverrideCursor(QCursor(ShapeOf(cursor)));
}
}  // namespace Screen

void GetKeyboardState(TKeyboardState& state) { state = g_keys; }
void SetKeyboardState(const TKeyboardState& state) { g_keys = state; }
int16_t GetKeyState(int vk) {
  // Keys outside 0..255 read as up.
  if (vk < 0 || vk > 255) return 0;
  uint8_t b = g_keys[static_cast<size_t>(vk)];
  // A byte of 0x81 gives 0x8001: the pressed bit becomes 0x8000, so the value is negative as
  // int16_t, and the toggled bit stays 1.
  return static_cast<int16_t>(((b & 0x80) ? 0x8000 : 0) | (b & 0x01));
}
