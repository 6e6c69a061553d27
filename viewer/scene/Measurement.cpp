/*
 * Measures the length and area of a series of points and writes the results into captions. In a
 * projected space, heights are scaled to the length unit and plain geometry applies. In a
 * geographic space, lengths follow geodesics, while areas are taken after the points are moved to
 * a local plane in metres. Points that do not fit the ellipsoid give NaN from the measuring
 * functions, and the captions test for this first and show a message instead.
 */
#include "viewer/scene/Measurement.h"

#include <geodesic.h>

#include <cmath>
#include <cstdio>

#include "platform/maths/OrthogonalPlaneFit.h"
#include "platform/maths/Point2.h"
#include "platform/maths/Vector3.h"
#include "platform/photogrammetry/CPgon.h"
#include "platform/photogrammetry/CUCS.h"

namespace {

double Distance(const Wml::Point3<double>& a, const Wml::Point3<double>& b) {
  const Wml::Vector3<double> d = b - a;
  return d.Length();
}

// The points with their heights in the unit of the lengths.
MeasurePoints InLengthUnits(const MeasurePoints& points, const MeasureSpace& space) {
  MeasurePoints scaled(points);
  for (Wml::Point3<double>& point : scaled) point[2] *= space.heightScale;
  return scaled;
}

// The vertices form one contour in the order given, so reordering the points changes the polygon.
double PolygonArea(const std::vector<Wml::Point2<double>>& vertices) {
  return CPgon(vertices.data(), static_cast<int>(vertices.size())).GetArea();
}

// A flattening of 0, a sphere, is accepted. Keeping it below 1 keeps the squared eccentricity
// below 1, so the square root in TangentPlanePoints stays above zero.
bool HasEllipsoid(const MeasureSpace& space) {
  return space.semiMajorAxis > 0 && std::isfinite(space.semiMajorAxis) && space.flattening >= 0 &&
         space.flattening < 1 && space.degreesPerUnit > 0 && std::isfinite(space.degreesPerUnit);
}

// Points that can lie on the space's ellipsoid: finite, with latitudes within 90 degrees.
bool OnEllipsoid(const MeasurePoints& points, const MeasureSpace& space) {
  if (!HasEllipsoid(space)) return false;
  for (const Wml::Point3<double>& point : points) {
    const double latitude = point[1] * space.degreesPerUnit;
    // Writing the latitude test as a negated comparison also rejects NaN.
    if (!std::isfinite(point[0]) || !std::isfinite(point[2]) || !(std::abs(latitude) <= 90)) return false;
  }
  return true;
}

// The length of the geodesic between the ends' longitudes and latitudes, and their rise.
double EllipsoidDistance(const Wml::Point3<double>& a, const Wml::Point3<double>& b,
                         const MeasureSpace& space) {
  if (!OnEllipsoid({a, b}, space)) return NAN;
  geod_geodesic ellipsoid;
  geod_init(&ellipsoid, space.semiMajorAxis, space.flattening);
  const double k = space.degreesPerUnit;
  double along = 0.0;
  // geod_inverse takes latitude before longitude, in degrees, so index 1 goes before index 0. The
  // null arguments are the azimuths, which are not needed.
  geod_inverse(&ellipsoid, a[1] * k, a[0] * k, b[1] * k, b[0] * k, &along, nullptr, nullptr);
  // Joins the two at right angles: 30 m along the ground and a rise of 40 m give 50 m.
  return std::hypot(along, (b[2] - a[2]) * space.heightScale);
}

double SegmentLength(const Wml::Point3<double>& a, const Wml::Point3<double>& b, const MeasureSpace& space) {
  if (space.geographic) return EllipsoidDistance(a, b, space);
  const double scale = space.heightScale;
  return Distance({a[0], a[1], a[2] * scale}, {b[0], b[1], b[2] * scale});
}

// The points as east, north and up in metres, in the plane that touches the ellipsoid at their
// mean longitude and latitude (longitudes taken within half a turn of the first point's).
MeasurePoints TangentPlanePoints(const MeasurePoints& points, const MeasureSpace& space) {
  const double k = space.degreesPerUnit * M_PI / 180.0;
  // e2 is the squared eccentricity of the ellipsoid, derived from its flattening.
  const double a = space.semiMajorAxis, e2 = space.flattening * (2 - space.flattening);
  std::vector<double> longitudes, latitudes;
  double meanLongitude = 0.0, meanLatitude = 0.0;
  for (const Wml::Point3<double>& point : points) {
    const double first = points.front()[0] * k;
    // Keeps neighbours together across the 180 degree meridian: after a first point at 179, -179
    // becomes 181, so the mean is 180 and not 0.
    const double longitude = first + std::remainder(point[0] * k - first, 2 * M_PI);
    longitudes.push_back(longitude);
    latitudes.push_back(point[1] * k);
    meanLongitude += longitude / static_cast<double>(points.size());
    meanLatitude += point[1] * k / static_cast<double>(points.size());
  }
  const double sinLon = std::sin(meanLongitude), cosLon = std::cos(meanLongitude);
  const double sinLat = std::sin(meanLatitude), cosLat = std::cos(meanLatitude);
  MeasurePoints local;
  for (size_t i = 0; i < points.size(); ++i) {
    // Earth-centred coordinates of the point, then turned into east, north and up.
    const double s = std::sin(latitudes[i]), c = std::cos(latitudes[i]);
    // n is the ellipsoid's radius of curvature across the meridian; on the equator s is 0 and n
    // equals a.
    const double n = a / std::sqrt(1 - e2 * s * s), h = points[i][2] * space.heightScale;
    const double x = (n + h) * c * std::cos(longitudes[i]), y = (n + h) * c * std::sin(longitudes[i]);
    const double z = (n * (1 - e2) + h) * s;
    // Rotates without subtracting an origin, so up is near the Earth's radius and not near 0. The
    // offset is the same for the whole polygon and does not alter its area.
    local.emplace_back(-sinLon * x + cosLon * y, -sinLat * cosLon * x - sinLat * sinLon * y + cosLat * z,
                       cosLat * cosLon * x + cosLat * sinLon * y + sinLat * z);
  }
  return local;
}

}  // namespace

