// Partner ranking, the orderings by score, the stereo pair choice and the placement of a tile.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/AreaSetupOptions.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CCellCentreSurfaceSampler.h"
#include "engine/reconstruction/TileFootprint.h"
#include "engine/reconstruction/tests/CAreaVorlerTestAccess.h"
#include "platform/photogrammetry/CPgon.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

// A frame camera of 1000 x 1000 pixels of 0.01 mm behind a 50 mm lens at `centre`, turned by the
// Euler angles (x, y, z order, radians).
std::unique_ptr<fenx::COrientation> Camera(const Wml::Point3<double>& centre, double ax = 0.0,
                                           double ay = 0.0, double az = 0.0) {
  auto orientation = std::make_unique<fenx::COrientation>();
  orientation->SetInterior(1000, 1000, 50.0, 0.01, 499.5, 499.5);
  orientation->SetN(centre);
  Wml::Matrix3<double> rotation;
  rotation.FromEulerAnglesXYZ(ax, ay, az);
  orientation->SetRotMat(rotation);
  return orientation;
}

imageStruct Record(const fenx::COrientation* orientation, int index) {
  imageStruct record;
  record.pOrientation = const_cast<fenx::COrientation*>(orientation);
  record.index = index;
  record.name.Format("image%d", index);
  record.width = record.height = 1000;
  return record;
}

// Ranks the partners of images[0] for the ground point as a reconstructor with these parameters does.
void RankPartners(const Reconstruction_Parameters& params, CArray<imageStruct>& images,
                  const Wml::Point3<double>& ground) {
  CAreaVorler area;
  area.SetReconstructionParameters(params);
  CAreaVorlerTestAccess::OrderSlaves(area, images, ground);
}

Reconstruction_Parameters Ranking(bool fiducialPenalty, int multiView) {
  Reconstruction_Parameters params;
  params.baselineFactor = 0.3;
  params.fiducialPenalty = fiducialPenalty;
  params.angularPenalty = 2.0;
  params.multiView = multiView;
  return params;
}

// Baseline B from a master at height 1000 over the ground point (0, 0, 0) for the ratio
// B / D = r, D being the distance from the base's midpoint to the ground point.
double BaselineForRatio(double r) { return std::sqrt(r * r * 1e6 / (1.0 - r * r / 4.0)); }

}  // namespace

TEST(OrderSlaves, WantedBaselineAndEqualAttitudeScoreOne) {
  const Wml::Point3<double> ground(0, 0, 0);
  auto master = Camera({0, 0, 1000});
  auto ideal = Camera({BaselineForRatio(0.3), 0, 1000});
  auto half = Camera({BaselineForRatio(0.15), 0, 1000});                           // score 1 - 0.15
  auto turned = Camera({BaselineForRatio(0.3), 0, 1000}, 0.0, 0.0, 50 * kDegree);  // beyond 45 degrees
  auto far = Camera({BaselineForRatio(1.9), 0, 1000});  // |0.3 - 1.9| > 1: negative
  CArray<imageStruct> images;
  images.Add(Record(master.get(), 0));
  images.Add(Record(turned.get(), 1));
  images.Add(Record(far.get(), 2));
  images.Add(Record(half.get(), 3));
  images.Add(Record(ideal.get(), 4));
  RankPartners(Ranking(false, 10), images, ground);

  ASSERT_EQ(images.GetSize(), 5);
  EXPECT_EQ(images[0].index, 0);
  EXPECT_EQ(images[0].score, 1e11);
  EXPECT_EQ(images[1].index, 4);
  EXPECT_NEAR(images[1].score, 1.0, 1e-12);
  EXPECT_EQ(images[2].index, 3);
  EXPECT_NEAR(images[2].score, 0.85, 1e-12);
  EXPECT_EQ(images[3].index, 1);  // attitude beyond the limit: 0, behind every positive score
  EXPECT_EQ(images[3].score, 0.0);
  EXPECT_EQ(images[4].index, 2);
  EXPECT_LT(images[4].score, 0.0);
}

