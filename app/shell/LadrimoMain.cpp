// Ladrimo, the desktop application of the suite.
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

#include "app/products/ProductFeatures.h"
#include "app/shell/CLadrimoApp.h"

namespace {

// The one application object, as MFC programs have it.
CLadrimoApp theApp;

}  // namespace

int main(int argc, char** argv) {
  // VTK's Qt widget needs its OpenGL format before the application object makes the QApplication.
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  InstallProductFeatures();
  return theApp.Run(argc, argv);
}
