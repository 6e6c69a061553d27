// The tile pipeline for rational polynomial images on a synthetic satellite triplet with known
// truth: end to end through the tile loop the application drives (BuildCloud_7_RPC, algorithm 9)
// for 8-bit and UInt16 images, and its steps on their own (image choice, local origin, pixel frame,
// search range, matching size, refinement maps).
#include <gdal_alg.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>
#include <vtkPointLocator.h>
#include <vtkPolyData.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <regex>
#include <set>

#include "engine/clouds/TileInfoFile.h"
#include "engine/reconstruction/ReferenceMesh.h"
#include "engine/reconstruction/pipelines/CRpcPairRectifier.h"
#include "engine/reconstruction/pipelines/CRpcTileModels.h"
#include "engine/reconstruction/pipelines/CRpcTileRun.h"
#include "engine/reconstruction/pipelines/RpcPairMatching.h"
#include "engine/reconstruction/pipelines/tests/RpcTestSupport.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/reconstruction/stages/PairDisparity.h"
#include "engine/reconstruction/stages/RectifiedPair.h"
#include "engine/reconstruction/tests/CAreaVorlerTestAccess.h"
#include "engine/stereo/geometry/RefinePairRectification.h"
#include "platform/photogrammetry/ImagePtr.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

using quivane::testing::SyntheticSceneOptions;
using quivane::testing::TemporaryFolder;
using rpc_tests::CRpcImageSet;
using rpc_tests::CSyntheticRpcArea;
using rpc_tests::GeoTransformations;

constexpr double kAreaSide = 100.0;

// One scene for every test of this program, written on first use.
struct SharedScene {
  TemporaryFolder folder{"rpc-scene"};
  CSyntheticRpcArea area{SyntheticSceneOptions::Small(), folder.Path()};
};
std::unique_ptr<SharedScene> g_Scene;

CSyntheticRpcArea& Scene() {
  if (!g_Scene) g_Scene = std::make_unique<SharedScene>();
  return g_Scene->area;
}

class SceneEnvironment : public testing::Environment {
 public:
  void TearDown() override { g_Scene.reset(); }
};
testing::Environment* const g_Environment = testing::AddGlobalTestEnvironment(new SceneEnvironment);

std::vector<fs::path> FilesWithExtension(const fs::path& folder, const char* extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The abort flag of the cancel test, raised by its progress callback.
std::atomic<int*> g_CancelFlag{nullptr};
void CancelAfterTwoTiles(int started, int) {
  if (started >= 2) __atomic_store_n(g_CancelFlag.load(), 1, __ATOMIC_RELAXED);
}

// Runs the loop over the scene's square area.
Reconstruction_Results RunArea(CArray<imageStruct*>& images, const fs::path& output,
                               const Reconstruction_Parameters& p, const fs::path& logs = fs::path(),
                               int threads = 2, int* cancel = nullptr, ProgressFunc progress = nullptr) {
  CAreaVorler area;
  int noCancel = 0;
  EXPECT_EQ(Scene().Initialize(area, output, images, kAreaSide, cancel ? cancel : &noCancel, progress), 1);
  area.SetReconstructionParameters(p);
  area.BuildCloud_7_RPC(0, RECTIFICATION_PLAIN, threads, logs.empty() ? CString() : CString(logs.c_str()), 0);
  return area.GetResults();
}

// The step lines of every tile in the timing files: per tile, its lines with numbers and seconds
// removed.
std::vector<std::vector<std::string>> TileSteps(const fs::path& logFolder) {
  std::vector<std::vector<std::string>> tiles;
  const std::regex seconds(R"( - -?[0-9.]+ sec$)"), numbers(R"((Tile|Pair) -?\d+)"), names(R"(\(.*\))");
  for (const fs::path& file : FilesWithExtension(logFolder, ".txt")) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      line = std::regex_replace(std::regex_replace(std::regex_replace(line, seconds, ""), numbers, "$1 #"),
                                names, "(#)");
      if (line == "*** Tile # - START") tiles.emplace_back();
      if (!tiles.empty()) tiles.back().push_back(line);
    }
  }
  return tiles;
}

