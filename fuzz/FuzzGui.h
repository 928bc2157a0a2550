// Qt's GUI classes (fonts, images, painting) for the life of a fuzzer, with no display.
#pragma once
#include <QGuiApplication>
#include <cstdlib>

inline void StartOffscreenGui(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);
}
