// Tests of the multiscale curvature ground filter: terrain kept, raised objects removed, the LAS
// files it reads and writes, its refusals and its abort.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gridlib/CMCCGroundFilter.h"
#include "platform/gridlib/MCCSurface.h"
#include "platform/las/CLasReader.h"
#include "platform/las/CLasWriter.h"
#include "testing/TemporaryFolder.h"

using quivane::testing::TemporaryFolder;

namespace {

// A grid of points, one per metre, over rolling hills with two box buildings (10 m and 6 m high)
// and a 2 m car-sized block; raised[i] marks the points on an object.
struct Scene {
  // Parallel arrays, row by row: index i means the same point in all of them and in the ground
  // bytes that Classify fills.
  std::vector<double> x, y, z;
  std::vector<bool> raised;
};

// The slope is at most 4 / 25 + 0.02 = 0.18 in x and about 3 / 19 = 0.16 in y, so between points 1
// m apart the ground changes far less than the 2 m step of the lowest box.
double Terrain(double x, double y) {
  return 100.0 + 4.0 * std::sin(x / 25.0) + 3.0 * std::cos(y / 19.0) + 0.02 * x;
}

Scene MakeScene(int size = 120) {
  struct Box {
    double x0, y0, x1, y1, height;
  };
  // Column and row bounds, both ends included, without overlaps: 22 * 19 = 418, 19 * 26 = 494 and
  // 5 * 4 = 20 raised points. A scene of size 60 holds just the first box, and one of 30 or less
  // holds none.
  const Box boxes[] = {{20, 30, 41, 48, 10.0}, {70, 65, 88, 90, 6.0}, {95, 15, 99, 18, 2.0}};
  Scene scene;
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      const double x = 1000.0 + column, y = 2000.0 + row;
      double z = Terrain(x, y);
      bool raised = false;
      for (const Box& box : boxes) {
        if (column >= box.x0 && column <= box.x1 && row >= box.y0 && row <= box.y1) {
          z += box.height;
          raised = true;
        }
      }
      scene.x.push_back(x), scene.y.push_back(y), scene.z.push_back(z), scene.raised.push_back(raised);
    }
  }
  return scene;
}

// Returns void because the ASSERT macros need it; a failed one leaves this helper but not the test
// that called it.
void WriteLas(const std::filesystem::path& path, const Scene& scene) {
  LasHeader header;
  header.offset[0] = 1000.0, header.offset[1] = 2000.0;
  CLasWriter writer;
  ASSERT_TRUE(writer.Open(path, header));
  for (std::size_t i = 0; i < scene.x.size(); ++i) {
    LasPoint point;
    point.x = scene.x[i], point.y = scene.y[i], point.z = scene.z[i];
    ASSERT_TRUE(writer.WritePoint(point));
  }
  ASSERT_TRUE(writer.Close());
}

// Points 1 m apart with the scale of an urban ground type (2 x 1.6): objects up to about 25 m across.
TEST(CMCCGroundFilter, KeepsTheTerrainAndRemovesTheBuildings) {
  const Scene scene = MakeScene();
  std::vector<std::uint8_t> ground(scene.x.size());
  CMCCGroundFilter filter;
  ASSERT_EQ(1, filter.Classify(scene.x.data(), scene.y.data(), scene.z.data(), scene.x.size(), 3.2, 0.3,
                               ground.data(), nullptr, nullptr, nullptr));
  std::size_t terrain = 0, terrainRejected = 0, objects = 0, objectsKept = 0;
  for (std::size_t i = 0; i < ground.size(); ++i) {
    if (scene.raised[i]) {
      ++objects;
      objectsKept += ground[i];
    } else {
      ++terrain;
      terrainRejected += !ground[i];
    }
  }
  // Shares of misjudged points, cast first because integer division would give 0. With 932 object
  // points the 0.02 bound permits at most 18 kept ones, so keeping the whole 2 m block as ground
  // (20 points) already fails.
  const double typeI = double(terrainRejected) / terrain, typeII = double(objectsKept) / objects;
  EXPECT_LT(typeI, 0.10) << "ground points taken as objects";
  EXPECT_LT(typeII, 0.02) << "object points kept as ground";
  ASSERT_EQ(3u, filter.DomainIterations().size());
  for (int iterations : filter.DomainIterations()) EXPECT_GE(iterations, 1);
}