class RpcPipeline : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_TRUE(Scene().IsValid()); }
};

}  // namespace

// Every tile of the area gets a one-band .r5 and its 60-byte .dsmi that places it; the heights
// match the truth on open ground within 2 GSD.
TEST_P(RpcPipeline, TilesMatchTheTruth) {
  TemporaryFolder output("rpc-run");
  CRpcImageSet images(Scene().ImagePaths(GetParam()));
  ASSERT_TRUE(images.IsValid());
  const Reconstruction_Parameters params = CSyntheticRpcArea::Parameters();
  const Reconstruction_Results results = RunArea(images.Images(), output.Path(), params);

  EXPECT_EQ(results.success, 1);
  EXPECT_GE(results.tileCount, 4);
  EXPECT_EQ(results.tilesProduced, results.tileCount);
  EXPECT_GT(results.pointCount, 1000 * results.tileCount);

  const std::vector<fs::path> rasters = FilesWithExtension(output.Path(), ".r5");
  EXPECT_EQ(static_cast<int>(rasters.size()), results.tilesProduced);
  for (const fs::path& r5 : rasters) {
    fs::path dsmi = r5;
    dsmi.replace_extension(".dsmi");
    ASSERT_TRUE(fs::exists(dsmi)) << r5;
    EXPECT_EQ(fs::file_size(dsmi), static_cast<uintmax_t>(kDSMIFileSize));
    double cell = 0.0, bounds[6] = {};
    ASSERT_EQ(ReadDSMI(dsmi.c_str(), &cell, bounds), 1);
    EXPECT_DOUBLE_EQ(cell, params.step);
    GDALDataset* dataset = GDALDataset::Open(r5.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
    ASSERT_TRUE(dataset) << r5;
    EXPECT_EQ(dataset->GetRasterCount(), 1) << r5;
    double gt[6];
    ASSERT_EQ(dataset->GetGeoTransform(gt), CE_None);
    EXPECT_NEAR(gt[0], bounds[0], 1e-6);
    EXPECT_NEAR(gt[3], bounds[3], 1e-6);
    EXPECT_NEAR(bounds[1] - bounds[0], params.tileSize * Scene().Gsd(),
                0.05 * params.tileSize * Scene().Gsd());
    // The scene's ground lies near 250 m: the bounds hold heights, not heights about an origin.
    EXPECT_GT(bounds[4], 200.0);
    EXPECT_LT(bounds[4], bounds[5]);
    EXPECT_LT(bounds[5], 300.0);
    GDALClose(dataset);
  }

  const rpc_tests::TileAccuracy accuracy = Scene().CompareTiles(output.Path(), kAreaSide);
  std::printf("%s: %d cells on open ground, RMSE %.3f m, median |error| %.3f m, mean error %+.3f m\n",
              GetParam() ? "UInt16" : "Byte", accuracy.smoothCells, accuracy.smoothRmse,
              accuracy.smoothMedianError, accuracy.smoothMeanError);
  EXPECT_LE(accuracy.smoothRmse, 2 * Scene().Gsd());
  EXPECT_GT(accuracy.smoothCells, 0.5 * kAreaSide * kAreaSide / (params.step * params.step));
}

// The timing files show each tile's steps in order, one pair per tile.
TEST_P(RpcPipeline, TimingFilesListEachTileStepsInOrder) {
  TemporaryFolder output("rpc-run"), logs("rpc-logs");
  CRpcImageSet images(Scene().ImagePaths(GetParam()));
  ASSERT_TRUE(images.IsValid());
  const Reconstruction_Results results =
      RunArea(images.Images(), output.Path(), CSyntheticRpcArea::Parameters(), logs.Path());

  const std::vector<std::string> expected = {
      "*** Tile # - START",  "Pairs Selection", "Images Opened",    "--- Pair # (#) - START",
      "Overlap Defined",     "Images Loaded",   "Images Rectified", "Images Converted to GrayScale",
      "Disparity Evaluated", "SGM Done",        "Filter 1 Done",    "3d Points generated",
      "Outliers Removed",    "Dealunay Done",   "PolyDataToDEM",    "*** Pair # - END",
      "*** Tile # - END"};
  const std::vector<std::vector<std::string>> tiles = TileSteps(logs.Path());
  ASSERT_GT(results.tileCount, 0);
  EXPECT_EQ(static_cast<int>(tiles.size()), results.tileCount);
  for (const std::vector<std::string>& steps : tiles) EXPECT_EQ(steps, expected);
}

INSTANTIATE_TEST_SUITE_P(Depths, RpcPipeline, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "UInt16" : "Byte");
                         });