TEST(OrderSlaves, AttitudeDifferencesWrapAroundAFullTurn) {
  // 175 and -175 degrees about z differ by 10 degrees: score 1 - (10 / 45)^2.
  const Wml::Point3<double> ground(0, 0, 0);
  auto master = Camera({0, 0, 1000}, 0.0, 0.0, 175 * kDegree);
  auto candidate = Camera({BaselineForRatio(0.3), 0, 1000}, 0.0, 0.0, -175 * kDegree);
  CArray<imageStruct> images;
  images.Add(Record(master.get(), 0));
  images.Add(Record(candidate.get(), 1));
  RankPartners(Ranking(false, 0), images, ground);
  EXPECT_NEAR(images[1].score, 1.0 - std::pow(10.0 / 45.0, 2.0), 1e-9);
}

TEST(OrderSlaves, FiducialPenaltyDependsOnWhereTheGroundPointFalls) {
  // A short base (ratio 0.08, about 80 m) so that the ground point stays on both images.
  const double baseline = BaselineForRatio(0.08);
  auto master = Camera({0, 0, 1000});
  auto candidate = Camera({baseline, 0, 1000});
  auto rank = [&](bool penalty, const Wml::Point3<double>& ground) {
    CArray<imageStruct> images;
    images.Add(Record(master.get(), 0));
    images.Add(Record(candidate.get(), 1));
    RankPartners(Ranking(penalty, 0), images, ground);
    return images[1].score;
  };
  // Without the penalty only the baseline and attitude count; the ratio changes a little with the
  // ground point, so compare two points at the same distance from the base's midpoint.
  EXPECT_DOUBLE_EQ(rank(false, {baseline / 2 - 30, 0, 0}), rank(false, {baseline / 2 + 30, 0, 0}));
  EXPECT_NEAR(rank(false, {0, 0, 0}), 1.0 - 0.22, 1e-12);
  // With it, the image half-size L is 5 mm (100 m on the ground): r0 = 0 at the master's centre and
  // ri = the candidate's distance from its centre, so the score is (1 - ri / L / 2) (1 - 0.22).
  const double ri = baseline * 50.0 / 1000.0;  // mm on the image plane
  EXPECT_NEAR(rank(true, {0, 0, 0}), (1.0 - (ri / 5.0) / 2.0) * (1.0 - 0.22), 1e-9);
  // A ground point outside the master's image scores 0.
  EXPECT_EQ(rank(true, {-150, 0, 0}), 0.0);
}

TEST(OrderSlaves, MultiViewKeepsTheBestPartnersScores) {
  const Wml::Point3<double> ground(0, 0, 0);
  std::vector<std::unique_ptr<fenx::COrientation>> cameras;
  cameras.push_back(Camera({0, 0, 1000}));
  const double ratios[5] = {0.2, 0.3, 0.5, 0.1, 0.6};
  for (double r : ratios) cameras.push_back(Camera({BaselineForRatio(r), 0, 1000}));
  CArray<imageStruct> images;
  for (size_t i = 0; i < cameras.size(); ++i) images.Add(Record(cameras[i].get(), static_cast<int>(i)));
  RankPartners(Ranking(false, 2), images, ground);
  EXPECT_EQ(images[0].index, 0);
  EXPECT_EQ(images[1].index, 2);  // ratio 0.3
  EXPECT_NEAR(images[1].score, 1.0, 1e-12);
  for (int i = 2; i < 6; ++i) EXPECT_EQ(images[i].score, 0.0) << i;
}

TEST(ScoreOrderings, AreStrictWeakOrderingsWithTheIndexAsTieBreak) {
  imageStruct a, b;
  a.score = b.score = 0.5;
  a.index = 3;
  b.index = 7;
  EXPECT_EQ(CompareStereoPairScore(&a, &b), -1);
  EXPECT_EQ(CompareStereoPairScore(&b, &a), 1);
  EXPECT_EQ(CompareImageScoreDescending(&a, &b), -1);
  EXPECT_EQ(CompareStereoPairScore(&a, &a), 0);
  EXPECT_EQ(CompareImageScoreDescending(&a, &a), 0);
  b.score = 0.6;
  EXPECT_EQ(CompareStereoPairScore(&a, &b), -1);
  EXPECT_EQ(CompareImageScoreDescending(&a, &b), 1);

  CArray<imageStruct> images;
  const double scores[6] = {0.4, 0.1, 0.4, 0.9, 0.1, 0.4};
  for (int i = 0; i < 6; ++i) {
    imageStruct record;
    record.score = scores[i];
    record.index = 10 - i;
    images.Add(record);
  }
  SortImagesByScore(images, CompareStereoPairScore);
  const int expected[6] = {6, 9, 5, 8, 10, 7};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(images[i].index, expected[i]) << i;
}

