// Whether Caps Lock, Num Lock or Scroll Lock is on, for the status bar's CAP, NUM and SCRL panes.
// Read from the X server's keyboard indicators; false where they cannot be read (no X display).
// User-interface thread only.
#pragma once

enum class KeyboardLock { Caps, Num, Scroll };

bool IsKeyboardLockOn(KeyboardLock lock);