// With multiView 0 no tile has a pair: every tile ends without output and is marked.
TEST(RpcPipelineRuns, NoPairNoTile) {
  ASSERT_TRUE(Scene().IsValid());
  TemporaryFolder output("rpc-nopair");
  CRpcImageSet images(Scene().ImagePaths(false));
  Reconstruction_Parameters params = CSyntheticRpcArea::Parameters();
  params.multiView = 0;
  const Reconstruction_Results results = RunArea(images.Images(), output.Path(), params);
  EXPECT_GT(results.tileCount, 0);
  EXPECT_EQ(results.tilesProduced, 0);
  EXPECT_EQ(results.success, 0);
  EXPECT_TRUE(FilesWithExtension(output.Path(), ".r5").empty());
  EXPECT_TRUE(FilesWithExtension(output.Path(), ".dsmi").empty());
  EXPECT_EQ(static_cast<int>(FilesWithExtension(output.Path(), ".skip").size()), results.tileCount);
}

// Once the abort flag is up no pair starts; tiles cut short leave no file and no marker.
TEST(RpcPipelineRuns, CancelLeavesNoPartialTile) {
  ASSERT_TRUE(Scene().IsValid());
  TemporaryFolder output("rpc-cancel");
  CRpcImageSet images(Scene().ImagePaths(false));
  int cancel = 0;
  g_CancelFlag = &cancel;
  const Reconstruction_Results results =
      RunArea(images.Images(), output.Path(), CSyntheticRpcArea::Parameters(), fs::path(), 1, &cancel,
              CancelAfterTwoTiles);
  EXPECT_EQ(cancel, 1);
  EXPECT_EQ(results.success, 0);
  EXPECT_EQ(results.tilesProduced, 2);
  EXPECT_EQ(FilesWithExtension(output.Path(), ".r5").size(), 2u);
  EXPECT_EQ(FilesWithExtension(output.Path(), ".dsmi").size(), 2u);
  EXPECT_TRUE(FilesWithExtension(output.Path(), ".skip").empty());
}

