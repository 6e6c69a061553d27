/*
 * Runs the screen texts, the splash and the folder picker against a real QApplication. The splash
 * function hands back no window, so its test looks for one among the application's top-level
 * widgets. The picker blocks, so its answers are arranged before each call.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QSplashScreen>
#include <QTest>

#include "platform/mfc-ui/testing/ModalDriver.h"
#include "platform/tools/qt/GRV_Dialogs.h"
#include "platform/tools/qt/GRV_Screen.h"
#include "testing/TemporaryFolder.h"

namespace {

// Gives the first visible splash, or null once it has closed; hidden ones awaiting deletion do not
// count.
QSplashScreen* ShownSplash() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* splash = qobject_cast<QSplashScreen*>(widget); splash && splash->isVisible()) return splash;
  }
  return nullptr;
}

}  // namespace

TEST(GRV_Screen, DescribesThePrimaryScreen) {
  int width = 0;
  int height = 0;
  GRV_GetScreenSize(width, height);
  const QSize size = QGuiApplication::primaryScreen()->size();
  EXPECT_EQ(width, size.width());
  EXPECT_EQ(height, size.height());
  EXPECT_EQ(GRV_GetResolution(), CString(QString("%1 x %2").arg(width).arg(height).toUtf8().constData()));
  EXPECT_NE(GRV_GetPixelDepth().Find(" bits per pixel"), -1);

  CStringArray adapters;
  // The old entry has no ", OpenGL " in it, so the loop below fails if the list is not emptied
  // first. Without OpenGL the list is empty, the count is 0 and the loop checks nothing.
  adapters.Add("stale");
  const int count = GRV_GetDisplayAdaptersList(adapters);
  EXPECT_EQ(count, static_cast<int>(adapters.GetSize()));
  for (INT_PTR i = 0; i < adapters.GetSize(); ++i)
    EXPECT_NE(adapters[i].Find(", OpenGL "), -1) << adapters[i];
}

TEST(GRV_ShowSplashScreen, ShowsTheProgramsPictureForItsTimeOnly) {
  // No picture has the id 12345, so nothing is shown.
  EXPECT_FALSE(GRV_ShowSplashScreen(12345, 100));
  ASSERT_TRUE(GRV_ShowSplashScreen(9001, 150));
  QSplashScreen* splash = ShownSplash();
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->pixmap().size(), QSize(64, 48));
  // QTRY_VERIFY keeps the event loop running, which the closing timer needs; 3000 ms leaves ample
  // room after the splash's 150.
  QTRY_VERIFY_WITH_TIMEOUT(ShownSplash() == nullptr, 3000);
}

TEST(GRV_PickFolderPath, ReturnsTheChosenFolderOrEmpty) {
  quivane::testing::TemporaryFolder folder("pick");
  WhenModal<QFileDialog>([](QFileDialog* dialog) { QMetaObject::invokeMethod(dialog, "accept"); });
  EXPECT_EQ(GRV_PickFolderPath("Pick default 'epsg_csv' folder", folder.Path().string().c_str(), nullptr),
            CString(folder.Path().string()));
  // A rejected dialog gives an empty path even though it started in an existing folder.
  WhenModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
  EXPECT_TRUE(GRV_PickFolderPath("Pick", folder.Path().string().c_str(), nullptr).IsEmpty());
}
