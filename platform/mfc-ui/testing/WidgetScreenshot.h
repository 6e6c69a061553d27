// Pictures of the windows under test, for a person to look at: widget tests take them where a
// window is worth seeing, and they are kept only when QUIVANE_SCREENSHOT_DIR names a folder.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdlib>

// Saves the widget's picture as <name>.png in $QUIVANE_SCREENSHOT_DIR when that is set; returns the
// picture.
inline QImage Screenshot(QWidget& widget, const char* name) {
  const QImage picture = widget.grab().toImage();
  if (const char* folder = std::getenv("QUIVANE_SCREENSHOT_DIR")) {
    picture.save(QString("%1/%2.png").arg(folder, name));
  }
  return picture;
}
