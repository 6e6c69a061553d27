// The frame-camera tile pipelines end to end on a synthetic block with known truth, through the
// tile loops the application drives; the census loop's image opener.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "engine/clouds/TileInfoFile.h"
#include "engine/reconstruction/pipelines/CCensusImageOpener.h"
#include "engine/reconstruction/stages/CMatcherAdmission.h"
#include "engine/reconstruction/stages/tests/CSyntheticFrameArea.h"
#include "platform/photogrammetry/CBCCCameraPassport.h"
#include "platform/photogrammetry/CPgon.h"
#include "testing/ApplicationRecords.h"
#include "testing/CAbortAtPump.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

using quivane::testing::CAbortAtPump;
using quivane::testing::SyntheticSceneOptions;
using quivane::testing::TemporaryFolder;
using stage_tests::CSyntheticFrameArea;

struct LoopCase {
  const char* name;
  int mode;
  void (CAreaVorler::*loop)(int, RectificationAlgo, int, CString, int);
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

// The abort flag of the cancel test, raised by its progress callback.
std::atomic<int*> g_CancelFlag{nullptr};
std::atomic<int> g_CancelAfter{0};

void CancelAfterSomeTiles(int started, int) {
  if (started >= g_CancelAfter.load()) __atomic_store_n(g_CancelFlag.load(), 1, __ATOMIC_RELAXED);
}

struct RunSettings {
  int threads = 0;
  CString logFolder;
  int* cancel = nullptr;
  ProgressFunc progress = nullptr;
};

// One scene for every test: writing it renders the images.
class FramePipelines : public testing::TestWithParam<LoopCase> {
 protected:
  static void SetUpTestSuite() {
    s_Folder = new TemporaryFolder("frame-scene");
    s_Area = new CSyntheticFrameArea(SyntheticSceneOptions::Small(), s_Folder->Path());
  }
  static void TearDownTestSuite() {
    delete s_Area;
    delete s_Folder;
  }
  void SetUp() override { ASSERT_TRUE(s_Area->IsValid()); }

  // Sets up the area in `output` and runs the case's loop as the application does; `gsd` receives
  // the area's average ground sample distance.
  static Reconstruction_Results Run(const fs::path& output, const RunSettings& settings,
                                    double* gsd = nullptr) {
    CAreaVorler area;
    int noCancel = 0;
    EXPECT_EQ(
        s_Area->Initialize(area, output, settings.cancel ? settings.cancel : &noCancel, settings.progress),
        1);
    area.SetReconstructionParameters(s_Area->Parameters(GetParam().mode));
    (area.*GetParam().loop)(0, RECTIFICATION_PLAIN, settings.threads, settings.logFolder, 0);
    if (gsd) *gsd = area.GetAvgGSD();
    return area.GetResults();
  }

  static TemporaryFolder* s_Folder;
  static CSyntheticFrameArea* s_Area;
};

TemporaryFolder* FramePipelines::s_Folder = nullptr;
CSyntheticFrameArea* FramePipelines::s_Area = nullptr;

std::vector<fs::path> FilesWithExtension(const fs::path& folder, const char* extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every file of a folder with its size and modification time.
std::map<fs::path, std::pair<uintmax_t, fs::file_time_type>> Snapshot(const fs::path& folder) {
  std::map<fs::path, std::pair<uintmax_t, fs::file_time_type>> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path()] = {entry.file_size(), entry.last_write_time()};
  return files;
}

// Per tile name ("x_y"), the number of pairs whose raster the timing files record: pairs that
// reached the rasterisation.
std::map<std::string, int> RasterisedPairs(const fs::path& logFolder,
                                           const std::vector<std::pair<int, int>>& names) {
  std::map<std::string, int> pairs;
  for (const fs::path& file : FilesWithExtension(logFolder, ".txt")) {
    std::ifstream in(file);
    std::string line;
    int tile = -1;
    while (std::getline(in, line)) {
      std::smatch match;
      if (std::regex_match(line, match, std::regex(R"(\*\*\* Tile (\d+) - START)")))
        tile = std::stoi(match[1]);
      if (line.rfind("PolyDataToDEM - ", 0) == 0 && tile >= 0 && tile < static_cast<int>(names.size()))
        ++pairs[std::to_string(names[static_cast<size_t>(tile)].first) + "_" +
                std::to_string(names[static_cast<size_t>(tile)].second)];
    }
  }
  return pairs;
}

// The tiles of the loop in laying order, as the loop frame lays them over the area's bounds.
std::vector<std::pair<int, int>> TileNames(const CSyntheticFrameArea& area,
                                           const Reconstruction_Parameters& p, double gsd,
                                           std::vector<bool>* inside = nullptr) {
  const auto box = area.Scene().AreaBounds();
  const int columns = static_cast<int>(box.Width() / gsd), rows = static_cast<int>(box.Height() / gsd);
  std::unique_ptr<CPgon> polygon(area.NewAreaPolygon());
  std::vector<std::pair<int, int>> names;
  const int T = p.tileSize, step = p.tileSize - p.tileOverlap;
  for (int y = -T; y <= rows; y += step)
    for (int x = -T; x <= columns; x += step) {
      const Wml::Point2<double> corners[4] = {{box.xmin + x * gsd, box.ymax - y * gsd},
                                              {box.xmin + (x + T) * gsd, box.ymax - y * gsd},
                                              {box.xmin + (x + T) * gsd, box.ymax - (y + T) * gsd},
                                              {box.xmin + x * gsd, box.ymax - (y + T) * gsd}};
      const CPgon tile(corners, 4);
      if ((tile & *polygon).GetContourCount() == 0) continue;
      names.emplace_back(x, y);
      if (inside)
        inside->push_back(std::fabs((tile & *polygon).GetArea() - tile.GetArea()) < 1e-6 * tile.GetArea());
    }
  return names;
}

}  // namespace