namespace {

// The scene's triplet behind an image whose centre pixel looks beyond a reference surface cut to
// the area: that image is seen (its right part covers the area) but its centre ray misses.
class RpcImageChoice : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Scene().IsValid());
    m_Triplet = std::make_unique<CRpcImageSet>(Scene().ImagePaths(false));
    ASSERT_TRUE(m_Triplet->IsValid());
    m_Shifted = *m_Triplet->Images()[1];
    m_Shifted.name = "shifted";
    m_Shifted.rpcInfo.dfSAMP_OFF += 300.0;  // the centre pixel sees the ground 150 m aside
    m_Shifted.hRpc = GDALCreateRPCTransformerV2(&m_Shifted.rpcInfo, FALSE, 0.0, nullptr);
    m_Images.Add(&m_Shifted);
    for (INT_PTR i = 0; i < m_Triplet->Images().GetSize(); ++i) m_Images.Add(m_Triplet->Images()[i]);
    for (INT_PTR i = 0; i < m_Images.GetSize(); ++i) m_Images[i]->index = static_cast<int32_t>(i);
    ASSERT_TRUE(CutReference(m_Reference / "reference_cut.tif"));
  }
  void TearDown() override {
    if (m_Shifted.hRpc) GDALDestroyRPCTransformer(m_Shifted.hRpc);
  }

  // The scene's reference surface within 120 m of the centre.
  bool CutReference(const fs::path& path) const {
    GDALDatasetH source = GDALOpen(Scene().ReferencePath().c_str(), GA_ReadOnly);
    if (!source) return false;
    const double x = Scene().Scene().Options().centreX, y = Scene().Scene().Options().centreY;
    const std::vector<std::string> window = {"-projwin", std::to_string(x - 120), std::to_string(y + 120),
                                             std::to_string(x + 120), std::to_string(y - 120)};
    std::vector<char*> argv;
    for (const std::string& s : window) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    GDALTranslateOptions* options = GDALTranslateOptionsNew(argv.data(), nullptr);
    GDALDatasetH cut = GDALTranslate(path.c_str(), source, options, nullptr);
    GDALTranslateOptionsFree(options);
    GDALClose(source);
    if (cut) GDALClose(cut);
    return cut != nullptr;
  }

  TileFootprint FootprintAt(double x, double y) const {
    TileFootprint footprint;
    footprint.centre = Wml::Point3<double>(x, y, 250.0);
    footprint.fallbackHeight = 250.0;
    for (int i = 0; i < 4; ++i)
      footprint.corners[i] =
          Wml::Point3<double>(x + (i == 1 || i == 2 ? 30 : -30), y + (i < 2 ? 30 : -30), 250.0);
    return footprint;
  }

  std::unique_ptr<CRpcImageSet> m_Triplet;
  imageStruct m_Shifted;
  CArray<imageStruct*> m_Images;
  TemporaryFolder m_Reference{"rpc-reference"};
};

}  // namespace

// Every image that sees the area is a candidate, nearest first, and its index is its position in
// the area's list, also after an image whose centre ray missed the reference surface.
TEST_F(RpcImageChoice, CandidatesKeepTheirPositions) {
  TemporaryFolder output("rpc-choice");
  CAreaVorler area;
  int cancel = 0;
  ASSERT_EQ(Scene().Initialize(area, output.Path(), m_Images, kAreaSide, &cancel, nullptr, nullptr,
                               m_Reference / "reference_cut.tif"),
            1);
  const CArray<imageStruct*>& seen = area.GetImages();
  ASSERT_EQ(seen.GetSize(), 4);
  Wml::Point3<double> ground;
  const Wml::Point2<double> centre(m_Shifted.width / 2, m_Shifted.height / 2);
  ASSERT_FALSE(IntersectImageRayWithSurface(&m_Shifted, area.GetRefMeshLocator(), area.GetGeoToProject(),
                                            centre, ground));

  vtkPolyData* positions = vtkPolyData::SafeDownCast(area.GetImageCentreLocator()->GetDataSet());
  ASSERT_TRUE(positions);
  ASSERT_EQ(positions->GetNumberOfPoints(), 4);
  for (vtkIdType id = 0; id < 4; ++id) {
    double p[3];
    positions->GetPoint(id, p);
    TileFootprint footprint = FootprintAt(p[0], p[1]);
    ASSERT_EQ(CRpcTileRun::ChooseRpcCandidates(CAreaVorlerTestAccess::TileContextOf(area), footprint), 4);
    const double first[3] = {p[0], p[1], 0.0};
    double nearest[3];
    positions->GetPoint(footprint.candidates[0].index, nearest);
    EXPECT_DOUBLE_EQ(std::hypot(nearest[0] - first[0], nearest[1] - first[1]), 0.0);
    std::set<int> indices;
    for (INT_PTR k = 0; k < footprint.candidates.GetSize(); ++k) {
      const imageStruct& candidate = footprint.candidates[k];
      indices.insert(candidate.index);
      EXPECT_EQ(candidate.score, 0.0);
      EXPECT_EQ(candidate.name, seen[candidate.index]->name) << "candidate " << k;
    }
    EXPECT_EQ(indices.size(), 4u);
  }
}