double LastSegmentLength(const MeasurePoints& points, const MeasureSpace& space) {
  if (points.size() < 2) return 0.0;
  // The size check above is needed because size() - 2 is unsigned and would wrap for fewer than
  // two points.
  return SegmentLength(points[points.size() - 2], points.back(), space);
}

double PolylineLength(const MeasurePoints& points, const MeasureSpace& space) {
  double total = 0.0;
  // One segment that yields NaN makes the whole total NaN.
  for (size_t i = 1; i < points.size(); ++i) total += SegmentLength(points[i - 1], points[i], space);
  return total;
}

double AreaInXYPlane(const MeasurePoints& points, const MeasureSpace& space) {
  if (points.size() < 3) return 0.0;
  // The inner call uses the default space, which is not geographic, so the recursion ends after
  // one step with the points already in metres. Heights play no part in this area.
  if (space.geographic)
    return OnEllipsoid(points, space) ? AreaInXYPlane(TangentPlanePoints(points, space)) : NAN;
  std::vector<Wml::Point2<double>> vertices;
  for (const Wml::Point3<double>& point : points) vertices.emplace_back(point[0], point[1]);
  return PolygonArea(vertices);
}

double AreaInBestFitPlane(const MeasurePoints& points, const MeasureSpace& space) {
  if (points.size() < 3) return 0.0;
  if (space.geographic)
    return OnEllipsoid(points, space) ? AreaInBestFitPlane(TangentPlanePoints(points, space)) : NAN;
  // Heights must be scaled before the fit, since a z in another unit would tilt the plane.
  const MeasurePoints scaled = InLengthUnits(points, space);
  std::vector<Wml::Vector3<double>> vectors(scaled.begin(), scaled.end());
  Wml::Vector3<double> origin, normal, direction0, direction1;
  Wml::OrthogonalPlaneFit(static_cast<int>(vectors.size()), vectors.data(), origin, normal, direction0,
                          direction1);
  // The fit's two directions become the x and y axes and its normal the z axis. The local z is
  // then the distance from the plane and is dropped. A 10 x 10 square sloping at 60 degrees
  // measures 100 here but 50 in AreaInXYPlane.
  const CUCS plane(CString(), origin, direction0, direction1, normal);
  std::vector<Wml::Point2<double>> vertices;
  for (const Wml::Point3<double>& point : scaled) {
    const Wml::Point3<double> local = plane.WCSToUCS(point);
    vertices.emplace_back(local[0], local[1]);
  }
  return PolygonArea(vertices);
}

namespace {

const char* kNoLengthInDegrees = " lengths cannot be measured in degrees";

std::string UnitOf(const MeasureSpace& space) { return space.geographic ? "m" : space.unit; }

// Changes just the unit of a default space, so the captions that take a unit go through the
// projected branch.
MeasureSpace Projected(const std::string& unit) {
  MeasureSpace space;
  space.unit = unit;
  return space;
}

}  // namespace

std::string DistanceCaption(const MeasurePoints& points, const MeasureSpace& space) {
  std::string caption = "DISTANCE (shift + click to add point): ";
  if (points.size() < 2) return caption;
  // Comes before any measuring, so that points off the ellipsoid lead to the message and not to a
  // printed NaN.
  if (space.geographic && !OnEllipsoid(points, space)) return caption + kNoLengthInDegrees;
  const double last = LastSegmentLength(points, space), total = PolylineLength(points, space);
  const std::string unit = UnitOf(space);
  char numbers[256];
  // A long unit name is cut to fit the buffer and cannot overrun it.
  std::snprintf(numbers, sizeof numbers, " last  %.3lf %s - total  %.3lf %s", last, unit.c_str(), total,
                unit.c_str());
  return caption + numbers;
}

std::string DistanceCaption(const MeasurePoints& points, const std::string& unit) {
  return DistanceCaption(points, Projected(unit));
}

std::string AreaCaption(const MeasurePoints& points, const MeasureSpace& space) {
  std::string caption = "AREA (shift + click to add point): ";
  if (points.size() < 3) return caption;
  // Both areas need the same check, so one test here covers the flat and the fitted result.
  if (space.geographic && !OnEllipsoid(points, space)) return caption + kNoLengthInDegrees;
  const double flat = AreaInXYPlane(points, space), fitted = AreaInBestFitPlane(points, space);
  // The two bytes are the UTF-8 form of the superscript two, so the unit reads as a square unit.
  const std::string squared = UnitOf(space) + "\xC2\xB2";
  char numbers[256];
  std::snprintf(numbers, sizeof numbers, " XY Plane  %.3lf %s - Best Fit Plane  %.3lf %s", flat,
                squared.c_str(), fitted, squared.c_str());
  return caption + numbers;
}

std::string AreaCaption(const MeasurePoints& points, const std::string& unit) {
  return AreaCaption(points, Projected(unit));
}