// Tiles are .r5 files with one band per pair that was rasterised and a 60-byte .dsmi whose bounds
// place them; every tile inside the area has them; their heights match the truth.
TEST_P(FramePipelines, TilesCoverTheAreaAndMatchTheTruth) {
  TemporaryFolder output("frame-run"), logs("frame-logs");
  RunSettings settings;
  settings.threads = 2;
  settings.logFolder = logs.Path().c_str();
  double gsd = 0.0;
  const Reconstruction_Results results = Run(output.Path(), settings, &gsd);

  EXPECT_EQ(results.success, 1);
  EXPECT_GT(results.tilesProduced, results.tileCount / 2);
  EXPECT_EQ(results.tilesProduced + results.tilesNotProduced, results.tileCount);
  EXPECT_GT(results.pointCount, 0);

  const Reconstruction_Parameters params = s_Area->Parameters(GetParam().mode);
  std::vector<bool> inside;
  const std::vector<std::pair<int, int>> names = TileNames(*s_Area, params, gsd, &inside);
  ASSERT_EQ(static_cast<int>(names.size()), results.tileCount);
  const std::map<std::string, int> pairs = RasterisedPairs(logs.Path(), names);
  const std::vector<fs::path> rasters = FilesWithExtension(output.Path(), ".r5");
  EXPECT_EQ(static_cast<int>(rasters.size()), results.tilesProduced);
  for (size_t t = 0; t < names.size(); ++t) {
    const std::string name = std::to_string(names[t].first) + "_" + std::to_string(names[t].second);
    const fs::path r5 = output / (name + ".r5"), dsmi = output / (name + ".dsmi");
    if (inside[t]) {
      EXPECT_TRUE(fs::exists(r5)) << name << " lies inside the area";
    }
    if (!fs::exists(r5)) {
      EXPECT_FALSE(fs::exists(dsmi)) << name;
      EXPECT_TRUE(fs::exists(output / (name + ".skip"))) << name;
      continue;
    }
    ASSERT_TRUE(fs::exists(dsmi)) << name;
    EXPECT_EQ(fs::file_size(dsmi), static_cast<uintmax_t>(kDSMIFileSize));
    double cell = 0.0, bounds[6] = {};
    ASSERT_EQ(ReadDSMI(dsmi.c_str(), &cell, bounds), 1);
    EXPECT_DOUBLE_EQ(cell, params.step);

    GDALDataset* dataset = GDALDataset::Open(r5.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
    ASSERT_TRUE(dataset) << name;
    const auto found = pairs.find(name);
    EXPECT_EQ(dataset->GetRasterCount(), found == pairs.end() ? 0 : found->second) << name;
    EXPECT_LE(dataset->GetRasterCount(), params.multiView);
    double gt[6];
    ASSERT_EQ(dataset->GetGeoTransform(gt), CE_None);
    EXPECT_NEAR(gt[0], bounds[0], 1e-6) << name;
    EXPECT_NEAR(gt[3], bounds[3], 1e-6) << name;
    EXPECT_DOUBLE_EQ(gt[1], cell);
    EXPECT_NEAR(bounds[1] - bounds[0], params.tileSize * gsd, 1e-6);
    EXPECT_LT(bounds[4], bounds[5]);
    GDALClose(dataset);
  }

  const stage_tests::TileAccuracy accuracy = s_Area->CompareTiles(output.Path(), params.step);
  EXPECT_LE(accuracy.smoothRmse, 2 * s_Area->Gsd());
  EXPECT_GT(accuracy.smoothCells, accuracy.areaCells / 2);
  EXPECT_GE(accuracy.ValidShare(), 0.8);
}

// A second run over the same folder finds every tile done or marked and writes nothing.
TEST_P(FramePipelines, SecondRunWritesNothingNew) {
  TemporaryFolder output("frame-rerun"), logs("frame-logs");
  const Reconstruction_Results first = Run(output.Path(), RunSettings());
  ASSERT_GT(first.tilesProduced, 0);
  const auto before = Snapshot(output.Path());

  RunSettings settings;
  settings.logFolder = logs.Path().c_str();
  const Reconstruction_Results second = Run(output.Path(), settings);
  EXPECT_EQ(second.tileCount, first.tileCount);
  EXPECT_EQ(second.tilesProduced, 0);
  EXPECT_EQ(second.tilesNotProduced, second.tileCount);
  EXPECT_EQ(second.pointCount, 0);
  EXPECT_EQ(Snapshot(output.Path()), before);
  // Timing files only where the caller asked for them.
  EXPECT_TRUE(FilesWithExtension(output.Path(), ".txt").empty());
  EXPECT_FALSE(FilesWithExtension(logs.Path(), ".txt").empty());
}

// Once the abort flag is up no further tile starts, the running tile stops before its next pair,
// and no tile is marked failed for it.
TEST_P(FramePipelines, CancelStopsStartingTiles) {
  TemporaryFolder output("frame-cancel");
  int cancel = 0;
  g_CancelFlag = &cancel;
  g_CancelAfter = 2;
  RunSettings settings;
  settings.threads = 1;
  settings.cancel = &cancel;
  settings.progress = CancelAfterSomeTiles;
  const Reconstruction_Results results = Run(output.Path(), settings);
  EXPECT_EQ(cancel, 1);
  EXPECT_EQ(results.success, 0);
  EXPECT_LE(results.tilesProduced, 2);
  EXPECT_LE(results.tilesProduced + results.tilesNotProduced, 3);
  EXPECT_EQ(static_cast<int>(FilesWithExtension(output.Path(), ".r5").size()), results.tilesProduced);
  EXPECT_EQ(FilesWithExtension(output.Path(), ".dsmi").size(),
            FilesWithExtension(output.Path(), ".r5").size());
  EXPECT_LT(results.tilesProduced + static_cast<int>(FilesWithExtension(output.Path(), ".skip").size()),
            results.tileCount);
}

namespace {

// The contents of a folder's tile files and markers, by name.
std::map<std::string, std::string> TileFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const char* extension : {".r5", ".dsmi", ".skip"}) {
    for (const fs::path& file : FilesWithExtension(folder, extension)) {
      std::ifstream in(file, std::ios::binary);
      files[file.filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return files;
}

}  // namespace

// A run aborted in the middle of its tiles and then resumed ends with the files of a run that was
// never aborted: a tile whose pairs were not all matched writes nothing, so the resumed run does it
// again instead of keeping it with fewer pairs.
TEST_P(FramePipelines, AnAbortedRunResumedGivesTheTilesOfAWholeRun) {
  int cancel = 0;
  CAbortAtPump abort(&cancel);
  // One thread, so that every run pumps as often as the whole one and the flag goes up where asked.
  RunSettings settings;
  settings.threads = 1;
  settings.cancel = &cancel;
  TemporaryFolder whole("frame-whole");
  Run(whole.Path(), settings);
  const int pumps = abort.Pumps();
  const std::map<std::string, std::string> expected = TileFiles(whole.Path());
  ASSERT_FALSE(expected.empty());

  // Aborted half-way through, then resumed.
  TemporaryFolder output("frame-resumed");
  abort.Restart(pumps / 2);
  EXPECT_EQ(Run(output.Path(), settings).success, 0);
  EXPECT_EQ(cancel, 1);
  abort.Restart();
  cancel = 0;
  Run(output.Path(), settings);
  const std::map<std::string, std::string> resumed = TileFiles(output.Path());
  EXPECT_EQ(resumed.size(), expected.size());
  for (const auto& [name, content] : expected) {
    const auto found = resumed.find(name);
    EXPECT_TRUE(found != resumed.end() && found->second == content) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Loops, FramePipelines,
                         testing::Values(LoopCase{"Sgbm", 5, &CAreaVorler::BuildCloud_5},
                                         LoopCase{"Census", 8, &CAreaVorler::BuildCloud_7}),
                         [](const testing::TestParamInfo<LoopCase>& info) {
                           return std::string(info.param.name);
                         });

// Images of up to 100 megapixels are decoded whole, larger ones only when their passport asks for a
// correction; unknown sizes are read window by window.
TEST(CensusImageOpener, WholeImagesUpTo100MegapixelsOrWhenCorrected) {
  struct Case {
    int width, height;
    bool distorted;
    size_t bytes;
  };
  const Case cases[] = {{12000, 8000, false, 12000u * 8000u * 3u},
                        {12000, 9000, false, 0},
                        {12000, 9000, true, 12000u * 9000u * 3u},
                        {0, 0, false, 0}};
  for (const Case& c : cases) {
    CBCCCameraPassport passport;
    passport.SetRasterSize(c.width, c.height);
    passport.SetPixelSize(0.005);
    passport.SetFocalLength(50.0);
    passport.SetPrincipalPoint(c.width / 2.0, c.height / 2.0);
    if (c.distorted) passport.SetDistortion(-0.05, 0.0, 0.0, 0.0, 0.0);
    imageStruct record;
    record.pPassport = &passport;
    CArray<imageStruct*> images;
    images.Add(&record);
    CCensusImageOpener opener(images);
    EXPECT_EQ(opener.WholeImageBytes(0), c.bytes) << c.width << " x " << c.height << " " << c.distorted;
    EXPECT_EQ(opener.WholeImageBytes(1), 0u);
  }
}

// One admission per run, made for the loop's thread count at the first request.
TEST(CensusImageOpener, HoldsOneAdmissionForTheRun) {
  CArray<imageStruct*> images;
  CCensusImageOpener opener(images);
  CMatcherAdmission& first = opener.GetAdmission(2);
  EXPECT_EQ(&opener.GetAdmission(16), &first);
  EXPECT_LE(first.GetMaxContemporary(), 2);
  EXPECT_EQ(opener.LoadWholeImage(0), nullptr);
}

// A tile whose tile-info file cannot be written (as on a full disk) leaves neither file and no
// marker, and the run is not a success; once the obstacle is gone the next run writes that tile.
TEST_P(FramePipelines, FailedWritesLeaveNeitherFileAndAreTriedAgain) {
  TemporaryFolder output("frame-write");
  // The area's folder holds a folder where one tile's tile-info file would go.
  const fs::path blocked = output / "Area" / "100_100.dsmi";
  fs::create_directories(blocked);
  RunSettings settings;
  const Reconstruction_Results results = Run(output / "Area", settings);
  EXPECT_GT(results.tilesProduced, 0);
  EXPECT_EQ(results.success, 0);
  EXPECT_FALSE(fs::exists(output / "Area" / "100_100.r5"));
  EXPECT_TRUE(fs::is_directory(blocked));
  EXPECT_FALSE(fs::exists(output / "Area" / "100_100.skip"));
  EXPECT_EQ(static_cast<int>(FilesWithExtension(output / "Area", ".r5").size()), results.tilesProduced);

  fs::remove(blocked);
  const Reconstruction_Results again = Run(output / "Area", settings);
  EXPECT_EQ(again.tilesProduced, 1);
  EXPECT_EQ(again.success, 1);
  EXPECT_TRUE(fs::exists(output / "Area" / "100_100.r5"));
}

// The end of a strip: two images, the area reaching the edges of their overlap, tiles of the
// application's template (800 cells overlapping by 400, here 200 m). Two of the nine tiles give
// heights: the others hold fewer than 128 reference samples seen by both images, or no image sees
// their centre or a corner; and in each pair the census pipeline keeps no disparity in the first
// minDisparity + numDisparities and the last |minDisparity| columns of the rectified pair, which
// at a strip's end are the edges of the overlap. Those are the rules of the pipeline; what they
// leave must not shrink.
TEST(StripCoverage, TheCensusPipelineCoversMostOfTheTwoImageOverlap) {
  TemporaryFolder folder("strip");
  CSyntheticFrameArea strip(SyntheticSceneOptions::TwoImageStrip(), folder / "scene");
  ASSERT_TRUE(strip.IsValid());
  CAreaVorler area;
  int cancel = 0;
  ASSERT_EQ(strip.Initialize(area, folder / "area", &cancel), 1);
  area.SetReconstructionParameters(quivane::testing::ApplicationTemplate(8));
  area.BuildCloud_7(0, RECTIFICATION_PLAIN, 0, "", 0);
  const Reconstruction_Results results = area.GetResults();
  const double share = strip.CoveredShareOfStereoCover(folder / "area", 1.0);
  std::printf("strip: %d tiles, %d produced; %.1f %% of the two-image overlap covered\n", results.tileCount,
              results.tilesProduced, 100.0 * share);
  EXPECT_EQ(results.tilesProduced, 2);
  EXPECT_GE(share, 0.62);
}