// Of twenty images only the sixteen nearest are candidates.
TEST_F(RpcImageChoice, AtMostSixteenCandidates) {
  TemporaryFolder output("rpc-many");
  CArray<imageStruct*> many;
  for (int copy = 0; copy < 7; ++copy)
    for (INT_PTR i = 0; i < m_Triplet->Images().GetSize(); ++i) many.Add(m_Triplet->Images()[i]);
  CAreaVorler area;
  int cancel = 0;
  ASSERT_EQ(Scene().Initialize(area, output.Path(), many, kAreaSide, &cancel), 1);
  ASSERT_EQ(area.GetImages().GetSize(), 21);
  TileFootprint footprint = FootprintAt(Scene().Scene().Options().centreX, Scene().Scene().Options().centreY);
  EXPECT_EQ(CRpcTileRun::ChooseRpcCandidates(CAreaVorlerTestAccess::TileContextOf(area), footprint),
            CRpcTileRun::kNearestImages);
}

// The local origin: the area's when given; else where the left image's centre ray meets the
// reference surface; else the model's ground point of the centre pixel at the tile's fallback
// height. The local bounds and the raster geotransform follow it.
TEST_F(RpcImageChoice, LocalOrigin) {
  TemporaryFolder output("rpc-origin");
  const GeoTransformations& t = Scene().Transformations();
  for (const bool given : {false, true}) {
    CAreaVorler area;
    int cancel = 0;
    const double origin[3] = {500010.0, 5000020.0, 240.0};
    ASSERT_EQ(Scene().Initialize(area, output.Path(), m_Images, kAreaSide, &cancel, nullptr,
                                 given ? origin : nullptr, m_Reference / "reference_cut.tif"),
              1);
    for (int left : {0, 2}) {  // the shifted image (its centre ray misses) and the nadir image
      TileFootprint footprint =
          FootprintAt(Scene().Scene().Options().centreX, Scene().Scene().Options().centreY);
      footprint.candidates.Add(*area.GetImages()[left]);
      footprint.candidates.Add(*area.GetImages()[1]);
      CRpcTileModels models({&footprint.candidates[0], &footprint.candidates[1]}, t.geoToProject.get(),
                            t.projectToGeo.get());
      ASSERT_TRUE(
          CRpcTileRun::SetRpcTileLocalFrame(CAreaVorlerTestAccess::TileContextOf(area), models, footprint));
      const imageStruct& image = *area.GetImages()[left];
      double x = image.width * 0.5, y = image.height * 0.5, z = footprint.fallbackHeight;
      Wml::Point3<double> hit;
      if (given) {
        x = origin[0], y = origin[1], z = origin[2];
      } else if (IntersectImageRayWithSurface(&image, area.GetRefMeshLocator(), area.GetGeoToProject(),
                                              Wml::Point2<double>(x, y), hit)) {
        ASSERT_NE(left, 0) << "the shifted image's centre ray must miss";
        x = hit.X(), y = hit.Y(), z = 0.0;
      } else {
        int ok = 0;
        GDALRPCTransform(image.hRpc, FALSE, 1, &x, &y, &z, &ok);
        ASSERT_TRUE(ok);
        ASSERT_TRUE(t.geoToProject->Transform(1, &x, &y));
        z = 0.0;
      }
      EXPECT_NEAR(footprint.origin[0], x, 1e-6) << "left " << left << (given ? ", given" : "");
      EXPECT_NEAR(footprint.origin[1], y, 1e-6) << "left " << left << (given ? ", given" : "");
      EXPECT_EQ(footprint.origin[2], z);
      EXPECT_NEAR(footprint.localBounds[0], footprint.corners[0].X() - x, 1e-9);
      EXPECT_NEAR(footprint.localBounds[3], footprint.corners[0].Y() - y, 1e-9);
      EXPECT_EQ(footprint.rasterGeoTransform[0], footprint.localBounds[0]);
      EXPECT_EQ(footprint.rasterGeoTransform[1], area.GetCellSize());
    }
  }
}

