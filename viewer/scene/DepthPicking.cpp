/*
 * Searches outward from a pixel of a depth image for the first drawn one, over filled squares or
 * along square rings. Both searches write their result through Take, so a failed search leaves
 * found unchanged. The loops need no clipping at the borders because IsDrawn rejects coordinates
 * outside the image.
 */
#include "viewer/scene/DepthPicking.h"

namespace {

bool Take(const DepthImage& image, int px, int row, DepthPixel& found) {
  if (!image.IsDrawn(px, row)) return false;
  found = DepthPixel{px, row};
  return true;
}

}  // namespace

bool FindDrawnPixelInSquares(const DepthImage& image, int px, int row, int maxHalfSize, DepthPixel& found) {
  if (Take(image, px, row, found)) return true;
  // Squares overlap: half-size 2 tests 25 pixels, 9 of them already rejected at half-size 1.
  for (int r = 1; r <= maxHalfSize; ++r) {
    for (int y = row - r; y <= row + r; ++y) {
      for (int x = px - r; x <= px + r; ++x) {
        if (Take(image, x, y, found)) return true;
      }
    }
  }
  return false;
}

bool FindDrawnPixelInRings(const DepthImage& image, int px, int row, int radius, DepthPixel& found) {
  if (Take(image, px, row, found)) return true;
  for (int r = 1; r <= radius; ++r) {
    for (int x = px - r; x <= px + r; ++x) {
      if (Take(image, x, row - r, found)) return true;
    }
    for (int y = row - r; y <= row + r; ++y) {
      if (Take(image, px + r, y, found)) return true;
    }
    for (int x = px + r; x >= px - r; --x) {
      if (Take(image, x, row + r, found)) return true;
    }
    for (int y = row + r; y >= row - r; --y) {
      if (Take(image, px - r, y, found)) return true;
    }
  }
  return false;
}
