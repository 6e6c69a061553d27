/*
 * Checks the session log through a sink that collects its lines in a vector. The sink is
 * process-wide, so each test that changes it puts the former one back at its end. Tests that look
 * at the elapsed time start the clock themselves, so that it counts from a known moment.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "app/common/SessionLog.h"
#include "platform/tools/GRV_Timer.h"

namespace {

// Collects the lines while it lives.
class CLogLines {
 public:
  CLogLines() {
    // The lambda holds this object's address, so the object must not be moved or copied and has to
    // outlive its time as the sink.
    m_previous = SetSessionLogSink([this](const CString& line) { lines.push_back(line); });
  }
  ~CLogLines() { SetSessionLogSink(m_previous); }
  std::vector<CString> lines;

 private:
  SessionLogSink m_previous;
};

}  // namespace

TEST(LogSessionMessage, LineHasDateTimeTextElapsedAndMemory) {
  CLogLines log;
  GRV_StartTimer();
  LogSessionMessage("Session started");
  LogSessionMessage("");
  ASSERT_EQ(log.lines.size(), 2u);
  // The last digit of the seconds is left open, so a slow start of up to nine seconds still
  // matches. The final part demands a memory text without line breaks.
  const std::regex format(
      R"(\d{4}-\d{2}-\d{2} - \d{2}:\d{2}:\d{2} Session started \(elapsed 00:00:0\d\) - [^\r\n]+)");
  EXPECT_TRUE(std::regex_match(log.lines[0].GetString(), format)) << log.lines[0];
  EXPECT_EQ(log.lines[1], "");  // an empty text: an empty line, no date, time or memory
}

TEST(LogSessionMessage, NothingWithoutTheLogPane) {
  const SessionLogSink previous = SetSessionLogSink(nullptr);
  LogSessionMessage("lost");  // no main window: no line and no failure
  SetSessionLogSink(previous);
  EXPECT_EQ(FormatSessionLogLine(nullptr), "");
}

TEST(LogSessionMessage, ElapsedTimeCountsFromTheLastClockStart) {
  CLogLines log;
  GRV_StartTimer();
  // A little over one second, so that the whole-second display has surely passed from 0 to 1.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  LogSessionMessage("Project open - Session started");
  // The second start must bring the next line back to 00:00:00 although more than a second has
  // passed since the first.
  GRV_StartTimer();
  LogSessionMessage("after restart");
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[0].Find("(elapsed 00:00:01)"), -1) << log.lines[0];
  EXPECT_NE(log.lines[1].Find("(elapsed 00:00:00)"), -1) << log.lines[1];
}
