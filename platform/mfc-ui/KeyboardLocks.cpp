/*
 * Reads lock state from the X server over a connection of its own, separate from Qt's.
 * IsKeyboardLockOn fetches the bits of all indicators and tests the one that IndicatorMask finds
 * by name.
 */
#include "platform/mfc-ui/KeyboardLocks.h"

#include <QGuiApplication>
#include <cstdlib>

// Xlib defines macros (Bool, None, Status) that clash with Qt: it comes last and stays here.
#include <X11/XKBlib.h>

namespace {

// Opened on the first call and kept for the life of the process; a null result is kept too, so a
// failure is not retried.
Display* LockDisplay() {
  static Display* display = [] {
    if (QGuiApplication::platformName() != "xcb") return static_cast<Display*>(nullptr);
    return XOpenDisplay(nullptr);
  }();
  return display;
}

unsigned int IndicatorMask(Display* display, const char* name) {
  // True asks only for an existing atom, so an unknown name gives 0 and the lock reads as off.
  const Atom atom = XInternAtom(display, name, True);
  if (atom == 0) return 0;
  int index = -1;
  if (!XkbGetNamedIndicator(display, atom, &index, nullptr, nullptr, nullptr) || index < 0) return 0;
  return 1u << index;
}

}  // namespace

bool IsKeyboardLockOn(KeyboardLock lock) {
  Display* display = LockDisplay();
  if (!display) return false;
  unsigned int state = 0;
  if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success) return false;
  const char* name = lock == KeyboardLock::Caps  ? "Caps Lock"
                     : lock == KeyboardLock::Num ? "Num Lock"
                                                 : "Scroll Lock";
  return (state & IndicatorMask(display, name)) != 0;
}