// The pipeline's image pixels have their centres on whole numbers: half a pixel less than GDAL's
// RPC transformer gives, which the synthetic cameras share.
TEST(CRpcTileModels, PixelCentresOnWholeNumbers) {
  ASSERT_TRUE(Scene().IsValid());
  CRpcImageSet images(Scene().ImagePaths(false));
  const GeoTransformations& t = Scene().Transformations();
  const quivane::testing::SyntheticSatelliteImage& satellite = Scene().Scene().SatelliteImages()[0];
  CRpcTileModels models({images.Images()[0]}, t.geoToProject.get(), t.projectToGeo.get());
  const double x0 = Scene().Scene().Options().centreX, y0 = Scene().Scene().Options().centreY;
  for (const auto& offset :
       {Eigen::Vector3d(0, 0, 250), Eigen::Vector3d(-40, 25, 262), Eigen::Vector3d(35, -30, 241)}) {
    const Eigen::Vector3d ground(x0 + offset.x(), y0 + offset.y(), offset.z());
    Wml::Point2<double> pixel;
    ASSERT_TRUE(models.GroundToImage(0, Wml::Point3<double>(ground.x(), ground.y(), ground.z()), pixel));
    const Eigen::Vector2d gdal = satellite.camera.Project(ground);
    EXPECT_NEAR(pixel.X(), gdal.x() - 0.5, 0.05 + satellite.fit.maxResidualCheck);
    EXPECT_NEAR(pixel.Y(), gdal.y() - 0.5, 0.05 + satellite.fit.maxResidualCheck);
    // Back to the ground through the model's pixel frame, within GDAL's iterative inversion.
    Wml::Point2<double> back;
    ASSERT_TRUE(models.ModelPixelToGround(0, CRpcTileModels::ToModelPixel(pixel), ground.z(), back));
    EXPECT_NEAR(back.X(), ground.x(), 0.05 * Scene().Gsd());
    EXPECT_NEAR(back.Y(), ground.y(), 0.05 * Scene().Gsd());
  }
  Wml::Point2<double> pixel;
  EXPECT_FALSE(models.GroundToImage(1, Wml::Point3<double>(x0, y0, 250), pixel)) << "no second model";
}

// The matching size: about half the padded width, in multiples of 4, disparities in multiples of 16.
TEST(RpcMatchReduction, HalvesThePaddedPair) {
  struct Case {
    int width, height, disparities;
    RpcMatchSize expected;
  };
  const Case cases[] = {
      {1000, 600, 80, {500, 300, 48, 2.0}},             // 40 disparities raised to 48
      {1004, 600, 80, {504, 301, 48, 1004.0 / 504.0}},  // 502 raised to 504; 40.16 -> 40 -> 48
      {1008, 601, 256, {504, 300, 128, 2.0}},           // 300.5 rounds to even
      {4, 10, 16, {4, 10, 16, 1.0}},                    // nothing to halve
  };
  for (const Case& c : cases) {
    const RpcMatchSize size = RpcMatchReduction(c.width, c.height, c.disparities);
    EXPECT_EQ(size.width, c.expected.width) << c.width;
    EXPECT_EQ(size.height, c.expected.height) << c.width;
    EXPECT_EQ(size.disparities, c.expected.disparities) << c.width;
    EXPECT_DOUBLE_EQ(size.factor, c.expected.factor) << c.width;
  }
}

