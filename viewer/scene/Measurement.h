// The results and captions of the viewer's distance and area measurements.
#pragma once

#include <string>
#include <vector>

#include "platform/maths/Point3.h"

using MeasurePoints = std::vector<Wml::Point3<double>>;

// The coordinates of the measured points. In a projected or local system x, y and z share one
// length unit, `unit` (UTF-8, "m" unless the cloud says otherwise), and lengths are in it. In a
// geographic system x is the longitude and y the latitude, `degreesPerUnit` degrees to one unit,
// on the ellipsoid of `semiMajorAxis` metres and `flattening`, and z is the height in metres:
// lengths and areas are then measured on that ellipsoid, in metres; degrees are no length.
struct MeasureSpace {
  std::string unit = "m";
  bool geographic = false;
  double degreesPerUnit = 1.0;
  double semiMajorAxis = 6378137.0;       // WGS 84
  double flattening = 1 / 298.257223563;  // WGS 84
};

// Length of the last segment and of the whole polyline (3-D distances); 0 with fewer than 2 points.
// On an ellipsoid a segment's length is that of the geodesic between its ends and its rise in
// height, sqrt(geodesic² + rise²). NaN in a geographic space without a usable ellipsoid or with a
// latitude beyond 90 degrees (no point of the ellipsoid).
double LastSegmentLength(const MeasurePoints& points, const MeasureSpace& space = MeasureSpace());
double PolylineLength(const MeasurePoints& points, const MeasureSpace& space = MeasureSpace());

// Area of the polygon of the points' x and y (one contour, closed from the last point to the
// first); 0 with fewer than 3 points. On an ellipsoid (NaN as for lengths): the area of the polygon's east
// and north in the plane that touches the ellipsoid at the points' mean position.
double AreaInXYPlane(const MeasurePoints& points, const MeasureSpace& space = MeasureSpace());

// Area of the polygon in the least-squares plane of the points (orthogonal distances): the points
// are taken into a frame whose z axis is the plane's normal and the area of their x and y is
// measured there. At least the XY area for any polygon; 0 with fewer than 3 points. On an
// ellipsoid the points' east, north and up serve as x, y and z.
double AreaInBestFitPlane(const MeasurePoints& points, const MeasureSpace& space = MeasureSpace());

// "DISTANCE (shift + click to add point): ", followed with 2 or more points by
// " last  %.3lf <unit> - total  %.3lf <unit>" (two blanks before each number, as the captions
// always had). The unit is the space's: its `unit`, or "m" on an ellipsoid. Where a geographic
// space cannot place the points on its ellipsoid (none given, a latitude beyond 90 degrees) the
// numbers give way to " lengths cannot be measured in degrees".
std::string DistanceCaption(const MeasurePoints& points, const MeasureSpace& space);
// The same in a projected space of the length unit `unit` ("m", UTF-8).
std::string DistanceCaption(const MeasurePoints& points, const std::string& unit);

// "AREA (shift + click to add point): ", followed with 3 or more points by
// " XY Plane  %.3lf <unit>² - Best Fit Plane  %.3lf <unit>²", the unit as for distances.
std::string AreaCaption(const MeasurePoints& points, const MeasureSpace& space);
std::string AreaCaption(const MeasurePoints& points, const std::string& unit);
