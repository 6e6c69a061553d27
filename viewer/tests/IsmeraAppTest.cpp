// The whole viewer as a user drives it: the application started as the program starts it, a
// folder opened, and the commands given while it loads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <functional>

#include "platform/crash/CCrashReporter.h"
#include "platform/mfc-ui/CMDIChildWndEx.h"
#include "platform/mfc-ui/CMultiDocTemplate.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "testing/TemporaryFolder.h"
#include "viewer/frame/CIsmeraApp.h"
#include "viewer/frame/CMainFrame.h"
#include "viewer/tests/CloudFileFixture.h"
#include "viewer/tests/GuiTest.h"

namespace {

using quivane::testing::TemporaryFolder;

// Runs a script at the first message pump of a view operation (the end of a folder's first
// rebuild), as a user's clicks arrive while the folder loads, then dispatches the events.
std::function<void()> g_atFirstPump;
int g_pumps = 0;
void ScriptedPump() {
  if (++g_pumps == 1 && g_atFirstPump) g_atFirstPump();
  QCoreApplication::processEvents();
}

class IsmeraAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    ASSERT_TRUE(m_app.Start(1, m_argv));
    m_frame = dynamic_cast<CMainFrame*>(m_app.m_pMainWnd);
    ASSERT_NE(m_frame, nullptr);
    CloudFixture tile = MakeSequenceFixture(200, 5000);
    ASSERT_TRUE(WriteCloudFixture((m_folder / "0_0.cld").string(), tile));
  }
  void TearDown() override {
    if (!HasTestDisplay()) return;
    GRV_SetPumpMessagesHook(nullptr);
    g_atFirstPump = nullptr;
    m_app.Finish();
    CCrashReporter::Uninstall();
  }

  // Opens the folder's tile with `script` run at the first pump of the load.
  void OpenWhileScripted(std::function<void()> script) {
    g_pumps = 0;
    g_atFirstPump = std::move(script);
    GRV_SetPumpMessagesHook(ScriptedPump);
    m_app.OpenDocumentFile((m_folder / "0_0.cld").c_str());
    GRV_SetPumpMessagesHook(nullptr);
    ASSERT_GE(g_pumps, 1) << "the load pumps messages";
  }

  int Documents() const { return m_app.m_pDocTemplate->GetDocumentCount(); }

  char m_program[7] = "ismera";
  char* m_argv[1] = {m_program};
  CIsmeraApp m_app;
  CMainFrame* m_frame = nullptr;
  TemporaryFolder m_folder{"ismera-app"};
};

TEST_F(IsmeraAppTest, CloseClickedTwiceWhileLoadingClosesOnce) {
  OpenWhileScripted([this] {
    m_frame->ExecuteCommand(ID_FILE_CLOSE);
    m_frame->ExecuteCommand(ID_FILE_CLOSE);
  });
  EXPECT_EQ(Documents(), 1) << "the close waits for the load's end";
  QTRY_COMPARE(Documents(), 0);
  QTRY_VERIFY(m_frame->GetChildFrames().empty());
  EXPECT_TRUE(m_frame->isVisible()) << "only the document closes";
}

TEST_F(IsmeraAppTest, ClosingTheProgramWhileLoadingClosesItOnce) {
  OpenWhileScripted([this] {
    m_frame->close();
    m_frame->ExecuteCommand(ID_FILE_CLOSE);
    m_frame->close();
  });
  QTRY_COMPARE(Documents(), 0);
  QTRY_VERIFY(!m_frame->isVisible());
}

}  // namespace
