/*
 * Gives steady-clock time as a 32-bit millisecond count from one origin, which a function-local
 * static fixes on the first call to Origin.
 */
#include "platform/mfc/WallClock.h"

#include <chrono>
#include <cstdint>

namespace {

std::chrono::steady_clock::time_point Origin() {
  static const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
  return origin;
}

// Taken at load time so that the origin lies before any caller's first reading.
[[maybe_unused]] const std::chrono::steady_clock::time_point kLoadTime = Origin();

}  // namespace

int WallClockMilliseconds() {
  const auto elapsed = std::chrono::steady_clock::now() - Origin();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return static_cast<int>(static_cast<std::uint32_t>(ms));
}

int WallClockElapsed(int start) {
  // Unsigned subtraction is modulo 2^32: from a start of 2147483647 to a reading of -2147483648
  // the difference is 1.
  const std::uint32_t difference =
      static_cast<std::uint32_t>(WallClockMilliseconds()) - static_cast<std::uint32_t>(start);
  return static_cast<int>(difference);
}
