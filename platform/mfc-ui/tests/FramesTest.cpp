/*
 * Drives a real main frame with tabbed child frames through Qt events: creating and closing
 * documents, command routing, window titles, status bar panes and the tab row's document menu. The
 * fixture builds an application, a frame and one document template for each test, so the numbering
 * of untitled documents starts again at Test1. Windows change partly in the event loop, so the
 * tests process events or poll before they look at the result. Questions and modal dialogs are
 * answered by objects or callbacks set up before the action that raises them.
 */
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "platform/mfc-ui/CMDIChildWndEx.h"
#include "platform/mfc-ui/CMDIFrameWndEx.h"
#include "platform/mfc-ui/CMFCStatusBar.h"
#include "platform/mfc-ui/CMFCWindowsManagerDialog.h"
#include "platform/mfc-ui/CMultiDocTemplate.h"
#include "platform/mfc-ui/CView.h"
#include "platform/mfc-ui/CWinAppEx.h"
#include "platform/mfc-ui/core/CDocument.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/mfc-ui/testing/ModalDriver.h"
#include "testing/TemporaryFolder.h"

namespace {

// Handled by both the document and the frame, so the two counters show which of them was reached
// first.
constexpr UINT kDocumentCommand = 40001;
// Handled by the frame alone, so it has to pass the active document unanswered.
constexpr UINT kFrameCommand = 40002;

class CTestDocument : public CDocument {
 public:
  CTestDocument() {
    OnCommand(kDocumentCommand, [this] { ++commands; });
  }
  int commands = 0;
};

class CTestFrame : public CMDIFrameWndEx {
 public:
  CTestFrame() {
    OnCommand(kFrameCommand, [this] { ++commands; });
    OnCommand(kDocumentCommand, [this] { ++documentCommandsHere; });
  }
  int commands = 0;
  // Stays 0 as long as an active document takes the command before the frame.
  int documentCommandsHere = 0;
};

// An application with one template of test documents and a main frame.
class FramesTest : public ::testing::Test {
 protected:
  // The frame is made the application's main window before it loads, and the template is added
  // before any document is created. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    m_frame = new CTestFrame;
    m_application.m_pMainWnd = m_frame;
    ASSERT_TRUE(m_frame->LoadFrame(128));
    CMDITabInfo tabs;
    tabs.m_bActiveTabCloseButton = true;
    m_frame->EnableMDITabbedGroups(TRUE, tabs);
    m_frame->SetTitle("Test program");
    m_application.AddDocTemplate(new CMultiDocTemplate(
        130, "\nTest\nTest\nTest Files (*.tst)\n.tst\nTest.Document\nTest.Document",
        [] { return new CTestDocument; }, [] { return new CMDIChildWndEx; }, [] { return new CView; }));
    m_frame->resize(800, 600);
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame));
  }
  // Documents close first, while the frame that holds their child windows still exists. The
  // application outlives the frame, so its pointer is cleared after the delete.
  void TearDown() override {
    m_application.CloseAllDocuments(FALSE);
    delete m_frame;
    m_application.m_pMainWnd = nullptr;
  }

  CWinAppEx m_application{"Test program"};
  CTestFrame* m_frame = nullptr;
};

}  // namespace

TEST_F(FramesTest, NewDocumentsGetTabsAndCommandsReachTheActiveOneFirst) {
  m_application.OnFileNew();
  m_application.OnFileNew();
  QApplication::processEvents();
  ASSERT_EQ(m_frame->GetChildFrames().size(), 2u);
  CMDIChildWndEx* active = m_frame->MDIGetActive();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->windowTitle(), "Test2");
  EXPECT_EQ(m_frame->windowTitle(), "Test program - Test2");

  // The cast holds because the template's factory creates nothing but CTestDocument.
  auto* document = static_cast<CTestDocument*>(active->GetActiveDocument());
  EXPECT_TRUE(m_frame->ExecuteCommand(kDocumentCommand));
  EXPECT_EQ(document->commands, 1);
  EXPECT_EQ(m_frame->documentCommandsHere, 0);
  EXPECT_TRUE(m_frame->ExecuteCommand(kFrameCommand));
  EXPECT_EQ(m_frame->commands, 1);

  // Ctrl+N runs the new-document command, as the accelerator table has it.
  m_frame->LoadStandardAccelerators();
  // Shortcuts reach only the active window; activation is asynchronous on X, so wait for it.
  m_frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame));
  QTest::keyClick(m_frame, Qt::Key_N, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(m_frame->GetChildFrames().size(), 3u);

  // The print commands of a child frame do nothing without a print preview.
  CCmdUI preview(ID_FILE_PRINT_PREVIEW);
  preview.DoUpdate(m_frame);
  EXPECT_EQ(preview.GetCheck(), 0);
  // The command counts as handled even though nothing is printed.
  EXPECT_TRUE(m_frame->ExecuteCommand(ID_FILE_PRINT));
}

