// RPC00B fit of pushbroom cameras: below 0.01 px against the physical model, on and off the fitting
// grid, and GDAL's own RPC transformer agrees with it.
#include <gdal_alg.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <memory>

#include "testing/synthetic/CPushbroomCamera.h"
#include "testing/synthetic/CRpcFitter.h"

namespace quivane::testing {
namespace {

// Fits an RPC to simulated pushbroom cameras and measures the error twice: from the residuals the
// fitter reports, and by running GDAL's RPC transformer on the fitted coefficients. The camera is
// wrapped as a function from longitude, latitude and height to a pixel. That function feeds the
// fit and later serves as the reference for GDAL's results. The lon/lat box of the fit comes from
// the camera's own corner rays.
struct TransformDeleter {
  void operator()(OGRCoordinateTransformation* t) const { OGRCoordinateTransformation::DestroyCT(t); }
};
using TransformPtr = std::unique_ptr<OGRCoordinateTransformation, TransformDeleter>;

// Traditional GIS order puts longitude or easting in x and latitude or northing in y. Without it
// EPSG:4326 would take latitude first, and the swapped values would spoil the fit.
TransformPtr MakeTransform(int fromEpsg, int toEpsg) {
  OGRSpatialReference from, to;
  from.importFromEPSG(fromEpsg);
  to.importFromEPSG(toEpsg);
  from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return TransformPtr(OGRCreateCoordinateTransformation(&from, &to));
}

struct PushbroomCase {
  const char* name;
  int width;
  int lines;
  double gsd;
  double altitude;
  double pitch;
  double roll;
};

void PrintTo(const PushbroomCase& c, std::ostream* os) { *os << c.name; }

class RpcFitter : public ::testing::TestWithParam<PushbroomCase> {};

TEST_P(RpcFitter, ReproducesTheCameraWithinAHundredthOfAPixel) {
  const PushbroomCase& c = GetParam();
  const TransformPtr toUtm = MakeTransform(4326, 32632);
  const TransformPtr toGeo = MakeTransform(32632, 4326);
  ASSERT_TRUE(toUtm && toGeo);
  const Eigen::Vector3d target(500000.0, 5000000.0, 250.0);
  const CPushbroomCamera camera(target, c.width, c.lines, c.gsd, c.altitude, -100.0, c.pitch, c.roll);
  // The lambda holds references to toUtm and camera, so it must not outlive them. Height passes
  // through unchanged.
  const CRpcFitter::Camera project = [&](double lon, double lat, double h) {
    double x = lon, y = lat;
    toUtm->Transform(1, &x, &y);
    return camera.Project(Eigen::Vector3d(x, y, h));
  };
  // The ground the image covers, as a lon/lat box around the footprint at the target height.
  double lonMin = 1e9, lonMax = -1e9, latMin = 1e9, latMax = -1e9;
  for (const auto& corner : {Eigen::Vector2d(0, 0), Eigen::Vector2d(c.width, 0), Eigen::Vector2d(0, c.lines),
                             Eigen::Vector2d(c.width, c.lines)}) {
    const SyntheticRay ray = camera.Ray(corner.x(), corner.y());
    // Scales the ray to the target height: from z = 500000 with direction z = -1, t is 499750 for
    // a target at 250.
    const double t = (target.z() - ray.origin.z()) / ray.direction.z();
    double x = ray.origin.x() + t * ray.direction.x();
    double y = ray.origin.y() + t * ray.direction.y();
    toGeo->Transform(1, &x, &y);
    lonMin = std::min(lonMin, x), lonMax = std::max(lonMax, x);
    latMin = std::min(latMin, y), latMax = std::max(latMax, y);
  }
  RpcFitResult fit;
  ASSERT_TRUE(CRpcFitter::Fit(project, lonMin, lonMax, latMin, latMax, 200.0, 320.0, fit));
  EXPECT_LT(fit.maxResidualFit, 0.01);
  EXPECT_LT(fit.maxResidualCheck, 0.01);

  // GDAL's transformer on the same coefficients, from ground to image, at points off both grids.
  void* transformer = GDALCreateRPCTransformerV2(&fit.rpc, FALSE, 0.0, nullptr);
  ASSERT_NE(transformer, nullptr);
  double worst = 0.0;
  for (int i = 0; i < 7; ++i) {
    for (int k = 0; k < 3; ++k) {
      // Longitude runs from 4% to 90% of the box while latitude falls from 94% to 9%, so the
      // points stay inside it.
      const double lon = lonMin + (i + 0.3) * (lonMax - lonMin) / 7.0;
      const double lat = latMin + (6 - i + 0.6) * (latMax - latMin) / 7.0;
      double x = lon, y = lat, z = 210.0 + 45.0 * k;
      int ok = 0;
      // TRUE selects ground to image. The call overwrites x and y with the pixel, so the reference
      // below starts again from lon and lat.
      ASSERT_TRUE(GDALRPCTransform(transformer, TRUE, 1, &x, &y, &z, &ok));
      ASSERT_TRUE(ok);
      worst = std::max(worst, (Eigen::Vector2d(x, y) - project(lon, lat, 210.0 + 45.0 * k)).norm());
    }
  }
  GDALDestroyRPCTransformer(transformer);
  EXPECT_LT(worst, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, RpcFitter,
    ::testing::Values(PushbroomCase{"Nadir", 400, 400, 0.5, 500000.0, 0.0, 0.0},
                      PushbroomCase{"Forward", 600, 500, 0.5, 500000.0, 15.0, 3.0},
                      PushbroomCase{"BackwardWide", 4000, 3000, 0.5, 500000.0, -20.0, 5.0},
                      PushbroomCase{"LowOrbitSteep", 2000, 2000, 1.0, 200000.0, 25.0, -8.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quivane::testing