namespace {

// Candidates over the tile centre (0, 0, 0), all at height 1000, in the given order.
struct PairScene {
  std::vector<std::unique_ptr<fenx::COrientation>> cameras;
  TileFootprint footprint;
  void Add(double x, double y, double az = 0.0, double ax = 0.0) {
    cameras.push_back(Camera({x, y, 1000}, ax, 0.0, az));
    footprint.candidates.Add(Record(cameras.back().get(), static_cast<int>(cameras.size()) - 1));
  }
};

}  // namespace

TEST(ChooseStereoPairs, BaselineRatioUpTo08Passes) {
  struct Case {
    double ratio;
    bool passes;
  };
  const Case cases[] = {{0.05, true}, {0.3, true}, {0.79, true}, {0.81, false}, {1.5, false}};
  for (const Case& c : cases) {
    // The pair's base is centred over the tile: distance from its midpoint = 1000.
    PairScene scene;
    const double baseline = c.ratio * 1000.0;
    scene.Add(-baseline / 2, 0);
    scene.Add(baseline / 2, 0);
    EXPECT_EQ(ChooseStereoPairs(scene.footprint, 0.3, 5, 3), c.passes ? 1 : 0) << c.ratio;
  }
}

TEST(ChooseStereoPairs, AttitudeLimitPerAngle) {
  struct Case {
    double az, ax;
    int comparedAngles;
    bool passes;
  };
  const Case cases[] = {
      {44 * kDegree, 0.0, 3, true},          {46 * kDegree, 0.0, 3, false}, {60 * kDegree, 0.0, 2, true},
      {60 * kDegree, 40 * kDegree, 2, true}, {0.0, 50 * kDegree, 2, false}, {179 * kDegree, 0.0, 3, false},
  };
  for (const Case& c : cases) {
    PairScene scene;
    scene.Add(-150, 0);
    scene.Add(150, 0, c.az, c.ax);
    EXPECT_EQ(ChooseStereoPairs(scene.footprint, 0.3, 5, c.comparedAngles), c.passes ? 1 : 0)
        << c.az / kDegree << " " << c.ax / kDegree << " " << c.comparedAngles;
  }
  // -170 and 170 degrees about z differ by 20 degrees.
  PairScene wrapped;
  wrapped.Add(-150, 0, -170 * kDegree);
  wrapped.Add(150, 0, 170 * kDegree);
  EXPECT_EQ(ChooseStereoPairs(wrapped.footprint, 0.3, 5, 3), 1);
}

TEST(ChooseStereoPairs, PairsOfTheBestCandidatesComeFirst) {
  PairScene scene;
  scene.Add(0, -150);               // A
  scene.Add(0, 150);                // B
  scene.Add(-150, 0);               // C
  scene.Add(150, 0, 90 * kDegree);  // D: turned, pairs with nobody
  EXPECT_EQ(ChooseStereoPairs(scene.footprint, 0.3, 2, 3), 2);
  const std::vector<std::pair<int, int>> all{{0, 1}, {0, 2}, {1, 2}};
  EXPECT_EQ(scene.footprint.pairs, all);
  EXPECT_EQ(ChooseStereoPairs(scene.footprint, 0.3, 10, 3), 3);
  EXPECT_EQ(ChooseStereoPairs(scene.footprint, 0.3, 0, 3), 0);

  PairScene two;
  two.Add(0, -150);
  two.Add(0, 150);
  EXPECT_EQ(ChooseStereoPairs(two.footprint, 0.3, 5, 3), 1);
}

