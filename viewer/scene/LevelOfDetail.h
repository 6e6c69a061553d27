// The arithmetic of the level of detail: point budget, point steps and the status line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The detailed display holds at most about this many points.
constexpr std::int64_t kMaxPointBudget = 2000000;
// Points of the coarse preview of a whole folder (plus at least one per tile).
constexpr std::int64_t kPreviewPoints = 256;

// B = min(width, 1280) x min(height, 800) x level, capped at 2,000,000. 0 for a window of zero
// width or height (minimised) or a level below 1: the caller then skips the rebuild.
std::int64_t PointBudget(int clientWidth, int clientHeight, int level);

// S = visible / budget (integer division), 1 when that is below 2; 0 when the budget is 0.
// Capped to the largest int, the readers' step type.
int PointStep(std::int64_t visiblePoints, std::int64_t budget);

// max(1, total / 256).
int PreviewStep(std::int64_t totalPoints);

// "Ismera Tavrel Software - visualizing %.2f K of %.2f Million points in %d msec", followed by
// " - Area (km²): %.3lf" when the area is above 0, " - Step (m): %.3lf" when the step is above 0,
// and " - " with the notice when there is one. UTF-8 text of at most 511 bytes.
std::string FormatStatusLine(std::int64_t pointsShown, std::int64_t totalPoints, int milliseconds,
                             double areaKm2, double stepMetres, const std::string& notice = std::string());

// What one frame of the detailed display may fill while the mouse turns or moves the cloud,
// counted in points of one pixel (a point of size s fills s x s pixels, and software OpenGL pays
// for every one): about 10 frames a second with Mesa's software OpenGL. Such a frame draws as
// many of the display's points as fill that many pixels at their size, an even part of them. At
// rest every point of the display is drawn: its point size closes the gaps between all of them.
constexpr std::int64_t kInteractionPoints = 250000;

// The points of size `pointSize` that fill at most `pixels` pixels: pixels / size², at least 1.
std::int64_t PointsWithinFill(std::int64_t pixels, int pointSize);

// The largest point size the viewer draws, in pixels (the point-size slider's largest value).
constexpr int kMaxPointSize = 10;

// One tile as the spacing sees it: its ground area (x and y extent of its bounds) and its points.
struct TileFootprint {
  double area;
  std::int64_t points;
};

// The mean ground distance between neighbouring points of tiles that cover their footprints
// evenly, as the tiles of a DSM do: sqrt(total area / total points). 0 when either is 0.
double MeanPointSpacing(const std::vector<TileFootprint>& tiles);

// A tile's ground rectangle (x and y extent of its bounds).
struct GroundRectangle {
  double xmin, xmax, ymin, ymax;
};

// The ground area that the rectangles cover together, overlaps counted once; empty or invalid
// rectangles (a maximum not above its minimum, NaN) cover nothing.
double CoveredArea(const std::vector<GroundRectangle>& rectangles);

// The point size, in whole pixels, at which points `spacing` apart on the ground fill their cells
// without gaps when a ground unit is drawn `pixelsPerUnit` pixels wide: ceil(spacing x
// pixelsPerUnit), from 1 to kMaxPointSize (1 when either is unknown, 0 or less).
int GapFreePointSize(double spacing, double pixelsPerUnit);
