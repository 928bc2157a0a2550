// System services the components use: the application object (title, pending messages),
// the screen (size, cursor), the keyboard state, and the locale's width mapping of text.
#pragma once
#include <array>
#include <cstdint>
#include "platform/core/Types.h"

// Cursor identifiers as the platform numbers them.
enum : TCursor { crDefault = 0, crArrow = -2, crCross = -3, crIBeam = -4, crHourGlass = -11,
                 crDrag = -12, crHandPoint = -21, crSizeAll = -22 };

namespace Application {
String Title();
void SetTitle(const String& title);
// Handles the window messages that are waiting, so user input arrives during long runs.
void ProcessMessages();
// The user interface is Japanese: loads Qt's own Japanese texts (standard buttons and
// dialogs). Returns false when they are not installed; the English ones stay then.
bool InstallJapaneseTranslations();
}  // namespace Application

namespace Screen {
// Size of the primary screen in pixels (1920 x 1080 when no screen exists, e.g. offscreen).
int Width();
int Height();
TCursor Cursor();
// Shows the given cursor over the application (crDefault restores the normal one).
void SetCursor(TCursor cursor);
}  // namespace Screen

// The keyboard state table of 256 virtual keys. Bit 0x80 = pressed, bit 0x01 = toggled.
// The table is the application's own: writing it changes what GetKeyState reports to this
// process, nothing else.
using TKeyboardState = std::array<uint8_t, 256>;
constexpr int VK_SHIFT = 16;
constexpr int VK_CONTROL = 17;
void GetKeyboardState(TKeyboardState& state);
void SetKeyboardState(const TKeyboardState& state);
int16_t GetKeyState(int virtualKey);

namespace vx {

// Width mapping of the locale (full-width <-> half-width), as LCMAP_HALFWIDTH and
// LCMAP_FULLWIDTH do it: the narrow/wide compatibility mappings of Unicode, with katakana
// voiced and semi-voiced sound marks split into two half-width characters and joined again.
String MapHalfWidth(StringView s);
String MapFullWidth(StringView s);

}  // namespace vx
