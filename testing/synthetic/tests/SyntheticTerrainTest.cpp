// The truth surface and its ray caster: every hit lies on the surface and nothing is crossed before it.
#include <gtest/gtest.h>

#include <cmath>

#include "testing/synthetic/CSeededRandom.h"
#include "testing/synthetic/CSyntheticTerrain.h"

namespace quivane::testing {
namespace {

constexpr double kCentreX = 500000.0;
constexpr double kCentreY = 5000000.0;

CSyntheticTerrain MakeTerrain() {
  const SyntheticBox extent{kCentreX - 300.0, kCentreY - 250.0, kCentreX + 300.0, kCentreY + 250.0};
  return CSyntheticTerrain(7, SyntheticTerrainOptions(), kCentreX, kCentreY, extent, extent.Grown(-60.0));
}

TEST(SyntheticTerrain, HasHillsAndBuildingsOfTheAskedSize) {
  const CSyntheticTerrain terrain = MakeTerrain();
  double low = 1e9, high = -1e9;
  for (double y = kCentreY - 150.0; y <= kCentreY + 150.0; y += 5.0) {
    for (double x = kCentreX - 150.0; x <= kCentreX + 150.0; x += 5.0) {
      low = std::min(low, terrain.TerrainHeight(x, y));
      high = std::max(high, terrain.TerrainHeight(x, y));
    }
  }
  EXPECT_GT(high - low, 10.0) << "a 300 m window must not be flat";
  EXPECT_LT(high - low, 45.0);
  ASSERT_GE(terrain.Buildings().size(), 20u);
  for (const SyntheticBuilding& b : terrain.Buildings()) {
    const double ground = terrain.TerrainHeight(b.cx, b.cy);
    EXPECT_GE(b.zTop - ground, 5.0 - 1e-9);
    EXPECT_LE(b.zTop - ground, 15.0 + 6.0);  // plus the slope under the footprint
    EXPECT_EQ(terrain.BuildingAt(b.cx, b.cy), &b - terrain.Buildings().data());
    EXPECT_DOUBLE_EQ(terrain.Height(b.cx, b.cy), b.zTop);
  }
}

TEST(SyntheticTerrain, RasterFollowsTheHillsAndMatchesThemOnNodes) {
  const CSyntheticTerrain terrain = MakeTerrain();
  const SyntheticBox& e = terrain.Extent();
  // On a node the raster is the hill function (to float precision); between nodes within a few cm.
  EXPECT_NEAR(terrain.TerrainHeight(e.xmin + 17.0, e.ymin + 23.0),
              terrain.HillHeight(e.xmin + 17.0, e.ymin + 23.0), 1e-4);
  EXPECT_NEAR(terrain.TerrainHeight(e.xmin + 17.5, e.ymin + 23.5),
              terrain.HillHeight(e.xmin + 17.5, e.ymin + 23.5), 0.05);
  // Outside the raster the hills go on.
  EXPECT_DOUBLE_EQ(terrain.TerrainHeight(e.xmax + 1000.0, e.ymin),
                   terrain.HillHeight(e.xmax + 1000.0, e.ymin));
}

// Rays from a near and a far camera, vertical and slanted: the hit lies on the surface, and samples
// of the ray before the hit are all above it.
TEST(SyntheticTerrain, RaysHitTheFirstSurfaceTheyMeet) {
  const CSyntheticTerrain terrain = MakeTerrain();
  CSeededRandom random(3);
  int roofs = 0, walls = 0, ground = 0;
  for (int k = 0; k < 3000; ++k) {
    const double height = (k % 2) ? 400.0 : 500000.0;
    const double slant = (k % 3) * 0.25;
    const Eigen::Vector3d target(kCentreX + random.Uniform(-200.0, 200.0),
                                 kCentreY + random.Uniform(-150.0, 150.0), 250.0);
    const double azimuth = random.Uniform(0.0, 6.283);
    SyntheticRay ray;
    ray.direction = Eigen::Vector3d(slant * std::cos(azimuth), slant * std::sin(azimuth), -1.0).normalized();
    ray.origin = target - (height / -ray.direction.z()) * ray.direction;
    SyntheticHit hit;
    ASSERT_TRUE(terrain.Intersect(ray, hit));
    const Eigen::Vector3d& p = hit.point;
    switch (hit.kind) {
      case SyntheticHit::Kind::kGround:
        ++ground;
        EXPECT_NEAR(p.z(), terrain.Height(p.x(), p.y()), 1e-6);
        break;
      case SyntheticHit::Kind::kRoof:
        ++roofs;
        EXPECT_NEAR(p.z(), terrain.Buildings()[hit.building].zTop, 1e-6);
        break;
      case SyntheticHit::Kind::kWall:
        ++walls;
        EXPECT_GE(p.z(), terrain.TerrainHeight(p.x(), p.y()) - 1e-6);
        EXPECT_LE(p.z(), terrain.Buildings()[hit.building].zTop + 1e-6);
        break;
    }
    EXPECT_LT(hit.normal.dot(ray.direction), 0.0);
    for (double f = 0.0; f < 0.999; f += 0.01) {
      const double t = hit.t - (1.0 - f) * 20.0;  // the last 20 m of the ray before the hit
      const Eigen::Vector3d q = ray.origin + t * ray.direction;
      ASSERT_GE(q.z(), terrain.Height(q.x(), q.y()) - 1e-6)
          << "ray crossed the surface before its hit, ray " << k;
    }
  }
  EXPECT_GT(ground, 1000);
  EXPECT_GT(roofs, 100);
  EXPECT_GT(walls, 10);
}

TEST(SyntheticTerrain, UpwardRaysAndRaysOutsideMiss) {
  const CSyntheticTerrain terrain = MakeTerrain();
  SyntheticHit hit;
  SyntheticRay up;
  up.origin = Eigen::Vector3d(kCentreX, kCentreY, 400.0);
  up.direction = Eigen::Vector3d(0.0, 0.0, 1.0);
  EXPECT_FALSE(terrain.Intersect(up, hit));
  SyntheticRay outside;
  outside.origin = Eigen::Vector3d(kCentreX + 5000.0, kCentreY, 400.0);
  EXPECT_FALSE(terrain.Intersect(outside, hit));
}

}  // namespace
}  // namespace quivane::testing
