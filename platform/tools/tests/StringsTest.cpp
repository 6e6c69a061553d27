/*
 * Table tests for the conversions of text to double and to int. A conversion has to accept the
 * whole text, apart from blanks around it, or else return 0 and leave the output untouched.
 */
#include <gtest/gtest.h>

#include "platform/tools/GRV_Strings.h"

namespace {

TEST(GRV_Strings, DoubleNeedsTheWholeTextInTheCLocale) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"2.5", true, 2.5},  {" -1e-3 ", true, -1e-3}, {"+7", true, 7.0},   {"0.0", true, 0.0},
      {"1,5", false, 0},   {"12abc", false, 0},      {"", false, 0},      {"   ", false, 0},
      {"nan", false, 0},   {"inf", false, 0},        {"1e999", false, 0}, {"0x10", false, 0},
      {"1.5.2", false, 0}, {nullptr, false, 0},
  };
  for (const auto& item : cases) {
    // None of the accepted texts means -1, so finding it afterwards shows that nothing was
    // written.
    double value = -1.0;
    EXPECT_EQ(GRV_StringToDouble(item.text, &value) != 0, item.ok) << (item.text ? item.text : "null");
    EXPECT_EQ(value, item.ok ? item.value : -1.0) << (item.text ? item.text : "null");  // kept on failure
  }
  // A null output is refused even though the text is valid.
  EXPECT_EQ(GRV_StringToDouble("1", nullptr), 0);
}

// The limits are those of 32 bits: 2147483647 passes and 2147483648 fails. 4.0 and 1e3 are refused
// although their values are whole.
TEST(GRV_Strings, IntNeedsADecimalIntegerInRange) {
  const struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"42", true, 42},         {" -3", true, -3},
      {"+7", true, 7},          {"2147483647", true, 2147483647},
      {"2147483648", false, 0}, {"-2147483649", false, 0},
      {"4.0", false, 0},        {"1e3", false, 0},
      {"0x10", false, 0},       {"", false, 0},
      {"12 3", false, 0},       {nullptr, false, 0},
  };
  for (const auto& item : cases) {
    int value = -1;
    EXPECT_EQ(GRV_StringToInt(item.text, &value) != 0, item.ok) << (item.text ? item.text : "null");
    EXPECT_EQ(value, item.ok ? item.value : -1) << (item.text ? item.text : "null");
  }
}

}  // namespace
