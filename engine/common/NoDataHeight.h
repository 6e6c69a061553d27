// The library's one no-data height.
#pragma once

// The height of a grid cell that holds no value, in every grid, raster and height lookup the
// library writes or reads; stored files carry it as their no-data value, so it never changes.
constexpr float kNoDataHeight = -9999.0f;
