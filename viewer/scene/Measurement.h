// The results and captions of the viewer's distance and area measurements.
#pragma once

#include <string>
#include <vector>

#include "platform/maths/Point3.h"

using MeasurePoints = std::vector<Wml::Point3<double>>;

// Length of the last segment and of the whole polyline (3-D distances); 0 with fewer than 2 points.
double LastSegmentLength(const MeasurePoints& points);
double PolylineLength(const MeasurePoints& points);

// Area of the polygon of the points' x and y (one contour, closed from the last point to the
// first); 0 with fewer than 3 points.
double AreaInXYPlane(const MeasurePoints& points);

// Area of the polygon in the least-squares plane of the points (orthogonal distances): the points
// are taken into a frame whose z axis is the plane's normal and the area of their x and y is
// measured there. At least the XY area for any polygon; 0 with fewer than 3 points.
double AreaInBestFitPlane(const MeasurePoints& points);

// "DISTANCE (shift + click to add point): ", followed with 2 or more points by
// " last  %.3lf <unit> - total  %.3lf <unit>" (two blanks before each number, as the captions
// always had). `unit` is the length unit of the cloud's coordinates ("m", UTF-8).
std::string DistanceCaption(const MeasurePoints& points, const std::string& unit);

// "AREA (shift + click to add point): ", followed with 3 or more points by
// " XY Plane  %.3lf <unit>² - Best Fit Plane  %.3lf <unit>²".
std::string AreaCaption(const MeasurePoints& points, const std::string& unit);
