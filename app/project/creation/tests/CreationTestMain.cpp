// The main function of the creation tests: a QApplication that Qt WebEngine can share OpenGL
// contexts with (the attribute must be set before the application exists), then GoogleTest.
// Without a display Qt's offscreen platform is used, and the web page tests skip.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if ((!display || !*display) && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName("Ladrimo creation tests");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
