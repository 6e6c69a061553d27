/*
 * Checks the shape of the timer's texts rather than their values, since date and time differ at
 * every run; the elapsed time alone is compared exactly, just after the start.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/tools/GRV_Timer.h"

namespace {

// True when text has digits where the pattern has '9' and the same character elsewhere.
bool Matches(const CString& text, const std::string& pattern) {
  // With equal lengths, the index below stays inside both texts.
  if (text.GetLength() != static_cast<int>(pattern.size())) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char ch = text[static_cast<int>(i)];
    // isdigit is undefined for a negative char, hence the cast.
    if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(ch)) : ch != pattern[i]) return false;
  }
  return true;
}

TEST(GRV_Timer, TextsHaveTheirFormats) {
  GRV_StartTimer();
  EXPECT_EQ(GRV_GetElapsedTime(), "00:00:00");
  EXPECT_TRUE(Matches(GRV_GetCurrentSysDate(0, 0), "9999-99-99")) << GRV_GetCurrentSysDate(0, 0);
  EXPECT_TRUE(Matches(GRV_GetCurrentSysTime(), "99:99:99")) << GRV_GetCurrentSysTime();
}

}  // namespace
