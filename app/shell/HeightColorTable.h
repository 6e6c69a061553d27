// The false-colour table of height rasters: HeightColorCount colours from dark blue (lowest
// heights) through azure, light green and orange to dark red (highest), none pure black. The
// drawing view maps a height onto an entry. The application object builds the table at start
// and frees it at exit; HeightColorTable is null outside that time.
//
// Entry k is a colour word 0x00BBGGRR (red in the low byte, as Windows' COLORREF) from the angle
// x = k * 2 pi / HeightColorCount (summed entry by entry in double precision):
//   red   = 0 when x < pi/2, else 128 - 127 sin(pi - x)
//   green = 128 - 127 cos x
//   blue  = 128 + 127 sin x when x <= 3 pi / 2, else 0
// each truncated toward zero to its low 8 bits.
#pragma once

#include <vector>

#include "platform/mfc/MfcTypes.h"

constexpr int HeightColorCount = 0x40000;

extern const DWORD* HeightColorTable;

// The table's entries.
std::vector<DWORD> BuildHeightColorTable();
