#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "platform/mfc-ui/CTimeToCompleteBar.h"
#include "platform/mfc/WallClock.h"

namespace {

QImage Paint(CTimeToCompleteBar& bar) { return bar.grab().toImage(); }

// Paints the bar and tells whether it showed the text of a moment during the paint: the remaining
// time moves by about 30 ms for each millisecond elapsed, so a loaded machine's late paint shows
// a later second than the moment the test had in mind.
::testing::AssertionResult PaintShowsTheTextOfItsMoment(CTimeToCompleteBar& bar) {
  const int before = WallClockMilliseconds();
  Paint(bar);
  const int after = WallClockMilliseconds();
  const QString shown = bar.GetShownText();
  for (int now = before; now <= after; ++now) {
    if (QString::fromUtf8(bar.BuildBarText(now).GetString()) == shown) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "shown: " << shown.toStdString();
}

}  // namespace

TEST(CTimeToCompleteBar, ShowsIdleTextThenOperationAndRemainingTime) {
  CTimeToCompleteBar bar(nullptr, "Please wait");
  bar.resize(400, 20);
  bar.SetRange32(0, 100);
  bar.SetText("Loading project");
  bar.SetPos(1);
  Paint(bar);
  EXPECT_EQ(bar.GetShownText(), "Loading project");  // 1 %: the idle text

  bar.m_startTime = WallClockMilliseconds() - 6000;
  bar.SetPos(3);
  EXPECT_TRUE(PaintShowsTheTextOfItsMoment(bar));
  // 6 s for 3 % leaves 194 s.
  EXPECT_EQ(bar.BuildBarText(bar.m_startTime + 6000), "3 minutes, 14 seconds remaining");

  bar.OnSetCurrentOperation("Matching");
  bar.OnSetCurrentOperation(nullptr);  // keeps the operation
  EXPECT_TRUE(PaintShowsTheTextOfItsMoment(bar));
  EXPECT_EQ(bar.BuildBarText(bar.m_startTime + 6000), "Matching 3 minutes, 14 seconds remaining");
}

TEST(CTimeToCompleteBar, ConverterIdleTextNearTheEnd) {
  CTimeToCompleteBar bar(nullptr, "Completing process");
  bar.resize(300, 20);
  bar.SetRange32(0, 100);
  bar.m_startTime = WallClockMilliseconds() - 50;
  bar.SetPos(99);
  Paint(bar);
  EXPECT_EQ(bar.GetShownText(), "Completing process");
}

TEST(CTimeToCompleteBar, BlockCountsAndLengths) {
  const struct {
    double fraction;
    int blocks;
  } cases[] = {{0.0, 0}, {0.005, 0}, {0.01, 1}, {0.5, 9}, {0.96, 18}, {1.0, 18}};
  for (const auto& item : cases)
    EXPECT_EQ(CTimeToCompleteBar::BlockCount(item.fraction), item.blocks) << item.fraction;
  EXPECT_EQ(CTimeToCompleteBar::BlockLength(200), 10);
  EXPECT_EQ(CTimeToCompleteBar::BlockLength(18), 0);
}

TEST(CTimeToCompleteBar, PaintsTheFilledPartFromTheStartEdge) {
  const QColor bar(0, 120, 215);
  const QColor background(90, 90, 90);

  CTimeToCompleteBar horizontal(nullptr, "Please wait", PBS_SMOOTH);
  horizontal.resize(200, 16);
  horizontal.SetBarColor(bar);
  horizontal.SetBackgroundColor(background);
  horizontal.SetRange32(0, 4);
  horizontal.SetPos(1);  // 25 %
  const QImage h = Paint(horizontal);
  EXPECT_EQ(h.pixelColor(5, 1), bar);
  EXPECT_EQ(h.pixelColor(195, 1), background);

  // A vertical bar in blocks at 50 %: 9 blocks of 10 pixels from the bottom, 2 pixels apart.
  CTimeToCompleteBar vertical(nullptr, "Please wait", PBS_VERTICAL);
  vertical.resize(16, 200);
  vertical.SetBarColor(bar);
  vertical.SetBackgroundColor(background);
  vertical.SetRange32(0, 100);
  vertical.SetPos(50);
  const QImage v = Paint(vertical);
  int blockRows = 0;
  for (int y = 0; y < 200; ++y) blockRows += v.pixelColor(1, y) == bar ? 1 : 0;
  EXPECT_EQ(blockRows, 9 * 10);
  EXPECT_EQ(v.pixelColor(1, 199), bar);
  EXPECT_EQ(v.pixelColor(1, 189), background);  // the gap above the first block (rows 190-199)
  EXPECT_EQ(v.pixelColor(1, 5), background);
}
