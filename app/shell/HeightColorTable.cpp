/*
 * Computes the colours in one turn of the circle; BuildHeightColorTable leaves the shared pointer
 * alone, so its caller must keep the vector alive while the pointer refers to it.
 */
#include "app/shell/HeightColorTable.h"

#include <cmath>

const DWORD* HeightColorTable = nullptr;

namespace {

DWORD LowByte(double value) { return static_cast<DWORD>(static_cast<int>(value)) & 0xFFu; }

}  // namespace

std::vector<DWORD> BuildHeightColorTable() {
  constexpr double kPi = 3.14159265358979323846;
  std::vector<DWORD> table(HeightColorCount);
  const double step = 2.0 * kPi / HeightColorCount;
  double x = 0.0;
  for (DWORD& entry : table) {
    const DWORD red = x < kPi / 2.0 ? 0u : LowByte(128.0 - 127.0 * std::sin(kPi - x));
    const DWORD green = LowByte(128.0 - 127.0 * std::cos(x));
    const DWORD blue = x <= 3.0 * kPi / 2.0 ? LowByte(128.0 + 127.0 * std::sin(x)) : 0u;
    // At x = 0 red is 0, green 1 and blue 128, which packs to 0x00800100.
    entry = red | (green << 8) | (blue << 16);
    x += step;  // accumulated, as the table was always built: it decides the quarter boundaries
  }
  return table;
}
