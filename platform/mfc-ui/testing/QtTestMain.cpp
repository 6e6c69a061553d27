// The main function of the GoogleTest programs that need a QApplication (widget tests).
// Without a display (no DISPLAY, no QT_QPA_PLATFORM) Qt's offscreen platform is used, so the
// tests also run outside xvfb-run.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if ((!display || !*display) && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName("Quivane tests");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
