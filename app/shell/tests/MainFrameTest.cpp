/*
 * Builds the application's main frame without a project and checks what a user meets there:
 * ribbon, status bar, output log, visual style and a few commands. Each test first makes a
 * CPrivateSettings and then a CShellFixture, so the settings object is in place before the shell
 * starts and outlives it. From there a test either reads widgets directly or sends a command id
 * through ExecuteCommand and looks at the effect. Commands that open a box or dialog need their
 * answer prepared beforehand, since the call returns only when the modal window is closed. Tests
 * that measure or look at widgets show the frame and wait until it is exposed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>

#include "app/common/SessionLog.h"
#include "app/project/creation/CSRTMSourceDlg.h"
#include "app/shell/COutputList.h"
#include "app/shell/LadrimoCommands.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "platform/mfc-ui/CMFCRibbonBar.h"
#include "platform/mfc-ui/CMFCRibbonButton.h"
#include "platform/mfc-ui/CMFCRibbonMainPanel.h"
#include "platform/mfc-ui/CMFCVisualManager.h"
#include "platform/mfc-ui/CTimeToCompleteBar.h"
#include "platform/mfc-ui/RibbonLookup.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/mfc-ui/testing/ModalDriver.h"
#include "platform/tools/GRV_Profile.h"

using namespace ladrimo;

// Pins ribbon elements by position. Separators take up an index of their own, so inserting or
// removing one shifts the elements behind it and breaks the rows here.
TEST(MainFrame, RibbonElementsByCategoryPanelAndIndex) {
  CPrivateSettings settings;
  CShellFixture shell;
  ASSERT_TRUE(shell.created);
  const CMFCRibbonBar* bar = shell.Frame().GetRibbonBar();
  ASSERT_EQ(bar->GetCategoryCount(), 2);
  EXPECT_EQ(bar->GetCategory(0)->GetName(), "Main");
  EXPECT_EQ(bar->GetCategory(1)->GetName(), "View");

  const struct {
    const char* category;
    const char* panel;
    int index;
    UINT id;  // 0: a separator
  } cases[] = {
      {"Main", "WorkFlow", 0, ID_BUILD_OVERVIEW},
      {"Main", "WorkFlow", 1, 0},
      {"Main", "WorkFlow", 2, ID_ADD_TEMPLATE},
      {"Main", "WorkFlow", 5, ID_DRAW_HOLE},
      {"Main", "WorkFlow", 7, ID_BUILD_AREA},
      {"Main", "WorkFlow", 9, ID_BUILD_DSM},
      {"Main", "Tools", 3, ID_SCREENSHOT},
      {"Main", "Help", 1, ID_APP_ABOUT},
      {"View", "Windows", 1, ID_OUTPUT_LOG},
      {"View", "Toggle Layers View", 1, ID_TOGGLE_RASTER_OVERVIEW},
  };
  // The id serves both checks: 0 demands a separator, any other id demands that the element is
  // none. In WorkFlow, index 1 must have id 0 and be a separator, while index 2 must be
  // ID_ADD_TEMPLATE and not be one.
  for (const auto& item : cases) {
    const CMFCRibbonBaseElement* element = FindRibbonElement(bar, item.index, item.panel, item.category);
    ASSERT_NE(element, nullptr) << item.panel << " " << item.index;
    EXPECT_EQ(element->GetID(), item.id) << item.panel << " " << item.index;
    EXPECT_EQ(element->IsSeparator(), item.id == 0) << item.panel << " " << item.index;
  }
  EXPECT_EQ(FindRibbonElement(bar, 12, "WorkFlow", "Main"),
            nullptr);  // past the end (after Build DTM, Ground Filter)
  EXPECT_EQ(FindRibbonElement(bar, 0, "workflow", "Main"), nullptr);  // case counts
  EXPECT_EQ(FindRibbonElement(bar, 0, "WorkFlow", "View"), nullptr);  // wrong category
  EXPECT_EQ(FindRibbonPanel(bar, "Windows", "View"), bar->GetCategory(1)->GetPanel(1));

  // The cast gives null both when the id is not in the ribbon and when its element is no button,
  // so one assertion covers both before the pointer is used.
  const auto* build = dynamic_cast<const CMFCRibbonButton*>(bar->FindByID(ID_BUILD_AREA));
  ASSERT_NE(build, nullptr);
  EXPECT_EQ(build->GetToolTip(), "Build all visible area");
  EXPECT_EQ(build->GetImageIndex(TRUE), 72);

  const CMFCRibbonMainPanel* menu = bar->GetMainPanel();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetRecentFilesLabel(), "Recent documents");
  EXPECT_EQ(menu->GetBottomElement(0)->GetID(), static_cast<UINT>(ID_APP_EXIT));
  ASSERT_EQ(bar->GetTabElementCount(), 1);
  EXPECT_EQ(bar->GetTabElement(0)->GetText(), "Visual Styles");
  EXPECT_EQ(bar->GetTabElement(0)->GetDescription(), "Select application look");
}

TEST(MainFrame, StatusBarKeepsTheProgressBarInPaneZero) {
  CPrivateSettings settings;
  CShellFixture shell;
  CMainFrame& frame = shell.Frame();
  // The rectangles compared below come from the laid-out window, so the frame is shown and exposed
  // before anything is measured.
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  CMFCStatusBar& status = frame.GetStatusBar();
  ASSERT_EQ(status.GetCount(), 5);
  EXPECT_EQ(status.GetItemID(1), static_cast<UINT>(ID_INDICATOR_COORDS));
  EXPECT_EQ(status.GetItemID(4), static_cast<UINT>(ID_INDICATOR_SCRL));
  // Two widths are tried because a bar placed once and never moved again could pass at the first
  // width but not at the second.
  for (const int width : {900, 1400}) {
    frame.resize(width, 700);
    // The window system may apply a resize later, so the width is polled; the events still pending
    // are then run to let the status bar settle before it is measured.
    QTRY_COMPARE(frame.width(), width);
    QApplication::processEvents();
    const CTimeToCompleteBar* bar = frame.GetProgressBarWidget();
    ASSERT_NE(bar, nullptr);
    const QRect pane = status.GetItemRect(0);
    // A widget's own coordinates start at its left edge, so the bar's right edge is mapped into
    // the status bar before it is compared with a distance from the status bar's right end.
    const QPoint barRight = bar->mapTo(&status, QPoint(bar->width(), 0));
    EXPECT_EQ(barRight.x(), status.width() - frame.GetPanesRightOfProgress()) << width;
    EXPECT_EQ(bar->height(), pane.height()) << width;
    EXPECT_EQ(status.GetItemRect(1).width(), frame.GetCoordinatesPaneWidth());
    EXPECT_GE(frame.GetCoordinatesPaneWidth(), 220);
    // The constant allows 220 pixels for the coordinates pane. When the pane needs more, the space
    // right of the bar must grow by the same amount: a pane of 250 makes it kPanesRightOfProgress
    // + 30.
    EXPECT_EQ(frame.GetPanesRightOfProgress() - frame.GetCoordinatesPaneWidth(),
              CMainFrame::kPanesRightOfProgress - 220);
  }
  // The library recognises the bar behind the plain progress interface.
  CProgressCtrl* control = frame.GetProgressBar();
  EXPECT_NE(dynamic_cast<TProgressTimeToComplete*>(control), nullptr);
}

TEST(MainFrame, OutputLogStartsTheSessionAndClears) {
  CPrivateSettings settings;
  CShellFixture shell;
  COutputList* list = shell.Frame().GetOutputWnd().GetList();
  ASSERT_NE(list, nullptr);
  // Creating the shell logs the first line by itself, so the counts below start from one and not
  // from zero.
  ASSERT_EQ(list->count(), 1);
  // Only the fixed part of the line is searched for, because the elapsed time differs from run to
  // run.
  EXPECT_NE(list->item(0)->text().indexOf(" Session started (elapsed "), -1)
      << list->item(0)->text().toStdString();
  EXPECT_EQ(shell.Frame().GetOutputWnd().windowTitle(), "Output log");

  LogSessionMessage("Project open - Session started");
  EXPECT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentRow(), 1);  // the newest line is selected, so visible
  EXPECT_TRUE(list->ExecuteCommand(COutputList::ID_EDIT_CLEAR_LOG));
  EXPECT_EQ(list->count(), 0);
  // Clearing must empty the list without cutting it off from the session log: the next message
  // still arrives, as line one.
  LogSessionMessage("after clearing");
  EXPECT_EQ(list->count(), 1);

  // The ribbon's "Output Log" hides and shows the pane, its check following.
  CMainFrame& frame = shell.Frame();
  // Qt calls a child visible only while its ancestors are shown. Without this the pane would count
  // as hidden whether or not the command worked.
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  CCmdUI check(ID_OUTPUT_LOG);
  check.DoUpdate(&frame);
  EXPECT_EQ(check.GetCheck(), 1);
  frame.ExecuteCommand(ID_OUTPUT_LOG);
  EXPECT_FALSE(frame.GetOutputWnd().isVisible());
  // GetCheck gives the state found by the last DoUpdate, so the state is asked for again after the
  // command.
  check.DoUpdate(&frame);
  EXPECT_EQ(check.GetCheck(), 0);
}

TEST(MainFrame, LooksOutsideTheRangeFallBackAndAreKept) {
  CPrivateSettings settings;
  // Written before any shell exists, since the shell is expected to come up with the stored look.
  GRV_WriteUserProfileString("Workspace", "ApplicationLook", "300");
  {
    // The inner scope ends the first shell before the second is made, so the second must get its
    // look from the settings. The test leaves open whether the look is stored at the command or on
    // closing.
    CShellFixture shell;
    EXPECT_EQ(shell.Application().m_nAppLook, 300);
    EXPECT_GE(CMFCVisualManager::Instance().GetLook(), 215);  // an Office 2007 style
    EXPECT_LE(CMFCVisualManager::Instance().GetLook(), 218);
    // The fallback applies to the display alone: the manager uses a look from 215 to 218 while
    // both the application and the profile go on holding 300.
    char stored[16] = {};
    GRV_GetUserProfileString("Workspace", "ApplicationLook", "", stored, sizeof(stored));
    EXPECT_STREQ(stored, "300");

    shell.Frame().ExecuteCommand(ID_VIEW_APPLOOK_OFF_2007_SILVER);
    EXPECT_EQ(CMFCVisualManager::Instance().GetLook(), 217);
    CCmdUI silver(ID_VIEW_APPLOOK_OFF_2007_SILVER);
    silver.DoUpdate(&shell.Frame());
    EXPECT_TRUE(silver.IsRadio());
    EXPECT_EQ(silver.GetCheck(), 1);
  }
  CShellFixture again;
  EXPECT_EQ(again.Application().m_nAppLook, 217);
}

TEST(MainFrame, MissingTutorialIsReported) {
  CPrivateSettings settings;
  CShellFixture shell;
  // Must exist before the command, which would otherwise wait for somebody to press OK.
  CMessageBoxAnswers answers{IDOK};
  shell.Frame().ExecuteCommand(ID_TUTORIAL);
  ASSERT_EQ(answers.Questions().size(), 1u);
  EXPECT_EQ(answers.Questions()[0].text,
            "The tutorial is not present. Please contact Tavrel Software to get the tutorial.");
  // The mask singles out the icon bits, so the buttons of the box are not fixed by this test.
  EXPECT_EQ(answers.Questions()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
}

TEST(MainFrame, TheReferenceDatasetSourceCommandOpensTheSrtmSourceDialog) {
  CPrivateSettings settings;
  CShellFixture shell;
  bool opened = false;
  // Set up before the command because the dialog runs inside ExecuteCommand; the flag tells a
  // dialog that was opened and closed from one that never came.
  WhenModal<CSRTMSourceDlg>([&](CSRTMSourceDlg* dialog) {
    opened = true;
    // Called through QDialog, where reject() is public whatever access the derived dialog gives
    // it.
    static_cast<QDialog*>(dialog)->reject();
  });
  shell.Frame().ExecuteCommand(ID_REFERENCE_DATASET_SOURCE);
  EXPECT_TRUE(opened);
}

TEST(MainFrame, ScreenshotOfTheEmptyApplication) {
  CPrivateSettings settings;
  CShellFixture shell;
  CMainFrame& frame = shell.Frame();
  frame.resize(1600, 1000);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  frame.GetProgressBar()->SetRange32(0, 100);
  // The start is moved back by 20000 milliseconds instead of waiting that long, before the
  // position is set from which the remaining time is estimated.
  frame.GetProgressBar()->m_startTime -= 20000;
  frame.GetProgressBar()->SetPos(40);
  QTest::qWait(50);
  const QImage picture = Screenshot(frame, "ladrimo-main");
  const CVisualStyleColors colors = CMFCVisualManager::Instance().Colors();
  // The tab row's colour at the top right, the empty MDI area in the middle.
  EXPECT_EQ(picture.pixelColor(picture.width() - 300, 3), colors.frame);
  EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 3), colors.mdiBackground);
  // 40 % in 20 s leaves 30 s; a busy machine may take a moment more before the paint.
  const QString shown = frame.GetProgressBarWidget()->GetShownText();
  const QRegularExpressionMatch match = QRegularExpression(R"(^(\d+) seconds remaining$)").match(shown);
  ASSERT_TRUE(match.hasMatch()) << shown.toStdString();
  EXPECT_GE(match.captured(1).toInt(), 30);
  // The upper limit leaves room for about ten seconds of delay: with 30 s gone at 40 %, 30 / 40 *
  // 60 gives 45 s.
  EXPECT_LE(match.captured(1).toInt(), 45);
}
