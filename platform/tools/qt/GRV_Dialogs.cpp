/*
 * Shows the start-up picture and asks for a folder, both with Qt widgets. The splash takes its
 * picture from the program's resources, an SVG before a PNG, and outlives the call that made it: a
 * timer closes it, and closing deletes it. The folder dialog instead holds its caller until the
 * user answers.
 */
#include "platform/tools/qt/GRV_Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSplashScreen>
#include <QSvgRenderer>
#include <QTimer>

namespace {

QPixmap SplashPicture(UINT resourceId) {
  const QString svg = QString(":/splash/%1.svg").arg(resourceId);
  if (QFile::exists(svg)) {
    QSvgRenderer renderer(svg);
    QPixmap picture(renderer.defaultSize());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    return picture;
  }
  return QPixmap(QString(":/splash/%1.png").arg(resourceId));
}

}  // namespace

BOOL GRV_ShowSplashScreen(UINT resourceId, UINT milliseconds) {
  // Widgets and pixmaps need a QApplication; a console program, or one with no application object
  // yet, gets FALSE here.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return FALSE;
  const QPixmap picture = SplashPicture(resourceId);
  if (picture.isNull()) return FALSE;
  auto* splash = new QSplashScreen(picture, Qt::WindowStaysOnTopHint);
  splash->setAttribute(Qt::WA_DeleteOnClose);
  splash->show();
  QApplication::processEvents();
  QTimer::singleShot(static_cast<int>(milliseconds), splash, &QWidget::close);
  return TRUE;
}

CString GRV_PickFolderPath(const char* title, const char* initialFolder, QWidget* owner) {
  // Qt's own dialog is a QFileDialog widget inside the program, so tests can find and drive it.
  // Cancelling gives an empty string.
  const QString folder = QFileDialog::getExistingDirectory(
      owner, QString::fromUtf8(title ? title : ""), QString::fromUtf8(initialFolder ? initialFolder : ""),
      QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  return CString(folder.toUtf8().constData());
}
