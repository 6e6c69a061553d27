// The true orthophoto of a small scene (flat ground, one box building, two nadir images rendered
// from a known ground texture): it matches the texture outside the occlusions, carries its world
// file and georeferencing; its block layout; the DSMs it refuses; a full disk at any step of it.
// Of the synthetic kit's scenes: satellite views, and oblique frames whose every seen cell is
// coloured.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/products/rasters/BuildTrueOrthoPhoto.h"
#include "app/products/rasters/ImageCentreIndex.h"
#include "app/products/rasters/tests/CSessionLogLines.h"
#include "app/products/rasters/tests/RenderedScene.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/CHeadlessProgressCtrl.h"
#include "testing/ChildProcess.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"
#include "testing/WriteFailures.h"
#include "testing/synthetic/CSceneRenderer.h"
#include "testing/synthetic/CSyntheticScene.h"

namespace fs = std::filesystem;
using quivane::testing::CFileSizeLimit;
using quivane::testing::TemporaryFolder;

namespace {

using namespace rasters_testing;

constexpr double kCell = 0.5;
constexpr int kDsmSize = 100;  // 50 m

// The writers' temporaries left in folder, one name a line.
std::string TemporariesIn(const fs::path& folder) {
  std::string names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (IsMarkedTemporaryName(entry.path().filename().string()))
      names += entry.path().filename().string() + "\n";
  return names;
}

// Ends the test program when a run has not returned within the limit, so that a run that hangs
// fails its test instead of holding the suite until its time-out; onHang (may be empty) runs
// first, to undo what the program's end would leave behind.
class CHangWatch {
 public:
  CHangWatch(std::string what, std::chrono::seconds limit, std::function<void()> onHang = {})
      : m_thread([this, what = std::move(what), limit, onHang = std::move(onHang)] {
          std::unique_lock<std::mutex> lock(m_mutex);
          if (m_returned.wait_for(lock, limit, [this] { return m_done; })) return;
          std::fprintf(stderr, "%s has not returned after %lld s\n", what.c_str(),
                       static_cast<long long>(limit.count()));
          if (onHang) onHang();
          std::abort();
        }) {}
  ~CHangWatch() {
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
    }
    m_returned.notify_one();
    m_thread.join();
  }
  CHangWatch(const CHangWatch&) = delete;
  CHangWatch& operator=(const CHangWatch&) = delete;

 private:
  std::mutex m_mutex;
  std::condition_variable m_returned;
  bool m_done = false;
  std::thread m_thread;  // last: it starts once the members above exist
};

// A new area of the document, named name, with its folder.
CReconstructionArea* AddArea(CLadrimoDoc& document, const char* name) {
  auto* area = new CReconstructionArea(&document);
  area->m_Name = name;
  area->m_TemplateName = "Default";
  document.m_Areas.SetAt(area->m_Name, area);
  fs::create_directories(area->AreaFolder());
  return area;
}

void WriteDsm(const fs::path& path, GDALDataType type = GDT_Float32, int bands = 1,
              char** options = nullptr) {
  GDALDataset* dsm = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.c_str(), kDsmSize,
                                                                              kDsmSize, bands, type, options);
  double g[6] = {kLeft, kCell, 0, kTop, 0, -kCell};
  dsm->SetGeoTransform(g);
  std::vector<float> cells(kDsmSize * kDsmSize);
  for (int r = 0; r < kDsmSize; ++r)
    for (int c = 0; c < kDsmSize; ++c)
      cells[r * kDsmSize + c] = OnBuilding(kLeft + c * kCell, kTop - r * kCell) ? kRoof : kGround;
  cells[0] = -9999.0f;  // a no-data corner
  dsm->GetRasterBand(1)->SetNoDataValue(-9999.0);
  EXPECT_EQ(CE_None, dsm->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, kDsmSize, kDsmSize, cells.data(),
                                                     kDsmSize, kDsmSize, GDT_Float32, 0, 0));
  GDALClose(dsm);
}

class TrueOrthoPhotoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GDALAllRegister();
    m_Document.SetPathName((m_Folder / "P" / "P.qzr").c_str());
    m_Area = AddArea(m_Document, "block");
    m_Dsm = m_Area->AreaFolder() / "block_DSM.gtif";
  }

  void AddImage(const char* name, double x, double y) {
    const fs::path file = m_Folder / name;
    const fenx::COrientation orientation = NadirOrientation(x, y, 1500);
    RenderImage(file, orientation);
    CVorlImage* image = m_Document.AddProjectImage(file.c_str());
    ASSERT_NE(image, nullptr);
    image->m_Orientation = orientation;
    ASSERT_EQ(1, m_Document.BuildImageFootprints(image, nullptr));
  }

  void PlaceDsm() {
    m_Area->m_hDSMImage =
        CadAddImagePlace(m_Document.m_hDrawing, 101, kDsmSize, kDsmSize, kLeft, kTop - 50, 0.0, 2.0);
    CadImagePutFile(m_Area->m_hDSMImage, m_Dsm.c_str());
  }

  TemporaryFolder m_Folder{"ortho"};
  CLadrimoAppModel m_App;
  CLadrimoDoc m_Document{&m_App};
  CReconstructionArea* m_Area = nullptr;
  fs::path m_Dsm;
};