namespace {

// A reference surface of 100 x 100 one-metre cells over (0..100, 0..100) with heights only in
// 13 x 13 blocks around given points; an area whose tile grid is the same, without reference mesh.
void UseProbeGrid(CAreaVorler& area) {
  CAreaVorlerTestAccess::SetTileGrid(area, {0.0, 1.0, 0.0, 100.0, 0.0, -1.0}, 100, 100, 1.0);
}

struct HeightBlock {
  double x, y, height;
};

GDALDatasetUniquePtr BlockSurface(const std::vector<HeightBlock>& blocks) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDatasetUniquePtr dataset(driver->Create("", 100, 100, 1, GDT_Float32, nullptr));
  double geoTransform[6] = {0.0, 1.0, 0.0, 100.0, 0.0, -1.0};
  dataset->SetGeoTransform(geoTransform);
  std::vector<float> cells(10000, static_cast<float>(kNoDataHeight));
  for (const HeightBlock& block : blocks) {
    const int column = static_cast<int>(block.x), row = static_cast<int>(100 - block.y);
    for (int r = row - 6; r <= row + 6; ++r)
      for (int c = column - 6; c <= column + 6; ++c)
        cells[static_cast<size_t>(r) * 100 + c] = static_cast<float>(block.height);
  }
  dataset->GetRasterBand(1)->SetNoDataValue(kNoDataHeight);
  EXPECT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 100, 100, cells.data(), 100, 100, GDT_Float32,
                                                0, 0),
            CE_None);
  return dataset;
}

}  // namespace

TEST(TileFootprint, ThreeProbesDecideTheTilesHeights) {
  // Tile (20, 20) of edge 40: corners c0 (20, 80), c1 (60, 80), c2 (60, 40), c3 (20, 40).
  const CvRect tile = cvRect(20, 20, 40, 40);
  struct Case {
    const char* name;
    double x, y;  // the one corner with a height (55 m)
    int produced;
    double heights[4];
  };
  const Case cases[] = {
      {"only c1 (x + s, y), which is no probe", 60, 80, 0, {kNoDataHeight, 55, kNoDataHeight, kNoDataHeight}},
      {"only c3 (x, y + s)", 20, 40, 1, {55, 55, 55, 55}},
      {"only c0 (x, y)", 20, 80, 1, {55, 55, 55, 55}},
  };
  for (const Case& c : cases) {
    auto dem = BlockSurface({{c.x, c.y, 55.0}});
    CCellCentreSurfaceSampler sampler(dem.get());
    CAreaVorler area;
    UseProbeGrid(area);
    TileFootprint footprint;
    EXPECT_EQ(BuildTileFootprint(CAreaVorlerTestAccess::TileContextOf(area), tile, sampler, footprint),
              c.produced)
        << c.name;
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(footprint.corners[i].Z(), c.heights[i]) << c.name << " corner " << i;
    EXPECT_EQ(footprint.corners[2].X(), 60.0);
    EXPECT_EQ(footprint.corners[2].Y(), 40.0);
  }
  // A corner with its own height keeps it; the others take the last probe's.
  auto dem = BlockSurface({{60, 80, 70.0}, {20, 40, 55.0}});
  CCellCentreSurfaceSampler sampler(dem.get());
  CAreaVorler area;
  UseProbeGrid(area);
  TileFootprint footprint;
  ASSERT_EQ(BuildTileFootprint(CAreaVorlerTestAccess::TileContextOf(area), tile, sampler, footprint), 1);
  EXPECT_EQ(footprint.fallbackHeight, 55.0);
  EXPECT_EQ(footprint.corners[0].Z(), 55.0);
  EXPECT_EQ(footprint.corners[1].Z(), 70.0);
  EXPECT_EQ(footprint.centre.X(), 40.0);
  EXPECT_EQ(footprint.centre.Y(), 60.0);
  EXPECT_EQ(footprint.groundBounds[0], 20.0);
  EXPECT_EQ(footprint.groundBounds[3], 80.0);
}

namespace {

// For a set-up area over flat ground at 100 m with nadir cameras at 1100 m (0.2 m pixels, 200 m
// footprints): the tile grid over its bounds, one cell per GSD, for the candidate choice of a tile.
void PrepareCandidateGrid(CAreaVorler& area) {
  const double* bounds = area.GetBounds();
  const double gsd = area.GetAvgGSD();
  CAreaVorlerTestAccess::SetTileGrid(area, {bounds[0], gsd, 0.0, bounds[3], 0.0, -gsd},
                                     static_cast<int>((bounds[1] - bounds[0]) / gsd),
                                     static_cast<int>((bounds[3] - bounds[2]) / gsd), 0.5);
}

}  // namespace

