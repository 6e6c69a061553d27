/*
 * Checks that a stream over Logger::CombiBuffer delivers each character once to each distinct
 * target, and that the process log reaches standard error.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "engine/reconstruction/Logger.h"

TEST(Logger, SameTargetTwiceReceivesEachCharacterOnce) {
  std::stringstream target;
  // Both arguments are the same buffer, so writing to each in turn would double the text.
  Logger::CombiBuffer buffer(target.rdbuf(), target.rdbuf());
  std::ostream stream(&buffer);
  stream << "line one\n" << 42 << '\n';
  EXPECT_EQ(target.str(), "line one\n42\n");
}

TEST(Logger, TwoTargetsBothReceiveEveryCharacter) {
  std::stringstream first, second;
  Logger::CombiBuffer buffer(first.rdbuf(), second.rdbuf());
  std::ostream stream(&buffer);
  stream << "tile 3 done\n";
  EXPECT_EQ(first.str(), "tile 3 done\n");
  EXPECT_EQ(second.str(), "tile 3 done\n");
}

TEST(Logger, ProcessLogWritesEachLineOnceToStandardError) {
  testing::internal::CaptureStderr();
  Logger::Log().m_Stream << "set-up of area North\n";
  // Flushed before the capture ends, so no buffered text is missed.
  Logger::Log().m_Stream.flush();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "set-up of area North\n");
}
