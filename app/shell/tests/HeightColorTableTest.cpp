/*
 * Pins the colour table at five sample entries, checks the bytes of every entry, and ties the
 * global table pointer to the lifetime of the application object.
 */
#include <gtest/gtest.h>

#include "app/shell/CLadrimoApp.h"
#include "app/shell/HeightColorTable.h"

namespace {

struct Rgb {
  int red;
  int green;
  int blue;
};

// Red is the lowest byte: 0x800100 splits into red 0, green 1 and blue 128, the colour expected of
// entry 0.
Rgb ColorOf(DWORD word) {
  return {static_cast<int>(word & 0xFF), static_cast<int>((word >> 8) & 0xFF),
          static_cast<int>((word >> 16) & 0xFF)};
}

}  // namespace

TEST(HeightColorTable, RunsFromDarkBlueToDarkRed) {
  const std::vector<DWORD> table = BuildHeightColorTable();
  ASSERT_EQ(table.size(), static_cast<std::size_t>(HeightColorCount));
  const struct {
    int entry;
    Rgb color;
  } cases[] = {
      {0, {0, 1, 128}},          {65536, {0, 127, 255}},  // the accumulated angle is still just below pi/2
      {131072, {127, 255, 128}}, {196608, {255, 128, 1}}, {262143, {128, 1, 0}},
  };
  for (const auto& item : cases) {
    const Rgb color = ColorOf(table[static_cast<std::size_t>(item.entry)]);
    EXPECT_EQ(color.red, item.color.red) << item.entry;
    EXPECT_EQ(color.green, item.color.green) << item.entry;
    EXPECT_EQ(color.blue, item.color.blue) << item.entry;
  }
  // ASSERT stops at the first bad entry instead of reporting a failure for each one in a large
  // table.
  for (DWORD word : table) {
    ASSERT_NE(word & 0xFFFFFF, 0u) << "no entry is pure black";
    ASSERT_EQ(word >> 24, 0u);
  }
}

TEST(HeightColorTable, LivesAsLongAsTheApplicationObject) {
  {
    // The inner block destroys the application before the pointer is checked for null.
    CLadrimoApp application;
    ASSERT_NE(HeightColorTable, nullptr);
    EXPECT_EQ(HeightColorTable[0], BuildHeightColorTable()[0]);
  }
  EXPECT_EQ(HeightColorTable, nullptr);
}
