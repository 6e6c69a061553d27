// The windows in which the DTM's gaps are filled and smoothed: 4096 x 4096 cells whose origins
// step by 3072, so neighbours overlap by 1024 cells; of each window only the part away from its
// neighbours (512 cells in from every shared edge) is written back.
#pragma once

#include <vector>

struct DtmWindow {
  int x = 0, y = 0, width = 0, height = 0;                      // the window read and processed
  int writeX = 0, writeY = 0, writeWidth = 0, writeHeight = 0;  // the part written back
};

constexpr int kDtmWindowSize = 4096;
constexpr int kDtmWindowStep = 3072;
constexpr int kDtmWindowMargin = 512;

// The windows of a width x height grid, window rows from the top, windows left to right. Per axis:
// one window up to 4096 cells and one more for each further 3072 cells or part of them. The
// written parts tile the grid exactly.
std::vector<DtmWindow> DtmWindows(int width, int height);
