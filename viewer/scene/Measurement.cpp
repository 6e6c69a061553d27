#include "viewer/scene/Measurement.h"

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

double PolygonArea(const std::vector<Wml::Point2<double>>& vertices) {
  return CPgon(vertices.data(), static_cast<int>(vertices.size())).GetArea();
}

}  // namespace

double LastSegmentLength(const MeasurePoints& points) {
  if (points.size() < 2) return 0.0;
  return Distance(points[points.size() - 2], points.back());
}

double PolylineLength(const MeasurePoints& points) {
  double total = 0.0;
  for (size_t i = 1; i < points.size(); ++i) total += Distance(points[i - 1], points[i]);
  return total;
}

double AreaInXYPlane(const MeasurePoints& points) {
  if (points.size() < 3) return 0.0;
  std::vector<Wml::Point2<double>> vertices;
  for (const Wml::Point3<double>& point : points) vertices.emplace_back(point[0], point[1]);
  return PolygonArea(vertices);
}

double AreaInBestFitPlane(const MeasurePoints& points) {
  if (points.size() < 3) return 0.0;
  std::vector<Wml::Vector3<double>> vectors(points.begin(), points.end());
  Wml::Vector3<double> origin, normal, direction0, direction1;
  Wml::OrthogonalPlaneFit(static_cast<int>(vectors.size()), vectors.data(), origin, normal, direction0, direction1);
  const CUCS plane(CString(), origin, direction0, direction1, normal);
  std::vector<Wml::Point2<double>> vertices;
  for (const Wml::Point3<double>& point : points) {
    const Wml::Point3<double> local = plane.WCSToUCS(point);
    vertices.emplace_back(local[0], local[1]);
  }
  return PolygonArea(vertices);
}

std::string DistanceCaption(const MeasurePoints& points, const std::string& unit) {
  std::string caption = "DISTANCE (shift + click to add point): ";
  if (points.size() >= 2) {
    char numbers[256];
    std::snprintf(numbers, sizeof numbers, " last  %.3lf %s - total  %.3lf %s", LastSegmentLength(points),
                  unit.c_str(), PolylineLength(points), unit.c_str());
    caption += numbers;
  }
  return caption;
}

std::string AreaCaption(const MeasurePoints& points, const std::string& unit) {
  std::string caption = "AREA (shift + click to add point): ";
  if (points.size() >= 3) {
    const std::string squared = unit + "\xC2\xB2";
    char numbers[256];
    std::snprintf(numbers, sizeof numbers, " XY Plane  %.3lf %s - Best Fit Plane  %.3lf %s", AreaInXYPlane(points),
                  squared.c_str(), AreaInBestFitPlane(points), squared.c_str());
    caption += numbers;
  }
  return caption;
}