TEST_F(TrueOrthoPhotoTest, MatchesTheGroundTextureOutsideOcclusions) {
  WriteDsm(m_Dsm);
  PlaceDsm();
  AddImage("west.tif", kLeft + 15, kTop - 25);
  AddImage("east.tif", kLeft + 35, kTop - 25);
  CHeadlessProgressCtrl progress;
  ASSERT_EQ(1, BuildTrueOrthoPhoto(m_Area, 0.2, &progress));
  EXPECT_EQ(1, progress.GetPos());  // 250 x 250 pixels: one block
  EXPECT_TRUE(fs::exists(m_Area->GridFolder()));

  const fs::path output = m_Area->AreaFolder() / "block.tif";
  GDALDataset* ortho = GDALDataset::Open(output.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  ASSERT_NE(ortho, nullptr);
  ASSERT_EQ(250, ortho->GetRasterXSize());
  ASSERT_EQ(250, ortho->GetRasterYSize());
  ASSERT_EQ(3, ortho->GetRasterCount());
  int blockX = 0, blockY = 0;
  ortho->GetRasterBand(1)->GetBlockSize(&blockX, &blockY);
  EXPECT_EQ(64, blockX);
  double g[6];
  ASSERT_EQ(CE_None, ortho->GetGeoTransform(g));
  EXPECT_DOUBLE_EQ(kLeft, g[0]);
  EXPECT_DOUBLE_EQ(0.2, g[1]);
  EXPECT_DOUBLE_EQ(-0.2, g[5]);
  std::vector<cv::Mat> bands(3, cv::Mat(250, 250, CV_8U));
  for (int b = 0; b < 3; ++b) {
    bands[b] = cv::Mat(250, 250, CV_8U);
    ASSERT_EQ(CE_None, ortho->GetRasterBand(b + 1)->RasterIO(GF_Read, 0, 0, 250, 250, bands[b].data, 250, 250,
                                                             GDT_Byte, 0, 0));
  }
  GDALClose(ortho);
  EXPECT_TRUE(fs::exists(m_Area->AreaFolder() / "block.tfw"));

  // Grey-level error against the texture, away from the walls' occlusions (1.5 m of the building's
  // outline) and the no-data corner, which stays black.
  double sum = 0.0;
  int counted = 0;
  for (int j = 0; j < 250; ++j) {
    for (int i = 0; i < 250; ++i) {
      const double x = kLeft + i * 0.2, y = kTop - j * 0.2;
      const bool nearWall = x > kBx0 - 1.5 && x < kBx1 + 1.5 && y > kBy0 - 1.5 && y < kBy1 + 1.5 &&
                            !(x > kBx0 + 1.5 && x < kBx1 - 1.5 && y > kBy0 + 1.5 && y < kBy1 - 1.5);
      if (nearWall || (i < 2 && j < 2)) continue;
      const cv::Vec3b truth = Texture(x, y);
      const cv::Vec3b pixel(bands[2].at<uchar>(j, i), bands[1].at<uchar>(j, i), bands[0].at<uchar>(j, i));
      sum += std::abs(Grey(pixel) - Grey(truth));
      ++counted;
    }
  }
  EXPECT_LT(sum / counted, 4.0) << "mean grey-level error";
  EXPECT_EQ(0, bands[0].at<uchar>(0, 0) + bands[1].at<uchar>(0, 0) + bands[2].at<uchar>(0, 0));
}

struct OrthoFile {
  int width = 0, height = 0, overviews = 0, maskFlags = 0;
  cv::Mat mask;  // 255 where a pixel holds a colour
  std::vector<cv::Mat> bands;
  bool Read(const fs::path& path) {
    GDALDatasetUniquePtr ortho(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!ortho || ortho->GetRasterCount() != 3) return false;
    width = ortho->GetRasterXSize(), height = ortho->GetRasterYSize();
    GDALRasterBand* first = ortho->GetRasterBand(1);
    overviews = first->GetOverviewCount();
    maskFlags = first->GetMaskFlags();
    mask = cv::Mat(height, width, CV_8U);
    bands.assign(3, cv::Mat());
    for (int b = 0; b < 3; ++b) {
      bands[b] = cv::Mat(height, width, CV_8U);
      if (ortho->GetRasterBand(b + 1)->RasterIO(GF_Read, 0, 0, width, height, bands[b].data, width, height,
                                                GDT_Byte, 0, 0) != CE_None)
        return false;
    }
    return first->GetMaskBand()->RasterIO(GF_Read, 0, 0, width, height, mask.data, width, height, GDT_Byte, 0,
                                          0) == CE_None;
  }
  cv::Vec3b At(int row, int column) const {  // blue, green, red
    return cv::Vec3b(bands[2].at<uchar>(row, column), bands[1].at<uchar>(row, column),
                     bands[0].at<uchar>(row, column));
  }
};

// Ground that no image colours is no-data (the file's mask), the file has overviews, and the log
// names it.
TEST_F(TrueOrthoPhotoTest, PixelsWithoutColourAreNoDataTheFileHasOverviewsAndTheLogNamesIt) {
  WriteDsm(m_Dsm);
  PlaceDsm();
  AddImage("west.tif", kLeft + 15, kTop - 25);  // sees x up to 45 m of the 50 m DSM
  rasters_testing::CSessionLogLines log;
  ASSERT_EQ(1, BuildTrueOrthoPhoto(m_Area, 0.04, nullptr));  // 1250 x 1250 pixels
  const fs::path output = m_Area->AreaFolder() / "block.tif";
  EXPECT_TRUE(log.Contains("True orthophoto of area 'block' built: " + output.string()));
  EXPECT_TRUE(log.Contains("(1250 x 1250 pixels of 0.040 m; "));
  OrthoFile ortho;
  ASSERT_TRUE(ortho.Read(output));
  EXPECT_EQ(GMF_PER_DATASET, ortho.maskFlags);
  EXPECT_EQ(1, ortho.overviews);
  EXPECT_EQ(0, ortho.mask.at<uchar>(2, 2));        // DSM no-data
  EXPECT_EQ(0, ortho.mask.at<uchar>(600, 1225));   // x = 49 m: no image
  EXPECT_EQ(255, ortho.mask.at<uchar>(600, 250));  // x = 10 m
  EXPECT_GT(Grey(ortho.At(600, 250)), 20.0);
  EXPECT_EQ(0, cv::countNonZero(ortho.mask(cv::Rect(1150, 0, 100, 1250))));  // x above 46 m
  EXPECT_EQ("", TemporariesIn(m_Area->AreaFolder()));
  EXPECT_TRUE(fs::exists(m_Area->AreaFolder() / "block.tfw"));
}

// Two programs build the same orthophoto at once: neither takes the other's temporary, both say
// they built it, and the orthophoto is one whole file. Files a user named like temporaries stay;
// a temporary of a run that was killed goes.
TEST_F(TrueOrthoPhotoTest, TwoRunsAtOnceBothBuildAWholeFileAndKeepTheUsersFiles) {
  WriteDsm(m_Dsm);
  PlaceDsm();
  AddImage("west.tif", kLeft + 15, kTop - 25);
  const fs::path output = m_Area->AreaFolder() / "block.tif";
  const std::vector<fs::path> users = {m_Area->AreaFolder() / "block.tif.part",
                                       m_Area->AreaFolder() / "block.tif.tmp3"};
  for (const fs::path& file : users) std::ofstream(file) << "a user's";
  const fs::path stale = TemporaryPathFor(output.string(), quivane::testing::GoneProcessId(), 5);
  std::ofstream(stale) << "left by a killed run";
  for (int round = 0; round < 3; ++round) {
    const auto ends = quivane::testing::RunInChildrenAtOnce(
        [this](int) {
          rasters_testing::CSessionLogLines log;
          if (BuildTrueOrthoPhoto(m_Area, 0.04, nullptr) != 1) return 1;
          return log.Contains("True orthophoto of area 'block' built") ? 0 : 2;
        },
        2, std::chrono::minutes(5));
    for (const auto& end : ends) EXPECT_EQ(0, end.result) << end.Describe() << " (1: not built, 2: no line)";
  }
  OrthoFile ortho;
  ASSERT_TRUE(ortho.Read(output));
  EXPECT_EQ(1250, ortho.width);
  EXPECT_EQ(1, ortho.overviews);
  for (const fs::path& file : users) EXPECT_EQ("a user's", quivane::testing::FileContent(file)) << file;
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ("", TemporariesIn(m_Area->AreaFolder()));
}

// An orthophoto written whole that cannot take the former one's place (a folder stands at its name)
// says so, and does not blame the disk.
TEST_F(TrueOrthoPhotoTest, AnOrthophotoThatCannotReplaceTheFormerOneSaysWhy) {
  WriteDsm(m_Dsm);
  PlaceDsm();
  AddImage("west.tif", kLeft + 15, kTop - 25);
  fs::create_directories(m_Area->AreaFolder() / "block.tif" / "inside");
  rasters_testing::CSessionLogLines log;
  EXPECT_EQ(0, BuildTrueOrthoPhoto(m_Area, 0.04, nullptr));
  EXPECT_TRUE(
      log.Contains("True orthophoto of area 'block' not built: the output file could not replace the former "
                   "one ("));
  EXPECT_FALSE(log.Contains("disk full"));
  EXPECT_EQ("", TemporariesIn(m_Area->AreaFolder()));
}

// A full disk, or a DSM that cannot be read, fails the run and keeps the former orthophoto.
TEST_F(TrueOrthoPhotoTest, AFailedWriteOrDsmReadKeepsTheFormerOrthophoto) {
  const char* compressed[] = {"TILED=YES", "COMPRESS=DEFLATE", nullptr};
  WriteDsm(m_Dsm, GDT_Float32, 1, const_cast<char**>(compressed));
  PlaceDsm();
  AddImage("west.tif", kLeft + 15, kTop - 25);
  AddImage("east.tif", kLeft + 35, kTop - 25);
  ASSERT_EQ(1, BuildTrueOrthoPhoto(m_Area, 0.04, nullptr));
  const fs::path output = m_Area->AreaFolder() / "block.tif";
  OrthoFile before;
  ASSERT_TRUE(before.Read(output));
  const auto size = fs::file_size(output);
  {
    rasters_testing::CSessionLogLines log;
    const CFileSizeLimit limit(64 * 1024);
    if (!limit.Active()) GTEST_SKIP() << "the file size limit cannot be set";
    EXPECT_EQ(0, BuildTrueOrthoPhoto(m_Area, 0.04, nullptr));
    EXPECT_TRUE(
        log.Contains("True orthophoto of area 'block' not built: the output file could not be written"));
  }
  EXPECT_EQ(size, fs::file_size(output));
  EXPECT_EQ("", TemporariesIn(m_Area->AreaFolder()));

  // The DSM's second tile damaged: its data no longer inflates.
  std::string offset;
  {
    GDALDatasetUniquePtr dsm(GDALDataset::Open(m_Dsm.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    ASSERT_NE(dsm, nullptr);
    offset = dsm->GetRasterBand(1)->GetMetadataItem("BLOCK_OFFSET_0_0", "TIFF");
  }
  {
    std::fstream file(m_Dsm, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::stoll(offset) + 2);
    const std::string garbage(64, static_cast<char>(0xff));
    file.write(garbage.data(), garbage.size());
  }
  rasters_testing::CSessionLogLines log;
  EXPECT_EQ(0, BuildTrueOrthoPhoto(m_Area, 0.04, nullptr));
  EXPECT_TRUE(log.Contains("True orthophoto of area 'block' not built: its DSM cannot be read"));
  EXPECT_EQ(size, fs::file_size(output));
  OrthoFile after;
  ASSERT_TRUE(after.Read(output));
  EXPECT_EQ(0, cv::norm(before.bands[0], after.bands[0], cv::NORM_INF));
}

// A disk too small for any step of the run (the first blocks, the last ones, the close, the
// overviews) fails it with its reason: the run returns, the former orthophoto stays and no partial
// file is left. Full disks of both kinds: a small file system whose writes fail with ENOSPC, on
// which a close that wrote into the full disk looped for ever in libtiff (even when abandoned, now
// and then, with the file's internal mask), and a file-size limit.
TEST_F(TrueOrthoPhotoTest, ADiskThatFillsAtAnyStepFailsTheRunWhichReturnsAndLeavesNoPartialFile) {
  quivane::testing::CSmallFileSystem disk(64 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << "no file system can be mounted here";
  m_Document.SetPathName((disk / "P" / "P.qzr").c_str());
  fs::create_directories(m_Area->AreaFolder());
  m_Dsm = m_Area->AreaFolder() / "block_DSM.gtif";
  WriteDsm(m_Dsm);
  PlaceDsm();
  AddImage("west.tif", kLeft + 15, kTop - 25);
  AddImage("east.tif", kLeft + 35, kTop - 25);
  ASSERT_EQ(1, BuildTrueOrthoPhoto(m_Area, 0.04, nullptr));
  const fs::path output = m_Area->AreaFolder() / "block.tif";
  const std::string before = quivane::testing::FileContent(output);
  struct statvfs usage {};
  ASSERT_EQ(0, statvfs(disk.Path().c_str(), &usage));
  const std::uint64_t used = (usage.f_blocks - usage.f_bfree) * usage.f_frsize;

  const struct {
    bool smallDisk;  // false: a file-size limit
    double share;    // of the finished file's size that fits
  } cases[] = {{true, 0.01},  {true, 0.3},  {true, 0.7},  {true, 0.95},  {true, 0.995},
               {false, 0.01}, {false, 0.3}, {false, 0.7}, {false, 0.95}, {false, 0.995}};
  for (const auto& full : cases) {
    const std::string what = std::string(full.smallDisk ? "a disk" : "a file-size limit") +
                             " that fills at " + std::to_string(full.share) + " of the orthophoto";
    SCOPED_TRACE(what);
    const auto room = static_cast<std::uint64_t>(full.share * before.size());
    rasters_testing::CSessionLogLines log;
    int built = -1;
    {
      const CHangWatch watch("The orthophoto on " + what, std::chrono::seconds(300),
                             [&disk] { umount2(disk.Path().c_str(), MNT_DETACH); });
      if (full.smallDisk) {
        ASSERT_TRUE(disk.Resize(used + room));
        built = BuildTrueOrthoPhoto(m_Area, 0.04, nullptr);
        ASSERT_TRUE(disk.Resize(64 << 20));
      } else {
        const CFileSizeLimit limit(room);
        ASSERT_TRUE(limit.Active());
        built = BuildTrueOrthoPhoto(m_Area, 0.04, nullptr);
      }
    }
    EXPECT_EQ(0, built);
    EXPECT_TRUE(
        log.Contains("True orthophoto of area 'block' not built: the output file could not be written"));
    EXPECT_TRUE(quivane::testing::FileContent(output) == before);
    EXPECT_EQ("", TemporariesIn(m_Area->AreaFolder()));
  }
}

TEST_F(TrueOrthoPhotoTest, RefusesDsmsOfOtherBandsOrTypesAndAreasWithoutDsm) {
  EXPECT_EQ(0, BuildTrueOrthoPhoto(m_Area, 0.2, nullptr));  // no DSM image
  for (auto [type, bands] : {std::pair{GDT_Int16, 1}, {GDT_Float32, 2}}) {
    WriteDsm(m_Dsm, type, bands);
    PlaceDsm();
    EXPECT_EQ(0, BuildTrueOrthoPhoto(m_Area, 0.2, nullptr));
    EXPECT_FALSE(fs::exists(m_Area->AreaFolder() / "block.tif"));
  }
}

// A satellite project of the synthetic kit: its three RPC views of the scene, the truth DSM as the
// area's DSM.
class RpcOrthoPhotoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GDALAllRegister();
    ASSERT_TRUE(m_Scene.Write(m_Folder / "scene", &m_Files));
    m_Document.SetPathName((m_Folder / "P" / "P.qzr").c_str());
    m_Document.m_ProjectionCode = 1;  // UTM zone 32 N, as the scene
    m_Document.m_ZoneCode = 32;
    m_Document.m_Datum = m_App.FindDatumByName("World Geodetic System 1984");
    ASSERT_TRUE(m_Document.RebuildTransformations());
    for (const fs::path& path : m_Files.satellite8) {
      CVorlImage* image = m_Document.AddProjectImage(path.c_str());
      ASSERT_NE(image, nullptr);
      GDALDatasetUniquePtr file(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
      GDALRPCInfo rpc;
      ASSERT_TRUE(GDALExtractRPCInfo(file->GetMetadata("RPC"), &rpc));
      ASSERT_TRUE(image->SetRpcInfo(rpc));
      m_Document.m_Images.SetAt(image->m_Name, image);
      m_Document.m_ImageOrder.Add(image->m_Name);
    }
    m_Area = AddArea(m_Document, "sat");
    const fs::path dsm = m_Area->AreaFolder() / "sat_DSM.gtif";
    fs::copy_file(m_Files.truthDsm, dsm);
    GDALDatasetUniquePtr grid(GDALDataset::Open(dsm.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    double g[6];
    grid->GetGeoTransform(g);
    const int w = grid->GetRasterXSize(), h = grid->GetRasterYSize();
    m_Area->m_hDSMImage =
        CadAddImagePlace(m_Document.m_hDrawing, 101, w, h, g[0], g[3] + h * g[5], 0.0, 1.0 / g[1]);
    CadImagePutFile(m_Area->m_hDSMImage, dsm.c_str());
  }

  bool InArea(double x, double y) const {
    const auto& ring = m_Scene.AreaPolygon();
    bool inside = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
      if ((ring[i].y() > y) != (ring[j].y() > y) &&
          x < (ring[j].x() - ring[i].x()) * (y - ring[i].y()) / (ring[j].y() - ring[i].y()) + ring[i].x())
        inside = !inside;
    }
    return inside;
  }

  TemporaryFolder m_Folder{"rpc-ortho"};
  quivane::testing::CSyntheticScene m_Scene{quivane::testing::SyntheticSceneOptions::Small()};
  quivane::testing::SyntheticSceneFiles m_Files;
  CLadrimoAppModel m_App;
  CLadrimoDoc m_Document{&m_App};
  CReconstructionArea* m_Area = nullptr;
};

// Every pixel of the area gets its colour from a view that sees it, and the colours are the
// scene's (grey levels against the surface seen from above, away from the buildings' walls).
TEST_F(RpcOrthoPhotoTest, TheAreaIsColouredFromTheViewsThatSeeIt) {
  rasters_testing::CSessionLogLines log;
  ASSERT_EQ(1, BuildTrueOrthoPhoto(m_Area, 0.5, nullptr));
  const fs::path output = m_Area->AreaFolder() / "sat.tif";
  OrthoFile ortho;
  ASSERT_TRUE(ortho.Read(output));
  double g[6];
  {
    GDALDatasetUniquePtr file(GDALDataset::Open(output.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    file->GetGeoTransform(g);
  }
  long inArea = 0, valid = 0;
  std::vector<double> errors;
  for (int j = 0; j < ortho.height; ++j) {
    for (int i = 0; i < ortho.width; ++i) {
      const double x = g[0] + i * g[1], y = g[3] + j * g[5];  // the pixel's ground point: its corner
      if (!InArea(x, y)) continue;
      ++inArea;
      if (!ortho.mask.at<uchar>(j, i)) continue;
      ++valid;
      const auto& terrain = m_Scene.Terrain();
      bool nearBuilding = false;
      for (int k = 0; k < 9 && !nearBuilding; ++k)
        nearBuilding = terrain.BuildingAt(x + 3.0 * (k % 3 - 1), y + 3.0 * (k / 3 - 1)) >= 0;
      if (nearBuilding) continue;
      const auto linear = m_Scene.TopColour(x, y);
      cv::Mat one(1, 1, CV_32FC3, cv::Scalar(linear[0], linear[1], linear[2]));
      const cv::Vec3b rgb = quivane::testing::CSceneRenderer::To8Bit(one).at<cv::Vec3b>(0, 0);
      errors.push_back(std::abs(Grey(ortho.At(j, i)) - Grey(cv::Vec3b(rgb[2], rgb[1], rgb[0]))));
    }
  }
  ASSERT_GT(inArea, 1000);
  EXPECT_GT(double(valid) / inArea, 0.99);
  ASSERT_FALSE(errors.empty());
  std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
  EXPECT_LT(errors[errors.size() / 2], 12.0) << "median grey-level error";
  std::printf("Satellite orthophoto: %.1f %% of the area coloured, median grey-level error %.1f\n",
              100.0 * valid / inArea, errors[errors.size() / 2]);
  EXPECT_TRUE(log.Contains("True orthophoto of area 'sat' built: " + output.string()));
}

// The synthetic kit's four oblique frames: each looks 30 degrees forward along its strip, so the
// ground right below a camera lies outside its own view. The area's DSM holds the truth heights
// over all the ground they see, in cells of the orthophoto's pixels, so that each pixel's ground
// point is the corner of its own cell. The images carry the scene's camera passport.
class ObliqueOrthoPhotoTest : public ::testing::Test {
 protected:
  static constexpr double kCell = 1.0;

  ObliqueOrthoPhotoTest()
      : ObliqueOrthoPhotoTest(quivane::testing::SyntheticSceneOptions::ObliqueFrameBlock()) {}
  explicit ObliqueOrthoPhotoTest(const quivane::testing::SyntheticSceneOptions& options) : m_Scene(options) {}

  void SetUp() override {
    GDALAllRegister();
    ASSERT_TRUE(m_Scene.Write(m_Folder / "scene", &m_Files));
    m_Passport.reset(m_Scene.Passport().Clone());
    m_Document.SetPathName((m_Folder / "P" / "P.qzr").c_str());
    const auto& frames = m_Scene.FrameImages();
    for (std::size_t i = 0; i < frames.size(); ++i) {
      CVorlImage* image = m_Document.AddProjectImage(m_Files.frameImages[i].c_str());
      ASSERT_NE(image, nullptr);
      image->m_Orientation = frames[i].orientation;
      image->m_pPassport = m_Passport.get();
      m_Document.m_Images.SetAt(image->m_Name, image);
      m_Document.m_ImageOrder.Add(image->m_Name);
    }
    m_Area = AddArea(m_Document, "oblique");
    WriteSeenGround(m_Area->AreaFolder() / "oblique_DSM.gtif");
  }

  // Whether a frame image sees the ground point: it falls inside the raw image, in front of the
  // camera.
  int Views(double x, double y, double z) const {
    const auto& f = m_Scene.Options().frame;
    int views = 0;
    for (int i = 0; i < static_cast<int>(m_Scene.FrameImages().size()); ++i) {
      const Wml::Point2<double> p = m_Scene.FramePixel(i, Eigen::Vector3d(x, y, z));
      views += p.X() >= 0.0 && p.Y() >= 0.0 && p.X() <= f.width - 1.0 && p.Y() <= f.height - 1.0;
    }
    return views;
  }

  // The truth DSM over the frames' footprints at the ground's base height, grown by 20 m, placed on
  // the drawing as the area's DSM.
  void WriteSeenGround(const fs::path& path) {
    const auto& f = m_Scene.Options().frame;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const auto& frame : m_Scene.FrameImages()) {
      for (int k = 0; k < 4; ++k) {
        const Wml::Point2<double> corner =
            m_Passport->RawToIdealPixel({k & 1 ? f.width - 0.5 : -0.5, k & 2 ? f.height - 0.5 : -0.5});
        const Wml::Point3<double> p =
            frame.orientation.PixToPt3d(corner, m_Scene.Options().terrain.baseHeight);
        x0 = std::min(x0, p.X()), x1 = std::max(x1, p.X()), y0 = std::min(y0, p.Y()),
        y1 = std::max(y1, p.Y());
      }
    }
    m_Left = std::floor(x0 - 20.0), m_Top = std::ceil(y1 + 20.0);
    m_Width = static_cast<int>(std::ceil((x1 + 20.0 - m_Left) / kCell));
    m_Height = static_cast<int>(std::ceil((m_Top - (y0 - 20.0)) / kCell));
    cv::Mat heights(m_Height, m_Width, CV_32F);
    for (int r = 0; r < m_Height; ++r)
      for (int c = 0; c < m_Width; ++c) heights.at<float>(r, c) = float(m_Scene.TruthHeight(X(c), Y(r)));
    GDALDatasetUniquePtr dsm(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
        path.c_str(), m_Width, m_Height, 1, GDT_Float32, nullptr));
    double g[6] = {m_Left, kCell, 0, m_Top, 0, -kCell};
    dsm->SetGeoTransform(g);
    dsm->GetRasterBand(1)->SetNoDataValue(-9999.0);
    ASSERT_EQ(CE_None, dsm->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, m_Width, m_Height, heights.data,
                                                       m_Width, m_Height, GDT_Float32, 0, 0));
    m_Heights = heights;
    m_Area->m_hDSMImage = CadAddImagePlace(m_Document.m_hDrawing, 101, m_Width, m_Height, m_Left,
                                           m_Top - m_Height * kCell, 0.0, 1.0 / kCell);
    CadImagePutFile(m_Area->m_hDSMImage, path.c_str());
  }

  double X(int column) const { return m_Left + column * kCell; }
  double Y(int row) const { return m_Top - row * kCell; }

  // Builds the orthophoto and checks that every cell that some frame sees is coloured, from a frame
  // that sees it (the ground's colour, away from the buildings), and only those; the log line gives
  // the share coloured. Returns the median grey-level error.
  double ExpectSeenCellsColouredWithTheirGround(const char* scene) {
    rasters_testing::CSessionLogLines log;
    if (BuildTrueOrthoPhoto(m_Area, kCell, nullptr) != 1) {
      ADD_FAILURE() << "the orthophoto was not built";
      return 1e9;
    }
    OrthoFile ortho;
    if (!ortho.Read(m_Area->AreaFolder() / "oblique.tif") || ortho.width != m_Width ||
        ortho.height != m_Height) {
      ADD_FAILURE() << "the orthophoto is not the DSM's grid";
      return 1e9;
    }
    long seen = 0, seenBlack = 0, unseenColoured = 0;
    std::vector<double> errors;
    for (int r = 0; r < m_Height; ++r) {
      for (int c = 0; c < m_Width; ++c) {
        const double x = X(c), y = Y(r);
        const bool coloured = ortho.mask.at<uchar>(r, c) != 0;
        if (Views(x, y, m_Heights.at<float>(r, c)) == 0) {
          unseenColoured += coloured;
          continue;
        }
        ++seen;
        seenBlack += !coloured;
        bool nearBuilding = false;
        for (int k = 0; k < 9 && !nearBuilding; ++k)
          nearBuilding = m_Scene.Terrain().BuildingAt(x + 6.0 * (k % 3 - 1), y + 6.0 * (k / 3 - 1)) >= 0;
        if (!coloured || nearBuilding) continue;
        const auto linear = m_Scene.TopColour(x, y);
        cv::Mat one(1, 1, CV_32FC3, cv::Scalar(linear[0], linear[1], linear[2]));
        const cv::Vec3b rgb = quivane::testing::CSceneRenderer::To8Bit(one).at<cv::Vec3b>(0, 0);
        errors.push_back(std::abs(Grey(ortho.At(r, c)) - Grey(cv::Vec3b(rgb[2], rgb[1], rgb[0]))));
      }
    }
    const long cells = long(m_Width) * m_Height;
    if (errors.size() <= 1000u) {
      ADD_FAILURE() << "too few cells compared: " << errors.size();
      return 1e9;
    }
    std::sort(errors.begin(), errors.end());
    const double median = errors[errors.size() / 2], p90 = errors[errors.size() * 9 / 10];
    std::printf(
        "%s orthophoto: %ld of %ld cells seen, %ld of them black, %ld unseen ones coloured; grey-level error "
        "median %.1f, 90th percentile %.1f\n",
        scene, seen, cells, seenBlack, unseenColoured, median, p90);
    EXPECT_GT(seen, cells / 2);
    EXPECT_EQ(0, seenBlack);
    EXPECT_EQ(0, unseenColoured);
    EXPECT_LT(median, 8.0) << "median grey-level error";
    char share[64];
    std::snprintf(share, sizeof(share), "; %.1f %% of the pixels with a height coloured)",
                  100.0 * (seen - seenBlack) / cells);
    EXPECT_TRUE(log.Contains(share)) << share;
    return p90;
  }

  TemporaryFolder m_Folder{"oblique-ortho"};
  quivane::testing::CSyntheticScene m_Scene;
  quivane::testing::SyntheticSceneFiles m_Files;
  std::unique_ptr<CCameraPassport> m_Passport;
  CLadrimoAppModel m_App;
  CLadrimoDoc m_Document{&m_App};
  CReconstructionArea* m_Area = nullptr;
  double m_Left = 0.0, m_Top = 0.0;
  int m_Width = 0, m_Height = 0;
  cv::Mat m_Heights;
};

TEST_F(ObliqueOrthoPhotoTest, EveryCellThatAFrameSeesIsColouredAndTheLogGivesTheShare) {
  ExpectSeenCellsColouredWithTheirGround("Oblique");
}

// The same frames taken through a lens with strong radial and tangential distortion (about 20
// pixels, 10 m on the ground, at the corners), so that the image files are raw frames while the
// orientations are built without distortion: each cell takes its colour where the raw frame shows
// its ground, and a frame does not colour ground beyond its view that the lens model would fold back
// onto it.
class DistortedOrthoPhotoTest : public ObliqueOrthoPhotoTest {
 protected:
  DistortedOrthoPhotoTest() : ObliqueOrthoPhotoTest(Options()) {}
  static quivane::testing::SyntheticSceneOptions Options() {
    quivane::testing::SyntheticSceneOptions options =
        quivane::testing::SyntheticSceneOptions::ObliqueFrameBlock();
    options.frame.k1 = -0.2;
    options.frame.p1 = 0.004;
    options.frame.p2 = -0.003;
    return options;
  }
};

TEST_F(DistortedOrthoPhotoTest, ColoursComeFromWhereTheRawFrameShowsTheGround) {
  const double p90 = ExpectSeenCellsColouredWithTheirGround("Distorted oblique");
  EXPECT_LT(p90, 25.0) << "90th percentile of the grey-level error";
}

// The unit that a pixel's size is given in: the project's ground unit.
TEST(TrueOrthoPhotoLayout, PixelSizesAreGivenInTheProjectsGroundUnit) {
  const struct {
    int epsg;  // 0: no coordinate system
    const char* unit;
  } cases[] = {{0, "m"}, {32633, "m"}, {4326, "°"}, {2227, "US survey foot"}};
  for (const auto& c : cases) {
    CLadrimoAppModel app;
    CLadrimoDoc document(&app);
    if (c.epsg != 0) {
      OGRSpatialReference system;
      ASSERT_EQ(OGRERR_NONE, system.importFromEPSG(c.epsg));
      document.TakeCoordinateSystem(system);
    }
    EXPECT_EQ(GroundUnitSymbol(document), c.unit) << c.epsg;
  }
}

TEST(TrueOrthoPhotoLayout, A1000By800DsmAtHalfAUnitGives2500By2000In5By4Blocks) {
  const double g[6] = {0, 0.5, 0, 0, 0, -0.5};
  int width = 0, height = 0;
  TrueOrthoPhotoSize(g, 1000, 800, 0.2, width, height);
  EXPECT_EQ(2500, width);
  EXPECT_EQ(2000, height);
  EXPECT_EQ(5, (width + kOrthoBlock - 1) / kOrthoBlock);
  EXPECT_EQ(4, (height + kOrthoBlock - 1) / kOrthoBlock);
  EXPECT_EQ(452, width - 4 * kOrthoBlock);
  EXPECT_EQ(464, height - 3 * kOrthoBlock);
}

TEST(ImageCentreIndex, TheMostVerticalOfTheEightNearestWinsTheNearerOnTies) {
  using Centre = ImageCentreIndex::Centre;
  // Equal heights and equal distances on both sides: the first in the order (the nearer on ties).
  EXPECT_EQ(0, ImageCentreIndex::Choose({{-10, 0, 100, 0}, {10, 0, 100, 1}}, 0, 0, 0));
  EXPECT_EQ(1, ImageCentreIndex::Choose({{-10, 0, 100, 0}, {5, 0, 100, 1}}, 0, 0, 0));
  // A centre at or below the point is never chosen.
  EXPECT_EQ(-1, ImageCentreIndex::Choose({{1, 0, 0, 0}, {2, 0, -5, 1}}, 0, 0, 0));
  // A higher, farther centre wins only among the 8 nearest.
  std::vector<Centre> centres;
  for (int k = 0; k < 8; ++k) centres.push_back({double(k + 1), 0, 100, k});
  centres.push_back({20, 0, 10000, 8});
  EXPECT_EQ(0, ImageCentreIndex::Choose(centres, 0, 0, 0));
  centres.erase(centres.begin() + 7);
  EXPECT_EQ(8, ImageCentreIndex::Choose(centres, 0, 0, 0));
  // The subset for a block answers as the whole set for its points.
  std::vector<Centre> grid;
  for (int k = 0; k < 100; ++k) grid.push_back({(k % 10) * 50.0, (k / 10) * 50.0, 500.0 + (k * 37) % 90, k});
  const ImageCentreIndex index(grid);
  const std::vector<Centre> near = index.Near(200, 200, 40);
  EXPECT_LT(near.size(), grid.size());
  for (double x = 175; x <= 225; x += 5)
    for (double y = 175; y <= 225; y += 5)
      EXPECT_EQ(index.Choose(x, y, 100), ImageCentreIndex::Choose(near, x, y, 100));
}

// Of the images that see the point only, the most vertical of the 8 nearest: a nearer or more
// vertical image that does not see the point gives way, a farther one that sees it comes in.
TEST(ImageCentreIndex, TheBestImageThatSeesThePointWins) {
  using Centre = ImageCentreIndex::Centre;
  // 10 centres at 10, 20, ... 100 m east of the point, the nearer the higher, but the 9th far
  // higher than all: it sees the point the most vertically.
  std::vector<Centre> ring;
  for (int k = 0; k < 10; ++k) ring.push_back({10.0 * (k + 1), 0, k == 8 ? 20000.0 : 1000.0 - 10 * k, k});
  const struct {
    std::vector<int> seeing;  // the images that see the point
    int chosen;
  } cases[] = {
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},  // all see: the rule of Choose, the 9th is not among the 8
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 8},     // the nearest does not: the 9th comes in and wins
      {{3, 7}, 3},                          // the best of those that see
      {{9}, 9},                             // the 10th nearest, when it alone sees
      {{}, -1},                             // none sees: no image
  };
  for (const auto& c : cases) {
    const auto sees = [&c](const Centre& centre) {
      return std::find(c.seeing.begin(), c.seeing.end(), centre.image) != c.seeing.end();
    };
    EXPECT_EQ(c.chosen, ImageCentreIndex::ChooseSeeing(ring, 0, 0, 0, sees));
    // Neither the order of the list nor leaving out images that cannot see the point changes it.
    std::vector<Centre> reversed(ring.rbegin(), ring.rend()), seen;
    for (const Centre& centre : ring)
      if (sees(centre)) seen.push_back(centre);
    EXPECT_EQ(c.chosen, ImageCentreIndex::ChooseSeeing(reversed, 0, 0, 0, sees));
    EXPECT_EQ(c.chosen, ImageCentreIndex::ChooseSeeing(seen, 0, 0, 0, sees));
  }
  // Over a list nearest first, only the centres that can still be among the 8 nearest are asked.
  int asked = 0;
  EXPECT_EQ(0,
            ImageCentreIndex::ChooseSeeing(ring, 0, 0, 0, [&asked](const Centre&) { return ++asked > 0; }));
  EXPECT_EQ(ImageCentreIndex::kCandidates, asked);
}

}  // namespace
