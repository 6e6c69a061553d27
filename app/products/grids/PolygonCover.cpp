#include "app/products/grids/PolygonCover.h"

#include <algorithm>
#include <cmath>

namespace {

void SetPixel(cv::Mat& image, double column, double row, unsigned char value) {
  if (column >= 0 && row >= 0 && column < image.cols && row < image.rows)
    image.at<unsigned char>(static_cast<int>(row), static_cast<int>(column)) = value;
}

// Cuts the segment to the image's rectangle widened by a pixel (Liang and Barsky); false when it
// misses it. Keeps the walk below as short as the image whatever the polygon's size.
bool ClipToImage(cv::Point2d& a, cv::Point2d& b, const cv::Mat& image) {
  const cv::Point2d d = b - a;
  const double p[4] = {-d.x, d.x, -d.y, d.y};
  const double q[4] = {a.x + 1.0, image.cols + 1.0 - a.x, a.y + 1.0, image.rows + 1.0 - a.y};
  double enter = 0.0, leave = 1.0;
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0)
      enter = std::max(enter, t);
    else
      leave = std::min(leave, t);
    if (enter > leave) return false;
  }
  const cv::Point2d start = a + enter * d;
  b = a + leave * d;
  a = start;
  return true;
}

// Every pixel that the segment passes through, from a's pixel to b's, one column or row at a time
// (the grid walk of Amanatides and Woo).
void CoverSegment(cv::Mat& image, cv::Point2d a, cv::Point2d b, unsigned char value) {
  if (!ClipToImage(a, b, image)) return;
  double column = std::floor(a.x), row = std::floor(a.y);
  const double lastColumn = std::floor(b.x), lastRow = std::floor(b.y);
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double stepX = dx > 0 ? 1.0 : -1.0, stepY = dy > 0 ? 1.0 : -1.0;
  // The segment's parameter where it meets the next column's and the next row's edge, and how much
  // it grows from one edge to the next.
  double nextX = dx != 0 ? ((dx > 0 ? column + 1 : column) - a.x) / dx : INFINITY;
  double nextY = dy != 0 ? ((dy > 0 ? row + 1 : row) - a.y) / dy : INFINITY;
  const double deltaX = dx != 0 ? 1.0 / std::fabs(dx) : INFINITY;
  const double deltaY = dy != 0 ? 1.0 / std::fabs(dy) : INFINITY;
  SetPixel(image, column, row, value);
  while (column != lastColumn || row != lastRow) {
    // Each step goes towards b's pixel, so the walk ends there whatever rounding does to the edges.
    if (row == lastRow || (column != lastColumn && nextX < nextY)) {
      column += stepX;
      nextX += deltaX;
    } else {
      row += stepY;
      nextY += deltaY;
    }
    SetPixel(image, column, row, value);
  }
}

// The pixels whose centre lies inside the polygon, row by row between the edges' crossings.
void FillInterior(cv::Mat& image, const std::vector<cv::Point2d>& polygon, unsigned char value) {
  double top = polygon[0].y, bottom = polygon[0].y;
  for (const cv::Point2d& p : polygon) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  const double firstRow = std::max(0.0, std::ceil(top - 0.5));
  const double lastRow = std::min(image.rows - 1.0, std::floor(bottom - 0.5));
  std::vector<double> crossings;
  for (double row = firstRow; row <= lastRow; ++row) {
    const double y = row + 0.5;
    crossings.clear();
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
      const cv::Point2d &a = polygon[j], &b = polygon[i];
      if ((a.y <= y) != (b.y <= y)) crossings.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(crossings.begin(), crossings.end());
    unsigned char* pixels = image.ptr<unsigned char>(static_cast<int>(row));
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
      const double from = std::max(0.0, std::ceil(crossings[k] - 0.5));
      const double to = std::min(image.cols - 1.0, std::floor(crossings[k + 1] - 0.5));
      if (from <= to) std::fill(pixels + static_cast<int>(from), pixels + static_cast<int>(to) + 1, value);
    }
  }
}

}  // namespace

void CoverPolygon(cv::Mat& image, const std::vector<cv::Point2d>& polygon, unsigned char value) {
  if (polygon.size() < 3 || image.empty()) return;
  for (const cv::Point2d& p : polygon)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  FillInterior(image, polygon, value);
  for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
    CoverSegment(image, polygon[j], polygon[i], value);
}
