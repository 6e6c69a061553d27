// What a program that links the shared library reaches through the reconstructor's header alone:
// the reference-surface sampler under the name its callers know it by.
#include <gtest/gtest.h>

#include "engine/reconstruction/CAreaVorler.h"

TEST(PublicHeader, ReachesTheReferenceSurfaceSamplerAsCDemUtils) {
  // A sampler without a dataset converts the positions of the grid it is given, and has no height.
  CDemUtils grid(nullptr, 0.0, nullptr);
  const double geoTransform[6] = {1000.0, 2.0, 0.0, 5000.0, 0.0, -2.0};
  grid.SetGrid(geoTransform, 10, 10);
  const Wml::Point3<double> corner = grid.PixelToGroundPoint(Wml::Point2<double>(3.0, 4.0));
  EXPECT_DOUBLE_EQ(corner.X(), 1006.0);
  EXPECT_DOUBLE_EQ(corner.Y(), 4992.0);
  Wml::Point3<double> point(1006.0, 4992.0, 12.0);
  EXPECT_FALSE(grid.SetPointHeight(point));
  EXPECT_EQ(point.Z(), -9999.0);
  EXPECT_EQ(grid.GetDemHeight(Wml::Point2<double>(1006.0, 4992.0)), -9999.0);
}