namespace {

// A smooth random texture of width x height, 8-bit, one channel (values 20 .. 235).
cv::Mat Texture(int width, int height) {
  cv::Mat noise(height, width, CV_32F);
  cv::RNG random(7);
  random.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), 1.5);
  cv::normalize(noise, noise, 20, 235, cv::NORM_MINMAX);
  cv::Mat texture;
  noise.convertTo(texture, CV_8U);
  return texture;
}

RpcRefinement Refinement(double low, double high) {
  RpcRefinement r;
  r.refined = true;
  r.lowDisparity = low;
  r.highDisparity = high;
  return r;
}

}  // namespace

// The range comes from the template's setting, else from the refinement's offsets, else from
// multi-window matching, else from the width; with 32 pixels of margin and at most 256.
TEST(RpcPairRange, SourcesOfTheRange) {
  const CTileTrace trace(nullptr, 0, false, nullptr, 0);
  // A blank pair: the four offset measurements all fail.
  const ImagePtr blankLeft(cvCreateImage(cvSize(1200, 60), IPL_DEPTH_8U, 1));
  const ImagePtr blankRight(cvCreateImage(cvSize(1200, 60), IPL_DEPTH_8U, 1));
  cvZero(blankLeft.get());
  cvZero(blankRight.get());
  // A textured pair whose right image shows the left one 7 pixels further left (disparity 7).
  const cv::Mat texture = Texture(412, 300);
  const ImagePtr textureLeft(cvCreateImage(cvSize(400, 300), IPL_DEPTH_8U, 1));
  const ImagePtr textureRight(cvCreateImage(cvSize(400, 300), IPL_DEPTH_8U, 1));
  cv::Mat leftMat = cv::cvarrToMat(textureLeft.get()), rightMat = cv::cvarrToMat(textureRight.get());
  texture(cv::Rect(0, 0, 400, 300)).copyTo(leftMat);
  texture(cv::Rect(7, 0, 400, 300)).copyTo(rightMat);

  struct Case {
    const char* name;
    int disparity;
    RpcRefinement refinement;
    bool textured;
    int minDisparity, numDisparities;
  };
  const Case cases[] = {
      {"refinement 10..20", -1, Refinement(10, 20), false, -22, 80},
      {"refinement -5..40", 0, Refinement(-5, 40), false, -37, 112},
      {"refinement wider than 256", -1, Refinement(-200, 200), false, -232, 256},
      {"setting 40 whatever was measured", 40, Refinement(10, 20), true, -20, 48},
      {"no refinement, matched offsets", -1, RpcRefinement(), true, 7 - 32, 80},
      {"nothing measured, width 1200", -1, RpcRefinement(), false, -100, 208},
  };
  for (const Case& c : cases) {
    PairDisparity grey;
    grey.greyLeft = c.textured ? textureLeft.get() : blankLeft.get();
    grey.greyRight = c.textured ? textureRight.get() : blankRight.get();
    const DisparityRange range = RpcPairRange(c.disparity, 1, c.refinement, grey, trace);
    grey.greyLeft = grey.greyRight = nullptr;  // borrowed
    EXPECT_EQ(range.minDisparity, c.minDisparity) << c.name;
    EXPECT_EQ(range.numDisparities, c.numDisparities) << c.name;
  }
}

