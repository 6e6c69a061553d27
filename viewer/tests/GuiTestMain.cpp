// Test main of the viewer's window and rendering tests: one QApplication with the OpenGL format
// that VTK's Qt widget needs. Without a display the tests skip (see RequireDisplay).
#include <QVTKOpenGLNativeWidget.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QSurfaceFormat>
#include <cstdlib>
#include <memory>

#include "viewer/tests/GuiTest.h"

namespace {
bool g_hasDisplay = false;
}

bool HasTestDisplay() { return g_hasDisplay; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  g_hasDisplay = std::getenv("DISPLAY") != nullptr && *std::getenv("DISPLAY") != '\0';
  std::unique_ptr<QApplication> application;
  if (g_hasDisplay) {
    QSurfaceFormat format = QVTKOpenGLNativeWidget::defaultFormat();
    format.setSamples(0);
    QSurfaceFormat::setDefaultFormat(format);
    application = std::make_unique<QApplication>(argc, argv);
  }
  return RUN_ALL_TESTS();
}
