// Ladrimo, the desktop application of the suite.
#include <QVTKOpenGLNativeWidget.h>

#include <QCoreApplication>
#include <QSurfaceFormat>

#include "app/products/ProductFeatures.h"
#include "app/products/rasterdialogs/RasterProductHooks.h"
#include "app/shell/CLadrimoApp.h"
#include "platform/tools/FileSizeLimit.h"

namespace {

// The one application object, as MFC programs have it.
CLadrimoApp theApp;

}  // namespace

int main(int argc, char** argv) {
  // A write beyond a file-size limit fails as on a full disk and is reported; it never ends the program.
  IgnoreFileSizeLimitSignal();
  // VTK's Qt widget needs its OpenGL format before the application object makes the QApplication.
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  // Qt WebEngine (the map page of the coordinate-system dialog) shares OpenGL contexts with the
  // application; this must be said before the application object makes its QApplication.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  InstallProductFeatures();
  InstallRasterProductHooks();
  return theApp.Run(argc, argv);
}
