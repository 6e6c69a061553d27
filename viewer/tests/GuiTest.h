// Support of the viewer's window and rendering tests.
#pragma once

// True when the tests run with an X display (under xvfb-run in CI).
bool HasTestDisplay();

// Skips the current test with a clear message when there is no display.
#define REQUIRE_DISPLAY()                                                         \
  do {                                                                            \
    if (!HasTestDisplay()) GTEST_SKIP() << "no X display: run under xvfb-run -a"; \
  } while (false)
