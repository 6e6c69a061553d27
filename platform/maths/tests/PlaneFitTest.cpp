/*
 * Checks the plane fit on noisy points with large coordinates, then on input that fixes no plane.
 * The sign of an eigenvector is arbitrary, so normals and directions are compared through absolute
 * values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/maths/OrthogonalPlaneFit.h"

namespace {

using V = Wml::Vector3<double>;

TEST(WmlOrthogonalPlaneFit, RecoversATiltedPlaneAtMapCoordinates) {
  // Points of the plane z = 0.1 x - 0.2 y + c around a UTM-sized centre, with small noise.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> spread(-50.0, 50.0);
  std::normal_distribution<double> noise(0.0, 0.01);
  const V centre(500000.0, 4600000.0, 250.0);
  std::vector<V> points;
  for (int i = 0; i < 400; ++i) {
    // Doubling the range of dx makes x the direction of largest spread, which the last check on u
    // relies on.
    const double dx = spread(random) * 2.0, dy = spread(random);
    points.push_back(centre + V(dx, dy, 0.1 * dx - 0.2 * dy + noise(random)));
  }
  V origin, normal, u, v;
  ASSERT_TRUE(Wml::OrthogonalPlaneFit(static_cast<int>(points.size()), points.data(), origin, normal, u, v));

  V expected(-0.1, 0.2, 1.0);
  expected.Normalize();
  EXPECT_NEAR(std::fabs(normal.Dot(expected)), 1.0, 1e-6);
  // The origin is the centroid of the random sample, not the centre itself, hence the wide
  // tolerance.
  EXPECT_NEAR((origin - centre).Length(), 0.0, 5.0);
  EXPECT_NEAR(normal.Length(), 1.0, 1e-12);
  EXPECT_NEAR(u.Dot(normal), 0.0, 1e-12);
  EXPECT_NEAR(v.Dot(normal), 0.0, 1e-12);
  EXPECT_NEAR((u.Cross(v) - normal).Length(), 0.0, 1e-12);  // right-handed frame
  EXPECT_GT(std::fabs(u.X()), std::fabs(u.Y()));            // along the larger spread (x)
}

TEST(WmlOrthogonalPlaneFit, RefusesUndeterminedPlanes) {
  V origin(9, 9, 9), normal, u, v;
  const V three[] = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)};
  EXPECT_FALSE(Wml::OrthogonalPlaneFit(2, three, origin, normal, u, v));
  EXPECT_EQ(origin, V(9, 9, 9));  // nothing written
  // The template argument is spelled out because Real cannot be deduced from nullptr.
  EXPECT_FALSE(Wml::OrthogonalPlaneFit<double>(3, nullptr, origin, normal, u, v));

  const V line[] = {V(0, 0, 0), V(1, 1, 0), V(2, 2, 0), V(3, 3, 0)};
  EXPECT_FALSE(Wml::OrthogonalPlaneFit(4, line, origin, normal, u, v));
  // Though the fit is refused, u must still follow the line; dividing by sqrt(2) accounts for the
  // length of (1, 1, 0).
  EXPECT_NEAR(std::fabs(u.Dot(V(1, 1, 0))) / std::sqrt(2.0), 1.0, 1e-12);

  EXPECT_TRUE(Wml::OrthogonalPlaneFit(3, three, origin, normal, u, v));
  EXPECT_NEAR(std::fabs(normal.Z()), 1.0, 1e-12);
}

}  // namespace