// A right image that leaves fewer than 10 columns after the shift by minDisparity skips the pair.
TEST(MatchRpcPair, TooNarrowForTheShift) {
  CTileTrace trace(nullptr, 0, false, nullptr, 0);
  for (const int width : {305, 310}) {
    RectifiedPair pair;
    pair.rectLeft = cvCreateImage(cvSize(width, 40), IPL_DEPTH_16U, 3);
    pair.rectRight = cvCreateImage(cvSize(width, 40), IPL_DEPTH_16U, 3);
    cv::Mat colour;
    cv::cvtColor(Texture(width, 40), colour, cv::COLOR_GRAY2BGR);
    cv::Mat left = cv::cvarrToMat(pair.rectLeft), right = cv::cvarrToMat(pair.rectRight);
    colour.convertTo(left, CV_16U, 16.0);
    colour.convertTo(right, CV_16U, 16.0);
    PairDisparity out;
    int cancel = 0;
    // 600 disparities: 256 from -300.
    const bool matched = MatchRpcPair(pair, RpcRefinement(), 600, &cancel, out, trace);
    EXPECT_EQ(matched, width >= 310) << width;
    if (matched) {
      EXPECT_EQ(out.minDisparity, -300);
      EXPECT_EQ(out.numDisparities, 256);
      ASSERT_TRUE(out.disparity && out.scaled && out.contentMask);
      EXPECT_EQ(out.greyLeft->depth, static_cast<int>(IPL_DEPTH_16U));
      EXPECT_EQ(out.disparity->width, (width + 3) / 4 * 4);
    }
  }
}

// The refinement's transforms become part of the pair's maps.
TEST(CRpcPairRectifier, FoldRefinement) {
  const cv::Matx33d ML(1.01, 0.02, 3.0, -0.01, 0.99, -2.0, 1e-5, 2e-5, 1.0);
  const cv::Matx33d MRinv(0.98, -0.03, 1.0, 0.02, 1.02, 4.0, -1e-5, 1e-5, 1.0);
  CvMat* leftForward = cvCreateMat(3, 3, CV_32FC1);
  CvMat* rightInverse = cvCreateMat(3, 3, CV_32FC1);
  CvMat* rightAffineInverse = cvCreateMat(2, 3, CV_32FC1);
  const float lf[9] = {1.0f, 0.01f, -1.5f, 0.0f, 1.0f, 0.7f, 0.0f, 1e-5f, 1.0f};
  const float ri[9] = {0.99f, 0.0f, 2.0f, 0.01f, 1.0f, -0.3f, 2e-5f, 0.0f, 1.0f};
  const float ai[6] = {1.0f, 0.02f, -0.6f, 0.0f, 1.0f, 0.25f};
  std::memcpy(leftForward->data.fl, lf, sizeof(lf));
  std::memcpy(rightInverse->data.fl, ri, sizeof(ri));
  std::memcpy(rightAffineInverse->data.fl, ai, sizeof(ai));
  const cv::Point2d p(120.0, 80.0), r(60.0, 45.0);

  cv::Matx33d left = ML, right = MRinv;
  CRpcPairRectifier::FoldRefinement(leftForward, nullptr, rightInverse, left, right);
  const cv::Matx33d LF(lf[0], lf[1], lf[2], lf[3], lf[4], lf[5], lf[6], lf[7], lf[8]);
  const cv::Matx33d RI(ri[0], ri[1], ri[2], ri[3], ri[4], ri[5], ri[6], ri[7], ri[8]);
  EXPECT_LT(cv::norm(MapPoint(left, p) - MapPoint(LF, MapPoint(ML, p))), 1e-9);
  EXPECT_LT(cv::norm(MapPoint(right, r) - MapPoint(MRinv, MapPoint(RI, r))), 1e-9);

  // The affine reverse is taken before the perspective one.
  left = ML, right = MRinv;
  CRpcPairRectifier::FoldRefinement(nullptr, rightAffineInverse, rightInverse, left, right);
  EXPECT_EQ(left, ML);
  const cv::Point2d affine(ai[0] * r.x + ai[1] * r.y + ai[2], ai[3] * r.x + ai[4] * r.y + ai[5]);
  EXPECT_LT(cv::norm(MapPoint(right, r) - MapPoint(MRinv, affine)), 1e-9);

  left = ML, right = MRinv;
  CRpcPairRectifier::FoldRefinement(nullptr, nullptr, nullptr, left, right);
  EXPECT_EQ(left, ML);
  EXPECT_EQ(right, MRinv);
  cvReleaseMat(&leftForward);
  cvReleaseMat(&rightInverse);
  cvReleaseMat(&rightAffineInverse);
}
