/*
 * Describes the primary screen and the OpenGL adapter as short texts. The screen functions and the
 * adapter list first go through one check that a GUI application exists, so a console program gets
 * the fallback values instead of a crash in Qt. The adapter's name can only be asked of a current
 * OpenGL context, so one is made on an invisible surface for the length of the call.
 */
#include "platform/tools/qt/GRV_Screen.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>

namespace {

QScreen* PrimaryScreen() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen()
                                                                      : nullptr;
}

}  // namespace

CString GRV_GetPixelDepth() {
  const QScreen* screen = PrimaryScreen();
  if (!screen) return "unknown";
  CString text;
  text.Format("%d bits per pixel", screen->depth());
  return text;
}

CString GRV_GetResolution() {
  int width = 0;
  int height = 0;
  GRV_GetScreenSize(width, height);
  // Width 0 is how GRV_GetScreenSize reports that there is no screen.
  if (width == 0) return "unknown";
  CString text;
  text.Format("%d x %d", width, height);
  return text;
}

void GRV_GetScreenSize(int& width, int& height) {
  const QScreen* screen = PrimaryScreen();
  // Device pixels, as Windows reports a screen's size.
  const QSize size = screen ? screen->size() * screen->devicePixelRatio() : QSize(0, 0);
  // With a size of 1280 x 800 and a ratio of 1.5 this gives 1920 x 1200.
  width = size.width();
  height = size.height();
}

int GRV_GetDisplayAdaptersList(CStringArray& list) {
  list.RemoveAll();
  if (!PrimaryScreen()) return 0;
  QOpenGLContext context;
  if (!context.create()) return 0;
  QOffscreenSurface surface;
  // The surface must have the context's format, or makeCurrent may refuse the pair.
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return 0;
  QOpenGLFunctions* gl = context.functions();
  const auto text = [gl](GLenum name) {
    const auto* value = reinterpret_cast<const char*>(gl->glGetString(name));
    // glGetString may return null, which must not reach CString or the %s below.
    return CString(value ? value : "");
  };
  CString adapter;
  adapter.Format("%s %s, OpenGL %s", text(GL_VENDOR).GetString(), text(GL_RENDERER).GetString(),
                 text(GL_VERSION).GetString());
  context.doneCurrent();
  list.Add(adapter);
  return static_cast<int>(list.GetSize());
}