TEST(TileFootprint, CandidatesSeeTheCentreOrACornerAndSortByCentreDistance) {
  quivane::testing::TemporaryFolder folder("candidates");
  GDALAllRegister();
  const fs::path demPath = folder / "flat.tif";
  {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDataset* dem = driver->Create(demPath.c_str(), 200, 200, 1, GDT_Float32, nullptr);
    double geoTransform[6] = {0.0, 10.0, 0.0, 2000.0, 0.0, -10.0};
    dem->SetGeoTransform(geoTransform);
    std::vector<float> cells(40000, 100.0f);
    EXPECT_EQ(
        dem->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 200, 200, cells.data(), 200, 200, GDT_Float32, 0, 0),
        CE_None);
    GDALClose(dem);
  }
  std::vector<std::unique_ptr<fenx::COrientation>> cameras;
  std::vector<imageStruct> records;
  const double centres[][2] = {{1030, 1000}, {1000, 1000}, {900, 1000}, {1105, 1105}, {1000, 700}};
  for (const auto& c : centres) {
    cameras.push_back(Camera({c[0], c[1], 1100}));
    records.push_back(Record(cameras.back().get(), static_cast<int>(records.size())));
  }
  CArray<imageStruct*> images;
  for (imageStruct& record : records) images.Add(&record);

  const Wml::Point2<double> outline[4] = {{950, 950}, {1050, 950}, {1050, 1050}, {950, 1050}};
  CPgon polygon(outline, 4);
  CAreaVorler area;
  AreaSetupOptions setup;
  setup.avgGSD = 0.5;
  setup.areaName = "A";
  setup.outputFolder = (folder / "A").string();
  setup.images = &images;
  setup.refPath = demPath.string();
  setup.area = &polygon;
  ASSERT_EQ(area.SetUp(setup), 1);
  PrepareCandidateGrid(area);

  // The tile of 40 x 40 cells (20 m) whose corners are (990..1010, 990..1010).
  const CvRect tile = cvRect(80, 80, 40, 40);
  CCellCentreSurfaceSampler sampler(area.GetRefCopy(0));
  const TileContext context = CAreaVorlerTestAccess::TileContextOf(area);
  TileFootprint footprint;
  ASSERT_EQ(BuildTileFootprint(context, tile, sampler, footprint), 1);
  EXPECT_NEAR(footprint.centre.X(), 1000.0, 1e-9);
  EXPECT_NEAR(footprint.centre.Y(), 1000.0, 1e-9);
  EXPECT_NEAR(footprint.centre.Z(), 100.0, 1e-4);

  ASSERT_EQ(ChooseTileCandidates(context, footprint), 4);
  // Sorted by the distance of the tile centre from each image's centre (mm on the image plane).
  const char* expected[4] = {"image1", "image0", "image2", "image3"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(footprint.candidates[i].name, CString(expected[i])) << i;
  EXPECT_NEAR(footprint.candidates[0].score, 0.0, 1e-9);
  EXPECT_NEAR(footprint.candidates[1].score, 30.0 * 50.0 / 1000.0, 1e-6);
  // image3 sees only the tile's corner (1010, 1010); its score still measures the centre, which
  // lies outside its 5 mm half-size.
  EXPECT_NEAR(footprint.candidates[3].score, std::hypot(105.0, 105.0) * 0.05, 1e-6);
  // Indices are positions in the area's image list (image4, 300 m away, was never selected).
  EXPECT_EQ(footprint.candidates[3].index, 3);

  ASSERT_EQ(ChooseStereoPairs(footprint, 0.3, 2, 3), 2);
  SetTileLocalFrame(context, footprint);
  // The origin is the projection centre of the first image of the first pair, at height 0.
  EXPECT_EQ(footprint.origin[0], 1000.0);
  EXPECT_EQ(footprint.origin[1], 1000.0);
  EXPECT_EQ(footprint.origin[2], 0.0);
  EXPECT_NEAR(footprint.localBounds[0], -10.0, 1e-9);
  EXPECT_NEAR(footprint.localBounds[1], 10.0, 1e-9);
  EXPECT_NEAR(footprint.localBounds[2], -10.0, 1e-9);
  EXPECT_NEAR(footprint.localBounds[3], 10.0, 1e-9);
  EXPECT_EQ(footprint.rasterGeoTransform[1], 0.5);
  EXPECT_EQ(footprint.rasterGeoTransform[5], -0.5);
}
