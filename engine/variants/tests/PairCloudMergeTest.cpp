// The fusion of pair clouds: the cell filter, the points of a grid with their colours, and the
// driver on clouds sampled from the synthetic scene's truth.
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/stages/tests/AreaTestSupport.h"
#include "engine/variants/MergePairClouds.h"
#include "testing/synthetic/CSyntheticScene.h"

namespace {

struct ImageReleaser {
  void operator()(IplImage* image) const { cvReleaseImage(&image); }
};
using ImagePtr = std::unique_ptr<IplImage, ImageReleaser>;

ImagePtr Grid(int width, int height, float value) {
  IplImage* grid = cvCreateImage(cvSize(width, height), IPL_DEPTH_32F, 1);
  cvSet(grid, cvScalar(value));
  return ImagePtr(grid);
}

float& At(IplImage* grid, int x, int y) {
  return reinterpret_cast<float*>(grid->imageData + y * grid->widthStep)[x];
}

TEST(FilterCellHeights, FusesTwoOrMoreGridsCellByCell) {
  struct Case {
    const char* name;
    std::vector<float> values;  // one cell of each grid
    float expected;
  };
  const Case cases[] = {
      {"two agreeing, weighted to the first", {10.0f, 10.4f}, 10.1f},
      {"two apart", {10.0f, 11.0f}, kNoDataHeight},
      {"only the first", {10.0f, kNoDataHeight}, 10.0f},
      {"only the second", {kNoDataHeight, 11.0f}, 11.0f},
      {"neither", {kNoDataHeight, kNoDataHeight}, kNoDataHeight},
      {"three: the closest pair decides", {10.0f, 10.2f, 13.0f}, 10.1f},
      {"three: the closest pair decides, any order", {13.0f, 10.2f, 10.0f}, 10.1f},
      {"three: one value alone", {10.0f, kNoDataHeight, kNoDataHeight}, kNoDataHeight},
      {"three: none agree", {10.0f, 11.0f, 12.0f}, kNoDataHeight},
      {"four: a pair beside an outlier", {kNoDataHeight, 20.0f, 10.0f, 10.4f}, 10.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ImagePtr> owned;
    std::vector<IplImage*> grids;
    for (float value : c.values) {
      owned.push_back(Grid(3, 2, value));
      grids.push_back(owned.back().get());
    }
    ImagePtr fused(FilterCellHeights(grids, -0.5));  // the tolerance's magnitude counts
    ASSERT_NE(fused, nullptr);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_NEAR(At(fused.get(), x, y), c.expected, 1e-5);
  }
}

TEST(FilterCellHeights, TakesTheGridsOfTheFirstGridsSize) {
  ImagePtr a = Grid(4, 3, 10.0f), b = Grid(5, 3, 50.0f), c = Grid(4, 3, 10.4f);
  EXPECT_EQ(FilterCellHeights({}, 0.5), nullptr);
  EXPECT_EQ(FilterCellHeights({nullptr, nullptr}, 0.5), nullptr);
  // One grid of the size: a copy of it.
  ImagePtr alone(FilterCellHeights({nullptr, a.get(), b.get()}, 0.5));
  ASSERT_NE(alone, nullptr);
  EXPECT_NE(alone.get(), a.get());
  EXPECT_EQ(At(alone.get(), 3, 2), 10.0f);
  // The differently sized grid is passed over: a and c fuse.
  ImagePtr fused(FilterCellHeights({a.get(), b.get(), c.get()}, 0.5));
  ASSERT_NE(fused, nullptr);
  EXPECT_EQ(fused->width, 4);
  EXPECT_NEAR(At(fused.get(), 0, 0), 10.1f, 1e-5);
}

// A camera straight down from 1000 above (0, 0) with 1 pixel per ground unit, its image 100 x 50
// pixels: ground (x, y) is seen at column 49.5 + x, row 24.5 - y.
fenx::COrientation Camera() {
  fenx::COrientation camera;
  camera.SetInterior(100, 50, 10.0, 0.01, 49.5, 24.5);
  camera.SetN(Wml::Point3<double>(0.0, 0.0, 1000.0));
  return camera;
}

// A colour image 100 x 50 whose pixel (c, r) holds blue c, green r, red 200.
ImagePtr ColourImage() {
  IplImage* image = cvCreateImage(cvSize(100, 50), IPL_DEPTH_8U, 3);
  for (int r = 0; r < 50; ++r)
    for (int c = 0; c < 100; ++c) {
      unsigned char* bgr = reinterpret_cast<unsigned char*>(image->imageData + r * image->widthStep) + 3 * c;
      bgr[0] = static_cast<unsigned char>(c), bgr[1] = static_cast<unsigned char>(r), bgr[2] = 200;
    }
  return ImagePtr(image);
}

TEST(ColorPointsFromImage, OnePointPerValidCellAtItsCentreColouredFromTheNearestPixel) {
  // A grid of 1 x 4 cells of 0.5 whose west edge lies where the camera sees the columns below.
  ImagePtr grid = Grid(4, 1, 2.0f);
  At(grid.get(), 2, 0) = kNoDataHeight;
  const double offset[3] = {-40.0, 10.0, -2.0};
  // Cell centres at x = -49.6 + 0.25 + 0.5 c: columns 0.15, 0.65, (none), 1.65 of the image.
  const double geoTransform[6] = {-9.6, 0.5, 0.0, -9.75, 0.0, -0.5};
  ImagePtr image = ColourImage();
  vtkPolyData* cloud = ColorPointsFromImage(grid.get(), geoTransform, image.get(), Camera(), offset);
  ASSERT_NE(cloud, nullptr);
  ASSERT_EQ(cloud->GetNumberOfPoints(), 3);
  EXPECT_EQ(cloud->GetNumberOfCells(), 0);
  double point[3];
  cloud->GetPoint(0, point);
  EXPECT_DOUBLE_EQ(point[0], -9.35);  // relative to the offset, at the cell's centre
  EXPECT_DOUBLE_EQ(point[1], -10.0);
  EXPECT_DOUBLE_EQ(point[2], 2.0);
  auto* rgb = vtkUnsignedCharArray::SafeDownCast(cloud->GetPointData()->GetScalars());
  ASSERT_NE(rgb, nullptr);
  EXPECT_STREQ(rgb->GetName(), "RGB");
  ASSERT_EQ(rgb->GetNumberOfTuples(), 3);
  // Columns 0.15 and 0.65 round to 0 and 1; the row (24.5 - 0) rounds to the even 24.
  EXPECT_EQ(rgb->GetValue(0), 200);
  EXPECT_EQ(rgb->GetValue(1), 24);
  EXPECT_EQ(rgb->GetValue(2), 0);
  EXPECT_EQ(rgb->GetValue(5), 1);
  EXPECT_EQ(rgb->GetValue(8), 2);
  cloud->Delete();
  EXPECT_EQ(ColorPointsFromImage(nullptr, geoTransform, image.get(), Camera(), offset), nullptr);
}

TEST(ColorPointsFromImage, PointsSeenOutsideTheImageAreBlack) {
  // Columns -0.2 (outside), 0.4 (pixel 0), 98.7 (pixel 99), 99.7 (rounds to 100: outside).
  struct Case {
    double column;
    bool black;
  };
  for (const Case c : {Case{-0.2, true}, Case{0.4, false}, Case{98.7, false}, Case{99.7, true}}) {
    ImagePtr grid = Grid(1, 1, 0.0f);
    const double geoTransform[6] = {c.column - 49.5 - 0.5, 1.0, 0.0, 0.5, 0.0, -1.0};
    ImagePtr image = ColourImage();
    vtkPolyData* cloud = ColorPointsFromImage(grid.get(), geoTransform, image.get(), Camera(), nullptr);
    ASSERT_NE(cloud, nullptr);
    const double* rgb = cloud->GetPointData()->GetScalars()->GetTuple3(0);
    EXPECT_EQ(rgb[0] == 0.0 && rgb[1] == 0.0 && rgb[2] == 0.0, c.black) << c.column;
    cloud->Delete();
  }
  // Without a colour image the points carry no colours.
  ImagePtr grid = Grid(2, 2, 1.0f);
  const double geoTransform[6] = {0.0, 1.0, 0.0, 0.0, 0.0, -1.0};
  vtkPolyData* plain = ColorPointsFromImage(grid.get(), geoTransform, nullptr, Camera(), nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetNumberOfPoints(), 4);
  EXPECT_EQ(plain->GetPointData()->GetScalars(), nullptr);
  plain->Delete();
}

// Points scattered at random over a square of the scene's area, on its truth surface plus noise,
// relative to `offset`.
vtkSmartPointer<vtkPolyData> TruthCloud(const quivane::testing::CSyntheticScene& scene, const double* offset,
                                        double x0, double y0, double side, int count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> along(0.0, side);
  std::normal_distribution<double> noise(0.0, 0.02);
  auto points = vtkSmartPointer<vtkPoints>::New();
  for (int i = 0; i < count; ++i) {
    const double x = x0 + along(random), y = y0 + along(random);
    points->InsertNextPoint(x - offset[0], y - offset[1],
                            scene.TruthHeight(x, y) + noise(random) - offset[2]);
  }
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  return cloud;
}

TEST(MergePairClouds, PassesOverEmptyCloudsAndHandsBackALoneOne) {
  auto empty = vtkSmartPointer<vtkPolyData>::New();
  empty->SetPoints(vtkSmartPointer<vtkPoints>::New());
  const double offset[3] = {0, 0, 0};
  EXPECT_EQ(MergePairClouds({}, 1.0, nullptr, Camera(), offset, 0), nullptr);
  EXPECT_EQ(MergePairClouds({nullptr, empty}, 1.0, nullptr, Camera(), offset, 0), nullptr);
  auto alone = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->InsertNextPoint(1, 2, 3);
  alone->SetPoints(points);
  EXPECT_EQ(MergePairClouds({empty, alone, nullptr}, 1.0, nullptr, Camera(), offset, 0), alone.GetPointer());
  EXPECT_EQ(alone->GetNumberOfPoints(), 1);
}

// How far the merged points lie from the truth surface, on open ground, with each point where the
// fusion placed it and moved by (dx, dy).
double RmsFromTruth(const quivane::testing::CSyntheticScene& scene, vtkPolyData* cloud, const double* offset,
                    double dx, double dy, int& used) {
  double sum = 0.0;
  used = 0;
  for (vtkIdType id = 0; id < cloud->GetNumberOfPoints(); ++id) {
    double p[3];
    cloud->GetPoint(id, p);
    const double x = p[0] + offset[0] + dx, y = p[1] + offset[1] + dy;
    if (!area_tests::IsOpenGround(scene, x, y)) continue;
    const double error = p[2] + offset[2] - scene.TruthHeight(x, y);
    sum += error * error;
    ++used;
  }
  return used ? std::sqrt(sum / used) : 0.0;
}

// Two pair clouds of the same hillside fuse into points on the truth; a third with fewer points
// than the gridder's passes takes no part. A grid value is the height at its cell's centre: the
// same points moved to their cells' north-west corners miss the truth by the slope times half a
// cell, so the points belong at the centres.
TEST(MergePairClouds, FusedPointsLieOnTheTruthAtTheirCellCentres) {
  quivane::testing::CSyntheticScene scene(quivane::testing::SyntheticSceneOptions::Small());
  const quivane::testing::SyntheticBox box = scene.AreaBounds();
  const double x0 = box.xmin, y0 = box.ymin, side = 40.0;
  const double offset[3] = {x0 + 10.0, y0 + 20.0, 0.0};
  const double cell = 2.0;
  auto first = TruthCloud(scene, offset, x0, y0, side, 4000, 1);
  auto second = TruthCloud(scene, offset, x0, y0, side, 3000, 2);
  auto sparse = TruthCloud(scene, offset, x0, y0, side, 7, 3);
  ImagePtr image = ColourImage();
  vtkPolyData* merged = MergePairClouds({first, sparse, second}, cell, image.get(), Camera(), offset, 0);
  ASSERT_NE(merged, nullptr);
  ASSERT_NE(merged, first.GetPointer());
  EXPECT_GT(merged->GetNumberOfPoints(), 200);
  EXPECT_EQ(merged->GetPointData()->GetScalars()->GetNumberOfTuples(), merged->GetNumberOfPoints());

  int atCentres = 0, atCorners = 0;
  const double centreRms = RmsFromTruth(scene, merged, offset, 0.0, 0.0, atCentres);
  const double cornerRms = RmsFromTruth(scene, merged, offset, -cell / 2, cell / 2, atCorners);
  RecordProperty("centre_rms_mm", static_cast<int>(centreRms * 1000));
  RecordProperty("corner_rms_mm", static_cast<int>(cornerRms * 1000));
  EXPECT_GT(atCentres, 100);
  EXPECT_LT(centreRms, 0.03);
  EXPECT_LT(centreRms, 0.5 * cornerRms);
  merged->Delete();

  // The parallel gridder gives the same cloud.
  vtkPolyData* parallel = MergePairClouds({first, sparse, second}, cell, image.get(), Camera(), offset, 1);
  ASSERT_NE(parallel, nullptr);
  int used = 0;
  EXPECT_DOUBLE_EQ(RmsFromTruth(scene, parallel, offset, 0.0, 0.0, used), centreRms);
  parallel->Delete();
}

}  // namespace
