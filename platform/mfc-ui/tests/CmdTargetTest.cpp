/*
 * Checks how CCmdTarget routes commands: handlers registered for one id or a range, a parent that
 * offers each message to its child first, and CCmdUI elements that take their enabled and check
 * state from the targets they are updated against. The handlers write to locals of the test, so
 * who answered, and in which order, can be read back.
 */
#include <gtest/gtest.h>

#include "platform/mfc-ui/core/CCmdTarget.h"

namespace {

// A frame that routes to its active child first, as the MDI frames do.
class CRoutingFrame : public CCmdTarget {
 public:
  BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override {
    // A TRUE from the child ends the routing, so the frame's own handler for the same id does not
    // run.
    if (m_child && m_child->OnCmdMsg(id, code, ui)) return TRUE;
    return CCmdTarget::OnCmdMsg(id, code, ui);
  }
  CCmdTarget* m_child = nullptr;
};

}  // namespace

TEST(CCmdTarget, RoutesCommandsChildFirstAndUpdatesElements) {
  CRoutingFrame frame;
  CCmdTarget child;
  std::vector<CString> calls;
  int look = 216;
  frame.OnCommand(100, [&] { calls.push_back("frame 100"); });
  frame.OnCommandRange(210, 218, [&](UINT id) { look = static_cast<int>(id); });
  frame.OnUpdateCommandRange(210, 218,
                             [&](CCmdUI* ui) { ui->SetRadio(static_cast<int>(ui->m_nID) == look); });
  child.OnCommand(100, [&] { calls.push_back("child 100"); });
  child.OnUpdateCommand(300, [](CCmdUI* ui) { ui->Enable(FALSE); });

  EXPECT_TRUE(frame.ExecuteCommand(100));
  frame.m_child = &child;
  EXPECT_TRUE(frame.ExecuteCommand(100));
  EXPECT_EQ(calls, (std::vector<CString>{"frame 100", "child 100"}));
  EXPECT_FALSE(frame.ExecuteCommand(999));

  // The range handler stores the id it gets: look goes from 216 to 213, so element 213 is checked
  // and 214 is not.
  EXPECT_TRUE(frame.ExecuteCommand(213));
  CCmdUI radio(213);
  radio.DoUpdate(&frame);
  EXPECT_TRUE(radio.IsRadio());
  EXPECT_EQ(radio.GetCheck(), 1);
  CCmdUI other(214);
  other.DoUpdate(&frame);
  EXPECT_EQ(other.GetCheck(), 0);

  // Without an update handler an element is enabled exactly when some target runs the command.
  CCmdUI handled(100);
  handled.DoUpdate(&frame);
  EXPECT_TRUE(handled.IsEnabled());
  CCmdUI unhandled(999);
  unhandled.DoUpdate(&frame);
  EXPECT_FALSE(unhandled.IsEnabled());
  CCmdUI disabledByChild(300);
  disabledByChild.DoUpdate(&frame);
  EXPECT_FALSE(disabledByChild.IsEnabled());
}