TEST_F(FramesTest, ClosingTheLastFrameOfAModifiedDocumentAsksFirst) {
  m_application.OnFileNew();
  QApplication::processEvents();
  CMDIChildWndEx* child = m_frame->MDIGetActive();
  ASSERT_NE(child, nullptr);
  // Without this flag the frame would close without a question.
  child->GetActiveDocument()->SetModifiedFlag();
  {
    CMessageBoxAnswers answers{IDCANCEL};
    // Cancel leaves the frame open, so child is still valid for the second attempt. The document
    // has no path yet, so the question names its title.
    EXPECT_FALSE(child->CloseFrame());
    EXPECT_EQ(answers.Texts(), std::vector<CString>{"Save changes to Test1?"});
  }
  EXPECT_EQ(m_frame->GetChildFrames().size(), 1u);
  {
    CMessageBoxAnswers answers{IDNO};
    EXPECT_TRUE(child->CloseFrame());
  }
  // The child frame may leave the list only once events have run, so this polls; child must not be
  // used from here on.
  QTRY_VERIFY(m_frame->GetChildFrames().empty());
  EXPECT_EQ(m_application.GetDocTemplate(0)->GetDocumentCount(), 0);
  EXPECT_EQ(m_frame->windowTitle(), "Test program");
}

TEST_F(FramesTest, StatusBarPanesAndKeyIndicators) {
  auto* bar = new CMFCStatusBar;  // the frame owns it
  CMFCStatusBar& status = *bar;
  ASSERT_TRUE(status.Create(m_frame, m_frame));
  // The position in this array is the pane index: 0 is the stretching separator, 1 the pane with
  // id 101, and 2 to 4 the key panes. That is why the Num Lock id gives 3, and index 7 below is
  // refused.
  const UINT indicators[] = {ID_SEPARATOR, 101, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
  ASSERT_TRUE(status.SetIndicators(indicators, 5));
  EXPECT_EQ(status.CommandToIndex(ID_INDICATOR_NUM), 3);
  EXPECT_EQ(status.CommandToIndex(999), -1);
  EXPECT_TRUE(status.GetPaneStyle(0) & SBPS_STRETCH);
  status.SetPaneWidth(1, 220);
  EXPECT_EQ(status.GetPaneWidth(1), 220);
  EXPECT_TRUE(status.SetPaneText(1, "x = 1.00, y = 2.00"));
  EXPECT_EQ(status.GetPaneText(1), "x = 1.00, y = 2.00");
  EXPECT_FALSE(status.SetPaneText(7, "out of range"));
  // The key panes keep their texts; they show them only while the lock is on.
  EXPECT_EQ(status.GetPaneText(2), "CAP");
  // What this shows depends on the lock keys at that moment; the call only has to run through.
  status.UpdateIndicators();
}

// Closing one of two documents leaves the other's tab filling the area, not a small sub-window.
TEST_F(FramesTest, TheDocumentLeftAfterAClosedOneStillFillsTheArea) {
  // Each round starts with two new documents and must end with none, or the count of two at the
  // start of the next round fails.
  for (const bool closeActive : {true, false}) {
    SCOPED_TRACE(closeActive ? "the active document closed" : "the other document closed");
    m_application.OnFileNew();
    m_application.OnFileNew();
    QApplication::processEvents();
    ASSERT_EQ(m_frame->GetChildFrames().size(), 2u);
    CMDIChildWndEx* active = m_frame->MDIGetActive();
    // Compares with the active frame instead of relying on the order of the list.
    CMDIChildWndEx* other = m_frame->GetChildFrames().front() == active ? m_frame->GetChildFrames().back()
                                                                        : m_frame->GetChildFrames().front();
    CMDIChildWndEx* staying = closeActive ? other : active;
    ASSERT_TRUE((closeActive ? active : other)->CloseFrame());
    // Written as size_t because QTRY_COMPARE needs both sides to have the same type.
    QTRY_COMPARE(m_frame->GetChildFrames().size(), size_t(1));
    QApplication::processEvents();
    EXPECT_TRUE(staying->GetSubWindow()->isMaximized());
    // The maximized state alone does not prove that the window was laid out again, so its size is
    // compared with the viewport as well.
    EXPECT_EQ(staying->GetSubWindow()->size(), m_frame->GetMDIArea()->viewport()->size());
    m_application.CloseAllDocuments(FALSE);
    QTRY_VERIFY(m_frame->GetChildFrames().empty());
  }
}

// Without a document there is no tab row, and no document menu beside it.
TEST_F(FramesTest, TheDocumentMenuShowsOnlyWithTheTabRow) {
  CMDITabInfo tabs;
  tabs.m_bDocumentMenu = true;
  // Replaces the tab settings made in SetUp, which had no document menu.
  m_frame->EnableMDITabbedGroups(TRUE, tabs);
  QApplication::processEvents();
  // Looks the button up on each call, and takes a missing button and a hidden one alike as not
  // shown.
  const auto shown = [this] {
    const auto* button = m_frame->findChild<QToolButton*>("MdiDocumentMenu");
    return button && button->isVisible();
  };
  EXPECT_FALSE(shown());
  m_application.OnFileNew();
  QApplication::processEvents();
  EXPECT_TRUE(shown());
  m_application.CloseAllDocuments(FALSE);
  QTRY_VERIFY(m_frame->GetChildFrames().empty());
  QApplication::processEvents();
  EXPECT_FALSE(shown());
}

// The tab row's document menu, at its right end: the open documents (choosing one shows it) and
// the windows dialog's command.
TEST_F(FramesTest, TheDocumentMenuListsTheDocumentsAndTheWindowsDialog) {
  CMDITabInfo tabs;
  tabs.m_bActiveTabCloseButton = true;
  tabs.m_bDocumentMenu = true;
  m_frame->EnableMDITabbedGroups(TRUE, tabs);
  constexpr UINT kWindowsDialog = 131;
  m_frame->EnableWindowsDialog(kWindowsDialog, "&Windows...", TRUE, FALSE);
  m_application.OnFileNew();
  m_application.OnFileNew();
  QApplication::processEvents();
  auto* button = m_frame->findChild<QToolButton*>("MdiDocumentMenu");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible());
  const QRect tabRow = m_frame->GetMDIArea()->findChild<QTabBar*>()->geometry();
  // QRect::right() is left + width - 1, so in an area 800 wide the last column is 799. These
  // comparisons need the button and the tab row to be placed in the same coordinates.
  EXPECT_EQ(button->geometry().right(), m_frame->GetMDIArea()->width() - 1);
  EXPECT_GE(button->geometry().left(), tabRow.right());  // beside the tabs, not over them
  EXPECT_EQ(button->geometry().top(), tabRow.top());

  QMenu* menu = button->menu();
  ASSERT_NE(menu, nullptr);
  // Raised by hand, so that the menu can fill itself as for a real opening without appearing on
  // screen.
  emit menu->aboutToShow();
  QStringList texts;
  for (QAction* action : menu->actions()) texts << (action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(texts, QStringList({"Test1", "Test2", "-", "&Windows..."}));
  // Test2, the newer document, was active until now, so the change to Test1 comes from the menu
  // entry.
  menu->actions().front()->trigger();
  EXPECT_EQ(m_frame->MDIGetActive()->windowTitle(), "Test1");
  int dialogs = 0;
  // Must be set up before the trigger below: the dialog is modal and holds up that call until
  // EndDialog. The counter proves that the dialog did open.
  WhenModal<CMFCWindowsManagerDialog>([&dialogs](CMFCWindowsManagerDialog* dialog) {
    ++dialogs;
    dialog->EndDialog(IDCANCEL);
  });
  menu->actions().back()->trigger();
  EXPECT_EQ(dialogs, 1);
}
