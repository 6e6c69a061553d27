// The overview mosaic of a small project (two overlapping nadir images over a flat reference
// surface): the files and their geometry, the closing message, the drawing's raster, the content
// against the ground texture, the later image winning where the two meet; the refusals; the
// geometry rules and the tile blending.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/products/rasters/AddImageToPatchMosaic.h"
#include "app/products/rasters/BuildPatchMosaic.h"
#include "app/products/rasters/PatchMosaicGeometry.h"
#include "app/products/rasters/tests/RenderedScene.h"
#include "app/project/CDEMUtils.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CVorlImage.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using namespace rasters_testing;
using quivane::testing::TemporaryFolder;

namespace {

constexpr int kImageSize = 1500;  // 60 m on the ground
constexpr int kTintB = 40;        // the second image is brighter

class PatchMosaicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GDALAllRegister();
    fs::create_directories(m_Folder / "P");
    m_Document.SetPathName((m_Folder / "P" / "P.qzr").c_str());
    // The reference surface: flat at the ground height, 1 m cells, 200 m square.
    const fs::path surface = m_Folder / "P" / "P_Ref.gtif";
    GDALDataset* dem = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(surface.c_str(), 200, 200, 1, GDT_Float32, nullptr);
    double g[6] = {kLeft - 50, 1.0, 0, kTop + 50, 0, -1.0};
    dem->SetGeoTransform(g);
    dem->GetRasterBand(1)->SetNoDataValue(-9999.0);
    EXPECT_EQ(CE_None, dem->GetRasterBand(1)->Fill(kGround));
    GDALClose(dem);
    m_Document.m_ReferenceSurfacePath = surface.c_str();
    m_Document.m_GSD = 0.1;
    m_Passport.reset(CCameraPassport::New(CPT_BCC));
    m_Passport->SetName("cam");
    m_Passport->SetRasterSize(kImageSize, kImageSize);
    m_Passport->SetPixelSize(0.01);
    m_Passport->SetFocalLength(50.0);
  }

  void AddImage(const char* name, double x, double y, int tint, bool withPassport = true) {
    const fs::path file = m_Folder / name;
    const fenx::COrientation orientation = NadirOrientation(x, y, kImageSize);
    RenderImage(file, orientation, tint);
    CVorlImage* image = m_Document.AddProjectImage(file.c_str());
    ASSERT_NE(image, nullptr);
    image->m_Orientation = orientation;
    if (withPassport) image->m_pPassport = m_Passport.get();
    GDALDataset* dem = GDALDataset::Open(m_Document.m_ReferenceSurfacePath, GDAL_OF_RASTER | GDAL_OF_READONLY);
    CDEMUtils sampler(dem);
    ASSERT_EQ(1, m_Document.BuildImageFootprints(image, &sampler));
    GDALClose(dem);
  }

  TemporaryFolder m_Folder{"mosaic"};
  CLadrimoAppModel m_App;
  CLadrimoDoc m_Document{&m_App};
  std::unique_ptr<CCameraPassport> m_Passport;
};

TEST_F(PatchMosaicTest, BuildsTheMosaicAndTheLaterImageWinsWhereTheyMeet) {
  AddImage("a.tif", kLeft + 30, kTop - 30, 0);
  AddImage("b.tif", kLeft + 75, kTop - 30, kTintB);
  CMessageBoxAnswers boxes;
  ASSERT_TRUE(BuildPatchMosaic(&m_Document, 5.0));

  const fs::path folder = m_Folder / "P";
  ASSERT_TRUE(fs::exists(folder / "RawGround.vtp"));
  GDALDataset* mosaic = GDALDataset::Open((folder / "PatchMosaic.tif").c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  ASSERT_NE(mosaic, nullptr);
  const int w = mosaic->GetRasterXSize(), h = mosaic->GetRasterYSize();
  EXPECT_EQ(0, w % 64);
  EXPECT_EQ(0, h % 64);
  EXPECT_EQ(1024, w);  // 105 m at 0.1 is 1050 pixels
  EXPECT_EQ(576, h);   // 60 m: 600
  ASSERT_EQ(3, mosaic->GetRasterCount());
  EXPECT_EQ(0, mosaic->GetRasterBand(1)->GetOverviewCount());  // sides up to 1024: none
  double g[6];
  ASSERT_EQ(CE_None, mosaic->GetGeoTransform(g));  // from the world file
  std::vector<cv::Mat> bands(3);
  for (int b = 0; b < 3; ++b) {
    bands[b] = cv::Mat(h, w, CV_8U);
    ASSERT_EQ(CE_None, mosaic->GetRasterBand(b + 1)->RasterIO(GF_Read, 0, 0, w, h, bands[b].data, w, h, GDT_Byte, 0, 0));
  }
  GDALClose(mosaic);

  // The world file: g, 0, 0, -g and the ground position of the upper-left pixel.
  std::ifstream tfw(folder / "PatchMosaic.tfw");
  std::stringstream lines;
  lines << tfw.rdbuf();
  char expected[256];
  // GDAL turns the world file's upper-left pixel centre into the raster's outer corner.
  std::snprintf(expected, sizeof(expected), "0.100000\n0.000000\n0.000000\n-0.100000\n%.6lf\n%.6lf\n", g[0] + 0.05,
                g[3] - 0.05);
  EXPECT_EQ(expected, lines.str());
  EXPECT_NEAR(kLeft, g[0], 1.0);  // the footprints start at the first image's west edge

  ASSERT_EQ(1u, boxes.Texts().size());
  EXPECT_EQ("Raster (1024 x 576) built at step 0.100", boxes.Texts()[0]);
  EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONINFORMATION), boxes.Questions()[0].type);
  ASSERT_NE(m_Document.m_hOverviewMosaicImage, 0u);
  ASSERT_NE(m_Document.m_pOverviewMosaic, nullptr);
  EXPECT_EQ(CadLayerGetID(CadGetLayerByName(m_Document.m_hDrawing, "PatchMosaic")),
            CadEntityGetLayerID(m_Document.m_hOverviewMosaicImage));

  // Content, away from the mosaic's edges: the texture where the first image alone sees the ground,
  // the second image (brighter) in the overlap (45 to 60 m) from its first whole block on (51.2 m),
  // where it is laid over the first.
  auto errorAgainst = [&](double x0, double x1, int tint) {
    double sum = 0.0;
    int counted = 0;
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        const double x = g[0] + (i + 0.5) * g[1], y = g[3] + (j + 0.5) * g[5];  // pixel centres
        if (x < x0 || x > x1 || y > kTop - 5 || y < kTop - 45 || OnBuilding(x, y) || std::abs(x - kBx0) < 3 || std::abs(x - kBx1) < 3) continue;
        cv::Vec3b truth = Texture(x, y);
        for (int k = 0; k < 3; ++k) truth[k] = cv::saturate_cast<uchar>(truth[k] + tint);
        const cv::Vec3b pixel(bands[2].at<uchar>(j, i), bands[1].at<uchar>(j, i), bands[0].at<uchar>(j, i));
        sum += std::abs(Grey(pixel) - Grey(truth));
        ++counted;
      }
    }
    return counted ? sum / counted : 1e9;
  };
  EXPECT_LT(errorAgainst(kLeft + 5, kLeft + 40, 0), 12.0);
  EXPECT_LT(errorAgainst(kLeft + 52, kLeft + 58, kTintB), 12.0);
  EXPECT_LT(errorAgainst(kLeft + 65, kLeft + 95, kTintB), 12.0);
}

