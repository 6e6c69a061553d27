/*
 * Checks what GRV_PumpMessages does once CQtMessagePump is installed: it runs queued Qt events,
 * holds back input to all but the abort button, and runs no main-thread timers when a worker calls
 * it. The fixture installs the pump before each test and uninstalls it afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "platform/mfc-ui/CQtMessagePump.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace {

class QtMessagePumpTest : public ::testing::Test {
 protected:
  void SetUp() override { CQtMessagePump::Install(); }
  void TearDown() override { CQtMessagePump::Uninstall(); }
};

}  // namespace

TEST_F(QtMessagePumpTest, PumpRunsQueuedEventsButOnlyTheAbortButtonTakesInput) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* build = new QPushButton("Build", &window);
  auto* abort = new QPushButton("Abort", &window);
  layout->addWidget(build);
  layout->addWidget(abort);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  int builds = 0;
  int aborts = 0;
  QObject::connect(build, &QPushButton::clicked, [&] { ++builds; });
  QObject::connect(abort, &QPushButton::clicked, [&] { ++aborts; });

  // Outside a pump both buttons work.
  QTest::mouseClick(build, Qt::LeftButton);
  EXPECT_EQ(builds, 1);

  // Inside a pump the clicks arrive as queued work would (from a timer the pump runs).
  bool timerRan = false;
  const CQtMessagePump::CAbortButtonScope abortScope(abort);
  QTimer::singleShot(0, [&] {
    timerRan = true;
    EXPECT_TRUE(CQtMessagePump::IsPumping());
    QTest::mouseClick(build, Qt::LeftButton);
    QTest::keyClick(build, Qt::Key_Space);
    QTest::mouseClick(abort, Qt::LeftButton);
  });
  // The limit of 20 rounds makes a pump that runs nothing fail the test instead of hanging it.
  for (int round = 0; round < 20 && !timerRan; ++round) {
    GRV_PumpMessages();
    QTest::qWait(1);
  }
  EXPECT_TRUE(timerRan);
  // Still 1 from the click before the pump: neither the mouse click nor the Space key got through.
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(aborts, 1);
  EXPECT_FALSE(CQtMessagePump::IsPumping());
}

TEST_F(QtMessagePumpTest, OtherThreadsDoNotPump) {
  std::atomic<int> ticks{0};
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(0);
  std::thread worker([] {
    for (int i = 0; i < 50; ++i) GRV_PumpMessages();
  });
  // The main thread runs no events while it waits here, so a tick could come only from the
  // worker's pumps.
  worker.join();
  EXPECT_EQ(ticks.load(), 0);
  GRV_PumpMessages();
  // A timer with interval 0 may fire more than once in a pump, so only the minimum is checked.
  EXPECT_GE(ticks.load(), 1);
}