TEST(CMCCGroundFilter, RefusesBadParametersAndAcceptsNoPoints) {
  const Scene scene = MakeScene(10);
  std::vector<std::uint8_t> ground(scene.x.size());
  CMCCGroundFilter filter;
  // One bad argument per pair. NaN fails every ordered comparison, so a check such as scale <= 0
  // would let it pass.
  for (auto [scale, threshold] : {std::pair{0.0, 0.3}, {-1.0, 0.3}, {1.0, 0.0}, {NAN, 0.3}, {1.0, INFINITY}})
    EXPECT_EQ(0, filter.Classify(scene.x.data(), scene.y.data(), scene.z.data(), scene.x.size(), scale,
                                 threshold, ground.data(), nullptr, nullptr, nullptr))
        << scale << " " << threshold;
  // No points is a success with nothing to do, and the null arrays are then acceptable.
  EXPECT_EQ(1, filter.Classify(nullptr, nullptr, nullptr, 0, 1.0, 0.3, nullptr, nullptr, nullptr, nullptr));
  // A scale so small that the finest raster would be too large.
  EXPECT_EQ(0, filter.Classify(scene.x.data(), scene.y.data(), scene.z.data(), scene.x.size(), 1e-5, 0.3,
                               ground.data(), nullptr, nullptr, nullptr));
}

TEST(CMCCGroundFilter, ProcessWritesEveryPointWithItsClass) {
  TemporaryFolder folder("mcc");
  const Scene scene = MakeScene(60);
  WriteLas(folder / "in.las", scene);
  CMCCGroundFilter filter;
  ASSERT_EQ(1, filter.Process(1.6, 0.3, (folder / "in.las").c_str(), (folder / "out.las").c_str(), nullptr,
                              nullptr, nullptr));
  CLasReader reader;
  ASSERT_TRUE(reader.Open(folder / "out.las"));
  // The reader stops at this count, so the match also keeps i inside the scene's arrays in the
  // loop below.
  ASSERT_EQ(scene.x.size(), reader.Header().pointRecordCount);
  LasPoint point;
  std::size_t i = 0, groundOnBuilding = 0;
  while (reader.ReadPoint(point)) {
    // Neighbours in a row lie 1 m apart in x, so points written out of order fail here, while
    // 0.006 leaves room for rounding to the file's scaled integers.
    EXPECT_NEAR(scene.x[i], point.x, 0.006);
    EXPECT_NEAR(scene.z[i], point.z, 0.006);
    // In the LAS class codes 1 is unclassified and 2 is ground.
    ASSERT_TRUE(point.classification == 1 || point.classification == 2);
    groundOnBuilding += scene.raised[i] && point.classification == 2;
    ++i;
  }
  EXPECT_EQ(scene.x.size(), i);
  EXPECT_EQ(0u, groundOnBuilding);
}

TEST(CMCCGroundFilter, ProcessLeavesNoOutputOnFailureOrAbort) {
  TemporaryFolder folder("mcc");
  WriteLas(folder / "in.las", MakeScene(30));
  CMCCGroundFilter filter;
  const std::string in = (folder / "in.las").string(), out = (folder / "out.las").string();
  EXPECT_EQ(
      0, filter.Process(1.6, 0.3, (folder / "missing.las").c_str(), out.c_str(), nullptr, nullptr, nullptr));
  // Set before the call, so the abort is already pending when Process starts.
  int abort = 1;
  EXPECT_EQ(0, filter.Process(1.6, 0.3, in.c_str(), out.c_str(), nullptr, nullptr, &abort));
  EXPECT_EQ(0, filter.Process(1.6, 0.3, in.c_str(), (folder / "no" / "such" / "out.las").c_str(), nullptr,
                              nullptr, nullptr));
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(MCCSurface, ThinPlateSplineReproducesAPlaneAndFallsBackOnALine) {
  std::vector<float> dx = {-1, 1, 0, 0, 2, -2}, dy = {0, 0, -1, 1, 2, 1};
  std::vector<double> z;
  // A plane with the value 5 at the origin, where no sample lies; a thin-plate spline has a linear
  // part and so can carry a plane.
  for (std::size_t i = 0; i < dx.size(); ++i) z.push_back(5.0 + 0.5 * dx[i] - 0.25 * dy[i]);
  EXPECT_NEAR(5.0, gridlib::ThinPlateSplineAtOrigin(dx, dy, z), 0.05);
  // Samples on one line: the inverse-square-distance mean of the two nearest, symmetric ones.
  EXPECT_NEAR(3.0, gridlib::ThinPlateSplineAtOrigin({-1, 1, 3}, {0, 0, 0}, {2.0, 4.0, 3.0}), 0.2);
}

}  // namespace
