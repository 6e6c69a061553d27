// The searches by which a window pixel is turned into the nearest drawn pixel of a depth image.
#pragma once

// A depth image as read back from the render window: row-major, bottom row first, one value in
// 0..1 per pixel, 1.0 where nothing was drawn. `size` is the number of floats held, which may be
// fewer than width x height after a resize. What is drawn over the scene (the status line,
// captions, measuring lines) lies at the near plane, 0.0, where no point of a cloud lies (VTK
// keeps the clipping range around the props): such pixels count as not drawn either.
struct DepthImage {
  const float* depth = nullptr;
  int size = 0;
  int width = 0;
  int height = 0;

  // Inside the window and the buffer, and neither at the far value nor at the near one exactly.
  bool IsDrawn(int px, int row) const {
    if (depth == nullptr || px < 0 || row < 0 || px >= width || row >= height) return false;
    const long index = static_cast<long>(row) * width + px;
    return index < size && depth[index] != 1.0f && depth[index] != 0.0f;
  }
};

// A pixel found by a search: column from the left, row from the bottom.
struct DepthPixel {
  int px = 0;
  int row = 0;
};

// The pixel itself when drawn, else the first drawn pixel of the squares of half-size 1 to
// maxHalfSize around it, each visited row by row from its bottom row up and left to right.
bool FindDrawnPixelInSquares(const DepthImage& image, int px, int row, int maxHalfSize, DepthPixel& found);

// The pixel itself when drawn, else the first drawn pixel of the rings at Chebyshev distance 1 to
// radius, each listed as: bottom edge left to right, right edge bottom to top, top edge right to
// left, left edge top to bottom (corners appear twice). Radius 0 tests the pixel only.
bool FindDrawnPixelInRings(const DepthImage& image, int px, int row, int radius, DepthPixel& found);
