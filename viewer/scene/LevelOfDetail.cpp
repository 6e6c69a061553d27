/*
 * Works out how many points a view may show, the step that thins a cloud to that number, the
 * status text and the point size that closes gaps. Each result depends on the arguments alone. A
 * budget of 0 from PointBudget passes through PointStep as step 0, and a spacing of 0 from
 * MeanPointSpacing gives size 1 in GapFreePointSize.
 */
#include "viewer/scene/LevelOfDetail.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <utility>

std::int64_t PointBudget(int clientWidth, int clientHeight, int level) {
  if (clientWidth <= 0 || clientHeight <= 0 || level <= 0) return 0;
  // The cast makes the product 64-bit before level is applied. A 1920 x 1080 window counts as 1280
  // x 800: level 1 gives 1,024,000 and level 2 gives 2,048,000, cut to 2,000,000.
  const std::int64_t budget =
      static_cast<std::int64_t>(std::min(clientWidth, 1280)) * std::min(clientHeight, 800) * level;
  return std::min(budget, kMaxPointBudget);
}

int PointStep(std::int64_t visiblePoints, std::int64_t budget) {
  if (budget <= 0) return 0;
  // Rounds down: with a budget of 2,000,000, 3,900,000 visible points give step 1 and 4,000,000
  // give step 2.
  const std::int64_t step = visiblePoints / budget;
  if (step < 2) return 1;
  return static_cast<int>(std::min<std::int64_t>(step, INT_MAX));
}

int PreviewStep(std::int64_t totalPoints) {
  return static_cast<int>(std::clamp<std::int64_t>(totalPoints / kPreviewPoints, 1, INT_MAX));
}

std::string FormatStatusLine(std::int64_t pointsShown, std::int64_t totalPoints, int milliseconds,
                             double areaKm2, double stepMetres, const std::string& notice) {
  char text[512];
  int length = std::snprintf(text, sizeof text,
                             "Ismera Tavrel Software - visualizing %.2f K of %.2f Million points in %d msec",
                             pointsShown / 1000.0, totalPoints / 1000000.0, milliseconds);
  // snprintf returns the length the full text would have had, so each append first checks that
  // room is left; otherwise the remaining size would wrap to a huge unsigned value.
  if (areaKm2 > 0 && length < static_cast<int>(sizeof text)) {
    length += std::snprintf(text + length, sizeof text - length, " - Area (km\xC2\xB2): %.3lf", areaKm2);
  }
  if (stepMetres > 0 && length < static_cast<int>(sizeof text)) {
    length += std::snprintf(text + length, sizeof text - length, " - Step (m): %.3lf", stepMetres);
  }
  if (!notice.empty() && length < static_cast<int>(sizeof text)) {
    std::snprintf(text + length, sizeof text - length, " - %s", notice.c_str());
  }
  return text;
}

std::int64_t PointsWithinFill(std::int64_t pixels, int pointSize) {
  const std::int64_t size = std::max(pointSize, 1);
  return std::max<std::int64_t>(pixels / (size * size), 1);
}

double MeanPointSpacing(const std::vector<TileFootprint>& tiles) {
  double area = 0.0;
  std::int64_t points = 0;
  for (const TileFootprint& tile : tiles) {
    if (tile.area <= 0 || tile.points <= 0) continue;
    area += tile.area;
    points += tile.points;
  }
  return area > 0 && points > 0 ? std::sqrt(area / static_cast<double>(points)) : 0.0;
}

double CoveredArea(const std::vector<GroundRectangle>& rectangles) {
  std::vector<GroundRectangle> valid;
  std::vector<double> edges;
  for (const GroundRectangle& r : rectangles) {
    // The negated comparisons also reject NaN, which would break the ordering that the sorts below
    // rely on.
    if (!(r.xmax > r.xmin) || !(r.ymax > r.ymin)) continue;
    valid.push_back(r);
    edges.insert(edges.end(), {r.xmin, r.xmax});
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  // Strip by strip between neighbouring x edges: the y extent that the rectangles spanning the
  // strip cover together.
  double area = 0.0;
  // Squares 0..2 and 1..3 in x, both 0..2 in y, give edges 0, 1, 2, 3; each strip covers 2, so the
  // area is 6, not 8.
  std::vector<std::pair<double, double>> spans;
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    spans.clear();
    for (const GroundRectangle& r : valid) {
      if (r.xmin <= edges[i] && r.xmax >= edges[i + 1]) spans.emplace_back(r.ymin, r.ymax);
    }
    std::sort(spans.begin(), spans.end());
    double covered = 0.0, reached = -INFINITY;
    for (const auto& [low, high] : spans) {
      // Spans are sorted by their low end, so one that ends at or below reached adds nothing;
      // otherwise just the part above reached is counted.
      if (high <= reached) continue;
      covered += high - std::max(low, reached);
      reached = high;
    }
    area += (edges[i + 1] - edges[i]) * covered;
  }
  return area;
}

int GapFreePointSize(double spacing, double pixelsPerUnit) {
  if (!(spacing > 0) || !(pixelsPerUnit > 0)) return 1;
  const double pixels = std::ceil(spacing * pixelsPerUnit - 1e-6);  // a cell of exactly 3 pixels needs 3
  return static_cast<int>(std::clamp(pixels, 1.0, static_cast<double>(kMaxPointSize)));
}
