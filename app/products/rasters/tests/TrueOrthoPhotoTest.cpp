// The true orthophoto of a small scene (flat ground, one box building, two nadir images rendered
// from a known ground texture): it matches the texture outside the occlusions, carries its world
// file and georeferencing; its block layout; the DSMs it refuses.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <opencv2/core.hpp>
#include <vector>

#include "app/products/rasters/BuildTrueOrthoPhoto.h"
#include "app/products/rasters/ImageCentreIndex.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "app/products/rasters/tests/RenderedScene.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc/CHeadlessProgressCtrl.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using quivane::testing::TemporaryFolder;

namespace {

using namespace rasters_testing;

constexpr double kCell = 0.5;
constexpr int kDsmSize = 100;  // 50 m

void WriteDsm(const fs::path& path, GDALDataType type = GDT_Float32, int bands = 1) {
  GDALDataset* dsm = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.c_str(), kDsmSize, kDsmSize, bands,
                                                                               type, nullptr);
  double g[6] = {kLeft, kCell, 0, kTop, 0, -kCell};
  dsm->SetGeoTransform(g);
  std::vector<float> cells(kDsmSize * kDsmSize);
  for (int r = 0; r < kDsmSize; ++r)
    for (int c = 0; c < kDsmSize; ++c)
      cells[r * kDsmSize + c] = OnBuilding(kLeft + c * kCell, kTop - r * kCell) ? kRoof : kGround;
  cells[0] = -9999.0f;  // a no-data corner
  dsm->GetRasterBand(1)->SetNoDataValue(-9999.0);
  EXPECT_EQ(CE_None, dsm->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, kDsmSize, kDsmSize, cells.data(), kDsmSize,
                                                     kDsmSize, GDT_Float32, 0, 0));
  GDALClose(dsm);
}

class TrueOrthoPhotoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GDALAllRegister();
    m_Document.SetPathName((m_Folder / "P" / "P.qzr").c_str());
    m_Area = new CReconstructionArea(&m_Document);
    m_Area->m_Name = "block";
    m_Area->m_TemplateName = "Default";
    m_Document.m_Areas.SetAt(m_Area->m_Name, m_Area);
    fs::create_directories(m_Area->AreaFolder());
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
    m_Area->m_hDSMImage = CadAddImagePlace(m_Document.m_hDrawing, 101, kDsmSize, kDsmSize, kLeft, kTop - 50, 0.0, 2.0);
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

TEST_F(TrueOrthoPhotoTest, RefusesDsmsOfOtherBandsOrTypesAndAreasWithoutDsm) {
  EXPECT_EQ(0, BuildTrueOrthoPhoto(m_Area, 0.2, nullptr));  // no DSM image
  for (auto [type, bands] : {std::pair{GDT_Int16, 1}, {GDT_Float32, 2}}) {
    WriteDsm(m_Dsm, type, bands);
    PlaceDsm();
    EXPECT_EQ(0, BuildTrueOrthoPhoto(m_Area, 0.2, nullptr));
    EXPECT_FALSE(fs::exists(m_Area->AreaFolder() / "block.tif"));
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
    for (double y = 175; y <= 225; y += 5) EXPECT_EQ(index.Choose(x, y, 100), ImageCentreIndex::Choose(near, x, y, 100));
}

}  // namespace
