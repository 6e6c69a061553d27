#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/mfc/CHeadlessProgressCtrl.h"
#include "platform/mfc/TProgressTimeToComplete.h"
#include "platform/mfc/WallClock.h"

namespace {

TEST(CProgressCtrl, KeepsTheRulesOfTheWindowsControl) {
  CHeadlessProgressCtrl progress;
  int lower = -1, upper = -1;
  progress.GetRange(lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 100);

  progress.SetRange32(0, 40);
  EXPECT_EQ(progress.SetPos(50), 0);  // returns the previous position
  EXPECT_EQ(progress.GetPos(), 40);   // clamped into the range
  EXPECT_EQ(progress.OffsetPos(-100), 40);
  EXPECT_EQ(progress.GetPos(), 0);

  EXPECT_EQ(progress.SetStep(15), 10);
  progress.StepIt();
  progress.StepIt();
  EXPECT_EQ(progress.GetPos(), 30);
  progress.StepIt();  // past the end: starts again
  EXPECT_EQ(progress.GetPos(), 0);

  progress.SetPos(30);
  progress.SetRange(0, 20);  // a narrower range pulls the position in
  EXPECT_EQ(progress.GetPos(), 20);
  EXPECT_EQ(progress.GetPositionUpdateCount(), 6);
}

TEST(TProgressTimeToComplete, IsFoundBehindTheInterfaceAndRestartsOnTheWallClock) {
  TProgressTimeToComplete bar;
  CHeadlessProgressCtrl plain;
  CProgressCtrl* controls[] = {&bar, &plain};
  EXPECT_NE(dynamic_cast<TProgressTimeToComplete*>(controls[0]), nullptr);
  EXPECT_EQ(dynamic_cast<TProgressTimeToComplete*>(controls[1]), nullptr);

  // The start time is real time: a thread that sleeps uses no CPU, yet its time passes.
  bar.RestartClock();
  const int start = bar.m_startTime;
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_GE(WallClockElapsed(start), 150);
  EXPECT_GE(WallClockMilliseconds() - start, 150);
}

TEST(TProgressTimeToComplete, FormatsTheTimeRemaining) {
  TProgressTimeToComplete bar;
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {150.0, "2 minutes, 30 seconds remaining"},
      {61.0, "1 minute, 1 second remaining"},
      {60.0, "1 minute, 0 seconds remaining"},
      {59.9, "59 seconds remaining"},
      {1.0, "1 second remaining"},
      {0.5, "Please wait"},
      {-3.0, "Please wait"},
  };
  for (const auto& item : cases) EXPECT_EQ(bar.FormatTimeRemaining(item.seconds), item.text) << item.seconds;
  bar.m_showRemainingTime = FALSE;
  EXPECT_EQ(bar.FormatTimeRemaining(150.0), "");

  // The converter's bar says something else when less than a second remains.
  TProgressTimeToComplete converterBar("Completing process");
  EXPECT_EQ(converterBar.FormatTimeRemaining(0.5), "Completing process");
  EXPECT_EQ(converterBar.FormatTimeRemaining(61.0), "1 minute, 1 second remaining");
}

TEST(TProgressTimeToComplete, ShowsTextThenEstimate) {
  TProgressTimeToComplete bar;
  bar.SetRange32(0, 100);
  bar.SetText("Loading images");
  bar.m_startTime = 1000;
  bar.SetPos(1);
  EXPECT_EQ(bar.BuildBarText(7000), "Loading images");  // 1 % done: too early to estimate

  bar.SetPos(3);  // 3 % in 6 s: 194 s to go
  EXPECT_EQ(bar.BuildBarText(7000), "3 minutes, 14 seconds remaining");
  EXPECT_DOUBLE_EQ(bar.GetFraction(), 0.03);

  bar.SetCurrentOperation("Matching");
  bar.SetCurrentOperation(nullptr);  // keeps the operation
  EXPECT_EQ(bar.BuildBarText(7000), "Matching 3 minutes, 14 seconds remaining");

  bar.SetRange32(5, 5);  // an empty range counts as nothing done
  EXPECT_EQ(bar.BuildBarText(7000), "Loading images");
}

}  // namespace