TEST_F(PatchMosaicTest, RefusesImagesWithoutPassportAndAZeroPixelSize) {
  AddImage("a.tif", kLeft + 30, kTop - 30, 0, false);
  {
    CMessageBoxAnswers boxes;
    EXPECT_FALSE(BuildPatchMosaic(&m_Document, 10.0));
    ASSERT_EQ(1u, boxes.Texts().size());
    EXPECT_EQ("Unable to build the raster overview: an image has no camera passport.", boxes.Texts()[0]);
  }
  CVorlImage* image = nullptr;
  ASSERT_TRUE(m_Document.m_Images.Lookup(m_Document.m_ImageOrder[0], image));
  image->m_pPassport = m_Passport.get();
  m_Document.m_GSD = 0.0;  // and no passport in the document: no estimate
  CMessageBoxAnswers boxes;
  EXPECT_FALSE(BuildPatchMosaic(&m_Document, 10.0));
  ASSERT_EQ(1u, boxes.Texts().size());
  EXPECT_EQ("Unable to build the raster overview: the ground sample distance is not positive.", boxes.Texts()[0]);
  EXPECT_FALSE(fs::exists(m_Folder / "P" / "PatchMosaic.tif"));
}

TEST(PatchMosaicGeometry, RasterSizePixelSizeAndDetailLevels) {
  int w = 0, h = 0;
  MosaicRasterSize(0, 1000.5, 0, 640, 1.0, w, h);
  EXPECT_EQ(960, w);
  EXPECT_EQ(640, h);
  EXPECT_NEAR(0.12, EstimatedMosaicPixelSize({0.006}, {50.0}, 1200.0, 200.0), 1e-12);
  EXPECT_NEAR(0.3, EstimatedMosaicPixelSize({0.001, 0.003, 0.002}, {10.0, 10.0, 10.0}, 1000.0, 0.0), 1e-12);
  EXPECT_EQ(20.0, RasterDetailStep("Low"));
  EXPECT_EQ(10.0, RasterDetailStep("Medium"));
  EXPECT_EQ(5.0, RasterDetailStep("High"));
  EXPECT_EQ(10.0, RasterDetailStep("low"));
}

TEST(BlendMosaicTile, FullTilesReplaceEmptyOnesKeepPartialOnesFeather) {
  const cv::Mat old(64, 64, CV_8UC3, cv::Scalar(10, 20, 30));
  cv::Mat result;
  const cv::Mat full(64, 64, CV_8UC3, cv::Scalar(200, 100, 50));
  BlendMosaicTile(full, old, result);
  EXPECT_EQ(0, cv::norm(result, full, cv::NORM_INF));
  BlendMosaicTile(cv::Mat(64, 64, CV_8UC3, cv::Scalar::all(1)), old, result);  // grey 1 counts as uncovered
  EXPECT_EQ(0, cv::norm(result, old, cv::NORM_INF));
  cv::Mat half(64, 64, CV_8UC3, cv::Scalar::all(0));
  half(cv::Rect(0, 0, 32, 64)).setTo(cv::Scalar(200, 100, 50));
  BlendMosaicTile(half, old, result);
  EXPECT_EQ(cv::Vec3b(200, 100, 50), result.at<cv::Vec3b>(32, 5));   // deep inside: the tile
  EXPECT_EQ(cv::Vec3b(10, 20, 30), result.at<cv::Vec3b>(32, 50));    // outside: the old content
  const cv::Vec3b edge = result.at<cv::Vec3b>(32, 27);                // near the edge: between
  EXPECT_GT(edge[0], 10);
  EXPECT_LT(edge[0], 200);
}

}  // namespace
