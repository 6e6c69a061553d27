/*
 * Checks that Escape and close() both merely hide the window, so the same object can be shown
 * again afterwards.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "app/shell/CFloatingOverviewDlg.h"
#include "platform/mfc-ui/core/WindowConstants.h"

TEST(CFloatingOverviewDlg, ClosingOnlyHidesIt) {
  CFloatingOverviewDlg window;
  ASSERT_TRUE(window.Create());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(window.windowTitle().startsWith("Image View - Tavrel Software - "));
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
  // Made visible again so that close() has something to hide.
  window.ShowWindow(SW_SHOW);
  EXPECT_TRUE(window.isVisible());
  window.close();
  EXPECT_FALSE(window.isVisible());
}
