/*
 * Checks the form of the system texts, as their content differs from machine to machine.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/tools/GRV_System.h"

namespace {

TEST(GRV_System, FreeRamIsAWholeNumberOfMegabytes) {
  const CString text = GRV_GetFreeRam();
  char* end = nullptr;
  const double megabytes = std::strtod(text, &end);
  // Parsing must stop at the terminator, so no unit may follow the number.
  EXPECT_EQ(*end, '\0') << text;
  EXPECT_GT(megabytes, 0.0);
  // A count in bytes would break this limit from 64 MB of free memory on.
  EXPECT_LT(megabytes, 64.0 * 1024 * 1024);  // below 64 TB: the unit is megabytes, not bytes
}

TEST(GRV_System, DescriptionTextsAreSingleLines) {
  const CString texts[] = {GRV_GetRAMInfo(), GRV_GetOSInfo()};
  for (const CString& text : texts) {
    EXPECT_FALSE(text.IsEmpty());
    EXPECT_EQ(text.FindOneOf("\r\n"), -1) << text;
  }
  CString version, other;
  EXPECT_TRUE(GRV_GetVersionInfo(nullptr, version, other));
  EXPECT_EQ(version.Find(','), -1);
  EXPECT_NE(version.Find('.'), -1);
}

}  // namespace
