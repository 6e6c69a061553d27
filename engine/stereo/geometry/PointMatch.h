// One point correspondence of an image pair, in pixels.
#pragma once

// Columns and rows of one point in the first and the second image of a pair. A fundamental
// matrix F of the pair relates them by (x2, y2, 1) * F * (x1, y1, 1)^T = 0, OpenCV's convention
// when the first image's points are its first point set. 32 bytes, all doubles.
struct PointMatch {
  double x1 = 0.0;  // column in the first image
  double y1 = 0.0;  // row in the first image
  double x2 = 0.0;  // column of the matching point in the second image
  double y2 = 0.0;  // row of the matching point in the second image
};
