// The overview mosaic of a small project (two overlapping nadir images over a flat reference
// surface): the files and their geometry, the closing message, the drawing's raster, the content
// against the ground texture, the later image winning where the two meet; the refusals; the
// geometry rules and the tile blending.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/products/rasters/AddImageToPatchMosaic.h"
#include "app/products/rasters/BuildPatchMosaic.h"
#include "app/products/rasters/PatchMosaicGeometry.h"
#include "app/products/rasters/tests/CSessionLogLines.h"
#include "app/products/rasters/tests/RenderedScene.h"
#include "app/project/CCellCornerSurfaceSampler.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CVorlImage.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/tools/FileSizeLimit.h"
#include "testing/CLoopbackListener.h"
#include "testing/ChildProcess.h"
#include "testing/CommaLocale.h"
#include "testing/FileContent.h"
#include "testing/NetworkPaths.h"
#include "testing/TemporaryFolder.h"
#include "testing/WriteFailures.h"

namespace fs = std::filesystem;
using namespace rasters_testing;
using quivane::testing::CFileSizeLimit;
using quivane::testing::CSmallFileSystem;
using quivane::testing::TemporaryFolder;

namespace {

// The writers' temporaries left in folder, one name a line.
std::string TemporariesIn(const fs::path& folder) {
  std::string names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (IsMarkedTemporaryName(entry.path().filename().string()))
      names += entry.path().filename().string() + "\n";
  return names;
}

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
    WriteFlatSurface(surface, kLeft - 50, kTop + 50, 1.0, 200);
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
    RenderImage(file, orientation, tint, withPassport ? m_Passport.get() : nullptr);
    CVorlImage* image = m_Document.AddProjectImage(file.c_str());
    ASSERT_NE(image, nullptr);
    image->m_Orientation = orientation;
    if (withPassport) image->m_pPassport = m_Passport.get();
    GDALDataset* dem =
        GDALDataset::Open(m_Document.m_ReferenceSurfacePath, GDAL_OF_RASTER | GDAL_OF_READONLY);
    CCellCornerSurfaceSampler sampler(dem);
    ASSERT_EQ(1, m_Document.BuildImageFootprints(image, &sampler));
    GDALClose(dem);
  }

  // Two images, the second brighter, 45 m apart: the mosaic, its world file, its message, and its
  // colours against the ground's texture (mean grey-level errors below limit).
  void ExpectTheMosaicOfTwoImages(double limit);

  TemporaryFolder m_Folder{"mosaic"};
  CLadrimoAppModel m_App;
  CLadrimoDoc m_Document{&m_App};
  std::unique_ptr<CCameraPassport> m_Passport;
};

TEST_F(PatchMosaicTest, BuildsTheMosaicAndTheLaterImageWinsWhereTheyMeet) {
  ExpectTheMosaicOfTwoImages(12.0);
}

// The same images taken through a lens with strong radial and tangential distortion (up to 40
// pixels, 1.6 m, at the images' edges): the mosaic takes each colour where the raw frame shows the
// ground.
TEST_F(PatchMosaicTest, DistortedFramesAreCompositedWhereTheLensShowsTheGround) {
  m_Passport->SetPrincipalPoint((kImageSize - 1) / 2.0, (kImageSize - 1) / 2.0);
  m_Passport->SetDistortion(-2.0, 0.0, 0.0, 0.01, -0.008);
  ExpectTheMosaicOfTwoImages(4.0);
}

void PatchMosaicTest::ExpectTheMosaicOfTwoImages(double limit) {
  AddImage("a.tif", kLeft + 30, kTop - 30, 0);
  AddImage("b.tif", kLeft + 75, kTop - 30, kTintB);
  CMessageBoxAnswers boxes;
  ASSERT_TRUE(BuildPatchMosaic(&m_Document, 5.0));

  const fs::path folder = m_Folder / "P";
  ASSERT_TRUE(fs::exists(folder / "RawGround.vtp"));
  GDALDataset* mosaic =
      GDALDataset::Open((folder / "PatchMosaic.tif").c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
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
    ASSERT_EQ(CE_None, mosaic->GetRasterBand(b + 1)->RasterIO(GF_Read, 0, 0, w, h, bands[b].data, w, h,
                                                              GDT_Byte, 0, 0));
  }
  GDALClose(mosaic);

  // The world file: g, 0, 0, -g and the ground position of the upper-left pixel.
  std::ifstream tfw(folder / "PatchMosaic.tfw");
  std::stringstream lines;
  lines << tfw.rdbuf();
  char expected[256];
  // GDAL turns the world file's upper-left pixel centre into the raster's outer corner.
  std::snprintf(expected, sizeof(expected), "0.100000\n0.000000\n0.000000\n-0.100000\n%.6lf\n%.6lf\n",
                g[0] + 0.05, g[3] - 0.05);
  EXPECT_EQ(expected, lines.str());
  EXPECT_NEAR(kLeft, g[0], 1.0);  // the footprints start at the first image's west edge

  ASSERT_EQ(1u, boxes.Texts().size());
  EXPECT_EQ("Raster (1024 x 576) built at step 0.100", boxes.Texts()[0]);
  EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONINFORMATION), boxes.Questions()[0].type);
  ASSERT_NE(m_Document.m_hOverviewMosaicImage, 0u);
  ASSERT_NE(m_Document.m_OverviewMosaic.Get(), nullptr);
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
        if (x < x0 || x > x1 || y > kTop - 5 || y < kTop - 45 || OnBuilding(x, y) || std::abs(x - kBx0) < 3 ||
            std::abs(x - kBx1) < 3)
          continue;
        cv::Vec3b truth = Texture(x, y);
        for (int k = 0; k < 3; ++k) truth[k] = cv::saturate_cast<uchar>(truth[k] + tint);
        const cv::Vec3b pixel(bands[2].at<uchar>(j, i), bands[1].at<uchar>(j, i), bands[0].at<uchar>(j, i));
        sum += std::abs(Grey(pixel) - Grey(truth));
        ++counted;
      }
    }
    return counted ? sum / counted : 1e9;
  };
  const double first = errorAgainst(kLeft + 5, kLeft + 40, 0),
               overlap = errorAgainst(kLeft + 52, kLeft + 58, kTintB),
               second = errorAgainst(kLeft + 65, kLeft + 95, kTintB);
  std::printf("Mosaic's mean grey-level errors: %.1f, %.1f, %.1f\n", first, overlap, second);
  EXPECT_LT(first, limit);
  EXPECT_LT(overlap, limit);
  EXPECT_LT(second, limit);
}

// A disk that fills up before the mosaic is written: the build fails with its reason and returns,
// and the former mosaic stays. (Closing a mosaic whose writes had failed went on writing into the
// full disk and spun for ever in libtiff, so the build runs in a child with a watchdog.)
TEST_F(PatchMosaicTest, AFullDiskFailsTheBuildWhichReturns) {
  AddImage("a.tif", kLeft + 30, kTop - 30, 0);
  AddImage("b.tif", kLeft + 75, kTop - 30, kTintB);
  const CSmallFileSystem disk(16 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << "no small file system can be mounted here";
  m_Document.SetPathName((disk / "P.qzr").c_str());
  {
    CMessageBoxAnswers boxes;
    ASSERT_TRUE(BuildPatchMosaic(&m_Document, 5.0));
  }
  const auto former = fs::file_size(disk / "PatchMosaic.tif");
  ASSERT_TRUE(disk.FillUp());

  const quivane::testing::ChildEnd end = quivane::testing::RunInChild(
      [this] {
        CMessageBoxAnswers boxes;
        if (BuildPatchMosaic(&m_Document, 10.0)) return 1;
        return boxes.Texts().size() == 1 && boxes.Texts()[0].Find("the former overview stays") >= 0 ? 0 : 2;
      },
      std::chrono::minutes(2));
  ASSERT_TRUE(end.returned) << end.Describe();
  EXPECT_EQ(0, end.result) << "1: reported as built, 2: another message";
  EXPECT_EQ(former, fs::file_size(disk / "PatchMosaic.tif"));
  for (const auto& entry : fs::directory_iterator(disk.Path()))
    EXPECT_FALSE(IsMarkedTemporaryName(entry.path().filename().string())) << entry.path();
}

// A link planted under the name the mosaic's temporary once had (a project received from someone
// else can carry one), to a file elsewhere or to a name where there is none yet: nothing is written
// outside the project, and the mosaic is a file of the project's, not the link.
TEST_F(PatchMosaicTest, APlantedLinkAtTheTemporaryNameTakesNoWriteOutsideTheProject) {
  AddImage("a.tif", kLeft + 30, kTop - 30, 0);
  TemporaryFolder outside("outside");
  std::ofstream(outside / "kept.tif") << "not a mosaic";
  for (const char* pointedTo : {"kept.tif", "created.tif"}) {
    fs::remove(m_Folder / "P" / "PatchMosaic.tif");
    fs::remove(m_Folder / "P" / "PatchMosaic.tif.part");
    fs::create_symlink(outside / pointedTo, m_Folder / "P" / "PatchMosaic.tif.part");
    CMessageBoxAnswers boxes;
    EXPECT_TRUE(BuildPatchMosaic(&m_Document, 5.0)) << pointedTo;
    std::ifstream kept(outside / "kept.tif");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not a mosaic") << pointedTo;
    EXPECT_FALSE(fs::exists(outside / "created.tif")) << pointedTo;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_Folder / "P" / "PatchMosaic.tif"))) << pointedTo;
  }
}

// Under a file-size limit (ulimit -f) smaller than the mosaic, in a program that ignores the limit's
// signal as Ladrimo does: the build is refused with its reason rather than ended by the signal, the
// former ground mesh and mosaic stay as they were, and nothing is left beside them.
TEST_F(PatchMosaicTest, UnderAFileSizeLimitTheBuildFailsAndKeepsTheFormerFiles) {
  AddImage("a.tif", kLeft + 30, kTop - 30, 0);
  AddImage("b.tif", kLeft + 75, kTop - 30, kTintB);
  {
    CMessageBoxAnswers boxes;
    ASSERT_TRUE(BuildPatchMosaic(&m_Document, 5.0));
  }
  const fs::path folder = m_Folder / "P";
  std::map<std::string, std::string> former;
  for (const auto& entry : fs::directory_iterator(folder))
    former[entry.path().filename().string()] = quivane::testing::FileContent(entry.path());
  ASSERT_GT(former["RawGround.vtp"].size(), 200u * 1024);

  const quivane::testing::ChildEnd end = quivane::testing::RunUnderFileSizeLimit(
      200 * 1024,
      [this] {
        IgnoreFileSizeLimitSignal();
        CMessageBoxAnswers boxes;
        if (BuildPatchMosaic(&m_Document, 5.0)) return 1;
        return boxes.Texts().size() == 1 && boxes.Texts()[0].Find("is the disk full?") >= 0 ? 0 : 2;
      },
      std::chrono::minutes(2));
  ASSERT_TRUE(end.returned) << end.Describe();
  EXPECT_EQ(0, end.result) << "1: reported as built, 2: another message";
  std::map<std::string, std::string> after;
  for (const auto& entry : fs::directory_iterator(folder))
    after[entry.path().filename().string()] = quivane::testing::FileContent(entry.path());
  EXPECT_TRUE(former == after) << "the project folder's files changed";
}

// Two programs build the mosaic of one project at once: neither takes the other's temporary, both
// say they built it (no full disk is blamed), and the mosaic is one whole file. Files a user named
// like temporaries stay; a temporary of a run that was killed goes.
TEST_F(PatchMosaicTest, TwoBuildsAtOnceBothBuildAWholeMosaicAndKeepTheUsersFiles) {
  AddImage("a.tif", kLeft + 30, kTop - 30, 0);
  const fs::path folder = m_Folder / "P";
  const std::vector<fs::path> users = {folder / "PatchMosaic.tif.part", folder / "PatchMosaic.tif.tmp7",
                                       folder / "RawGround.vtp.tmp5"};
  for (const fs::path& file : users) std::ofstream(file) << "a user's";
  const fs::path stale =
      TemporaryPathFor((folder / "PatchMosaic.tif").string(), quivane::testing::GoneProcessId(), 5);
  std::ofstream(stale) << "left by a killed run";
  for (int round = 0; round < 3; ++round) {
    const auto ends = quivane::testing::RunInChildrenAtOnce(
        [this](int) {
          CMessageBoxAnswers boxes;
          if (!BuildPatchMosaic(&m_Document, 5.0)) return 1;
          return boxes.Texts().size() == 1 && boxes.Texts()[0].Find("built at step") >= 0 ? 0 : 2;
        },
        2, std::chrono::minutes(5));
    for (const auto& end : ends)
      EXPECT_EQ(0, end.result) << end.Describe() << " (1: not built, 2: another message)";
  }
  const GDALDatasetUniquePtr mosaic(
      GDALDataset::Open((folder / "PatchMosaic.tif").c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  ASSERT_NE(mosaic, nullptr);
  EXPECT_EQ(3, mosaic->GetRasterCount());
  std::vector<unsigned char> pixels(static_cast<size_t>(mosaic->GetRasterXSize()) * mosaic->GetRasterYSize());
  EXPECT_EQ(CE_None, mosaic->GetRasterBand(3)->RasterIO(
                         GF_Read, 0, 0, mosaic->GetRasterXSize(), mosaic->GetRasterYSize(), pixels.data(),
                         mosaic->GetRasterXSize(), mosaic->GetRasterYSize(), GDT_Byte, 0, 0));
  for (const fs::path& file : users) EXPECT_EQ("a user's", quivane::testing::FileContent(file)) << file;
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ("", TemporariesIn(folder));
}

// A mosaic written whole that cannot take the former one's place (a folder stands at its name)
// says so, and does not blame the disk.
TEST_F(PatchMosaicTest, AMosaicThatCannotReplaceTheFormerOneSaysWhy) {
  AddImage("a.tif", kLeft + 30, kTop - 30, 0);
  const fs::path folder = m_Folder / "P";
  fs::create_directories(folder / "PatchMosaic.tif" / "inside");
  CMessageBoxAnswers boxes;
  EXPECT_FALSE(BuildPatchMosaic(&m_Document, 5.0));
  ASSERT_EQ(1u, boxes.Texts().size());
  EXPECT_EQ(
      0, boxes.Texts()[0].Find(
             "Unable to build the raster overview: PatchMosaic.tif could not replace the former overview ("))
      << boxes.Texts()[0];
  EXPECT_LT(boxes.Texts()[0].Find("disk full"), 0) << boxes.Texts()[0];
  EXPECT_TRUE(fs::is_directory(folder / "PatchMosaic.tif" / "inside"));
  EXPECT_EQ("", TemporariesIn(folder));
}

// A program that sets a locale with a decimal comma (Qt sets the user's) writes the same world file.
TEST_F(PatchMosaicTest, TheWorldFileHasDecimalPointsInADecimalCommaLocale) {
  AddImage("a.tif", kLeft + 30, kTop - 30, 0);
  TemporaryFolder locales("locales");
  if (quivane::testing::SetCommaNumericLocale(locales.Path()).empty())
    GTEST_SKIP() << "no decimal-comma locale";
  bool built = false;
  {
    CMessageBoxAnswers boxes;
    built = BuildPatchMosaic(&m_Document, 10.0);
  }
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_TRUE(built);
  std::ifstream tfw(m_Folder / "P" / "PatchMosaic.tfw");
  std::string line;
  int lines = 0;
  while (std::getline(tfw, line)) {
    ++lines;
    EXPECT_EQ(std::string::npos, line.find(',')) << line;
    EXPECT_NE(std::string::npos, line.find('.')) << line;
  }
  EXPECT_EQ(6, lines);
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
  EXPECT_EQ("Unable to build the raster overview: the ground sample distance is not positive.",
            boxes.Texts()[0]);
  EXPECT_FALSE(fs::exists(m_Folder / "P" / "PatchMosaic.tif"));
}

// A project received from someone else may name a server as its reference surface or its images:
// the surface is refused, naming it, the images cannot be read, and nothing is requested.
TEST_F(PatchMosaicTest, ServerPathsAsTheSurfaceAreRefusedNamingItAndAsImagesAreNotRead) {
  quivane::testing::CLoopbackListener server;
  ASSERT_GT(server.Port(), 0);
  AddImage("a.tif", kLeft + 30, kTop - 30, 0);
  AddImage("b.tif", kLeft + 75, kTop - 30, kTintB);
  const CString surface = m_Document.m_ReferenceSurfacePath;
  CMessageBoxAnswers boxes;
  for (const auto& kind : quivane::testing::NetworkPathKinds(server, m_Folder.Path())) {
    m_Document.m_ReferenceSurfacePath = kind.path.c_str();
    const CString refusal = PatchMosaicRefusal(m_Document);
    EXPECT_EQ(refusal.Find(("the reference surface " + kind.path).c_str()), 0)
        << kind.kind << ": " << refusal;
    {
      CSessionLogLines lines;
      EXPECT_FALSE(BuildPatchMosaic(&m_Document, 5.0)) << kind.kind;
      EXPECT_TRUE(lines.Contains("Unable to build the raster overview: the reference surface " + kind.path))
          << kind.kind;
    }
    m_Document.m_ReferenceSurfacePath = surface;
    for (const CString& key : m_Document.m_ImageOrder) m_Document.FindImage(key)->m_Path = kind.path.c_str();
    CSessionLogLines lines;
    EXPECT_FALSE(BuildPatchMosaic(&m_Document, 5.0)) << kind.kind;
    EXPECT_TRUE(lines.Contains("no image could be composited into the mosaic (2 unreadable)")) << kind.kind;
  }
  EXPECT_FALSE(fs::exists(m_Folder / "P" / "PatchMosaic.tif"));
  EXPECT_EQ(server.Connections(), 0);
}

// A block shaped like a real aerial job: two strips of two frames of 640 x 1152 pixels at 6.5 m
// ground sample distance (60 % forward and 30 % side overlap) over flat ground, in UTM zone 32 N.
class AerialBlockMosaicTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 640, kHeight = 1152;
  static constexpr double kGsd = 6.5;

  void SetUp() override {
    GDALAllRegister();
    fs::create_directories(m_Folder / "P");
    m_Document.SetPathName((m_Folder / "P" / "P.qzr").c_str());
    m_Document.m_ProjectionCode = 1;  // UTM
    m_Document.m_ZoneCode = 32;
    m_Document.m_Datum = m_App.FindDatumByName("World Geodetic System 1984");
    // The reference surface: flat, 100 m cells over 30 km, well beyond the footprints.
    const fs::path surface = m_Folder / "P" / "P_Ref.gtif";
    WriteFlatSurface(surface, kLeft - 12000, kTop + 8000, 100.0, 300);
    m_Document.m_ReferenceSurfacePath = surface.c_str();
    m_Document.m_GSD = kGsd;
    m_Passport.reset(CCameraPassport::New(CPT_BCC));
    m_Passport->SetName("dmc");
    m_Passport->SetRasterSize(kWidth, kHeight);
    m_Passport->SetPixelSize(kAerialPixel);
    m_Passport->SetFocalLength(kAerialFocal);
    const double along = 0.4 * kWidth * kGsd, across = 0.7 * kHeight * kGsd;
    int index = 0;
    for (int strip = 0; strip < 2; ++strip) {
      for (int position = 0; position < 2; ++position) {
        const std::string name = "frame" + std::to_string(index++) + ".tif";
        AddImage(name.c_str(), kLeft + position * along, kTop - 4000 - strip * across);
      }
    }
  }

  void AddImage(const char* name, double x, double y) {
    const fs::path file = m_Folder / name;
    const fenx::COrientation orientation = AerialOrientation(x, y, kWidth, kHeight, kGsd);
    RenderImage(file, orientation);
    CVorlImage* image = m_Document.AddProjectImage(file.c_str());
    ASSERT_NE(image, nullptr);
    image->m_Orientation = orientation;
    image->m_pPassport = m_Passport.get();
    m_Orientations.push_back(orientation);
    m_Files.push_back(file);
    GDALDataset* dem =
        GDALDataset::Open(m_Document.m_ReferenceSurfacePath, GDAL_OF_RASTER | GDAL_OF_READONLY);
    CCellCornerSurfaceSampler sampler(dem);
    ASSERT_EQ(1, m_Document.BuildImageFootprints(image, &sampler));
    GDALClose(dem);
  }

  fs::path MosaicPath() const { return m_Folder / "P" / "PatchMosaic.tif"; }

  // The share of the ground inside the union of the image footprints (sampled at the mosaic's
  // pixel size) where the mosaic holds image content (any band above 0); ground outside the mosaic
  // counts as not covered.
  double FootprintCoverage() const {
    GDALDatasetUniquePtr mosaic(GDALDataset::Open(MosaicPath().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!mosaic) return -1.0;
    const int w = mosaic->GetRasterXSize(), h = mosaic->GetRasterYSize();
    double g[6];
    mosaic->GetGeoTransform(g);
    std::vector<cv::Mat> bands(3);
    for (int b = 0; b < 3; ++b) {
      bands[b] = cv::Mat(h, w, CV_8U);
      if (mosaic->GetRasterBand(b + 1)->RasterIO(GF_Read, 0, 0, w, h, bands[b].data, w, h, GDT_Byte, 0, 0) !=
          CE_None)
        return -1.0;
    }
    const auto seen = [this](double x, double y) {
      for (const fenx::COrientation& o : m_Orientations) {
        const Wml::Point2<double> p = o.Pt3dToPix(Wml::Point3<double>(x, y, kGround));
        if (p.X() >= 0 && p.Y() >= 0 && p.X() <= kWidth - 1 && p.Y() <= kHeight - 1) return true;
      }
      return false;
    };
    long inside = 0, covered = 0;
    for (double y = kTop + 2000; y > kTop - 16000; y -= kGsd) {
      for (double x = kLeft - 4000; x < kLeft + 6000; x += kGsd) {
        if (!seen(x, y)) continue;
        ++inside;
        const int i = static_cast<int>(std::floor((x - g[0]) / g[1])),
                  j = static_cast<int>(std::floor((y - g[3]) / g[5]));
        if (i < 0 || j < 0 || i >= w || j >= h) continue;
        covered += bands[0].at<uchar>(j, i) || bands[1].at<uchar>(j, i) || bands[2].at<uchar>(j, i);
      }
    }
    return inside ? double(covered) / inside : 0.0;
  }

  TemporaryFolder m_Folder{"aerial-mosaic"};
  CLadrimoAppModel m_App;
  CLadrimoDoc m_Document{&m_App};
  std::unique_ptr<CCameraPassport> m_Passport;
  std::vector<fenx::COrientation> m_Orientations;
  std::vector<fs::path> m_Files;
};

// At every detail level the images cover the footprints, and the mosaic carries the project's
// coordinate system.
TEST_F(AerialBlockMosaicTest, EveryLevelCoversTheFootprintsInTheProjectsSystem) {
  for (const double step : {5.0, 10.0, 20.0}) {
    CMessageBoxAnswers boxes;
    ASSERT_TRUE(BuildPatchMosaic(&m_Document, step)) << step;
    ASSERT_EQ(1u, boxes.Texts().size());
    EXPECT_NE(std::string::npos, boxes.Texts()[0].Find("built at step 6.500")) << boxes.Texts()[0];
    const double coverage = FootprintCoverage();
    EXPECT_GT(coverage, 0.9) << "step " << step;
    std::printf("Mosaic at step %.0f: image content over %.1f %% of the footprints' union\n", step,
                100.0 * coverage);
    GDALDatasetUniquePtr mosaic(GDALDataset::Open(MosaicPath().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    ASSERT_NE(mosaic, nullptr);
    OGRSpatialReference system, project;
    ASSERT_EQ(OGRERR_NONE, system.importFromWkt(mosaic->GetProjectionRef()));
    ASSERT_EQ(OGRERR_NONE, project.importFromWkt(m_Document.BuildCoordinateSystemWkt().GetString()));
    EXPECT_TRUE(system.IsSame(&project)) << mosaic->GetProjectionRef();
  }
}

// A rebuilt mosaic replaces the one the document holds open: the former is closed, the new file is
// held, and no dataset is left behind.
TEST_F(AerialBlockMosaicTest, ARebuildReplacesTheMosaicTheDocumentHoldsOpen) {
  const auto openDatasets = [] {
    int count = 0;
    GDALDataset::GetOpenDatasets(&count);
    return count;
  };
  int afterFirst = 0;
  for (int build = 0; build < 3; ++build) {
    CMessageBoxAnswers boxes;
    ASSERT_TRUE(BuildPatchMosaic(&m_Document, 10.0));
    ASSERT_NE(m_Document.m_OverviewMosaic.Get(), nullptr);
    EXPECT_EQ(MosaicPath().string(), m_Document.m_OverviewMosaic.Get()->GetDescription());
    if (build == 0) afterFirst = openDatasets();
    EXPECT_EQ(afterFirst, openDatasets()) << build;
  }
}

// A mosaic into which no image went is a failure with its reason; the former mosaic stays, on disk
// and on the drawing.
TEST_F(AerialBlockMosaicTest, NoImageCompositedIsAFailureThatKeepsTheFormerMosaic) {
  {
    CMessageBoxAnswers boxes;
    ASSERT_TRUE(BuildPatchMosaic(&m_Document, 10.0));
  }
  const uint64_t shown = m_Document.m_hOverviewMosaicImage;
  const auto written = fs::last_write_time(MosaicPath());
  for (const fs::path& file : m_Files) fs::remove(file);
  CMessageBoxAnswers boxes;
  EXPECT_FALSE(BuildPatchMosaic(&m_Document, 10.0));
  ASSERT_EQ(1u, boxes.Texts().size());
  EXPECT_EQ(
      "Unable to build the raster overview: no image could be composited into the mosaic (4 unreadable).",
      boxes.Texts()[0]);
  EXPECT_EQ(written, fs::last_write_time(MosaicPath()));
  EXPECT_EQ(shown, m_Document.m_hOverviewMosaicImage);
  EXPECT_EQ("", TemporariesIn(m_Folder / "P"));
}

// A full disk, met while the images are composited (256 KB) or while the overviews are written (90 %
// of the whole mosaic, whose full-size level takes 80 %): the build fails with its reason and the
// former mosaic stays whole.
TEST_F(AerialBlockMosaicTest, AFailedWriteKeepsTheFormerMosaic) {
  {
    CMessageBoxAnswers boxes;
    ASSERT_TRUE(BuildPatchMosaic(&m_Document, 10.0));
  }
  const auto size = fs::file_size(MosaicPath());
  const double coverage = FootprintCoverage();
  for (const std::uintmax_t limitBytes : {std::uintmax_t{256 * 1024}, size * 9 / 10}) {
    CMessageBoxAnswers boxes;
    {
      const CFileSizeLimit limit(limitBytes);
      if (!limit.Active()) GTEST_SKIP() << "the file size limit cannot be set";
      EXPECT_FALSE(BuildPatchMosaic(&m_Document, 5.0)) << limitBytes;
    }
    ASSERT_EQ(1u, boxes.Texts().size());
    EXPECT_EQ(
        "Unable to build the raster overview: PatchMosaic.tif could not be written (is the disk full?); the "
        "former overview stays.",
        boxes.Texts()[0])
        << limitBytes;
    EXPECT_EQ(size, fs::file_size(MosaicPath())) << limitBytes;
    EXPECT_EQ(coverage, FootprintCoverage()) << limitBytes;
    EXPECT_EQ("", TemporariesIn(m_Folder / "P")) << limitBytes;
  }
}

TEST(PatchMosaicGeometry, RasterSizePixelSizeAndDetailLevels) {
  int w = 0, h = 0;
  MosaicRasterSize(0, 1000.5, 0, 640, 1.0, w, h);
  EXPECT_EQ(960, w);
  EXPECT_EQ(640, h);
  EXPECT_NEAR(0.12, EstimatedMosaicPixelSize({0.006}, {50.0}, 1200.0, 200.0), 1e-12);
  EXPECT_NEAR(0.3, EstimatedMosaicPixelSize({0.001, 0.003, 0.002}, {10.0, 10.0, 10.0}, 1000.0, 0.0), 1e-12);
}

// Reduced images with a shorter side of 512 pixels or more keep 128-pixel seed squares and 64
// dilations; smaller ones get squares that still fit inside them.
TEST(PatchMosaicGeometry, SeedSquaresFitTheReducedImage) {
  struct Case {
    int width, height, square, growth;
  };
  const Case cases[] = {{3000, 2000, 128, 64}, {512, 900, 128, 64}, {128, 230, 32, 16},
                        {64, 115, 16, 8},      {32, 58, 8, 4},      {3, 5, 2, 1}};
  for (const Case& c : cases) {
    const MosaicSeedGeometry seed = MosaicSeedGeometryFor(c.width, c.height);
    EXPECT_EQ(c.square, seed.square) << c.width << " x " << c.height;
    EXPECT_EQ(c.growth, seed.growth) << c.width << " x " << c.height;
    EXPECT_LT(seed.square, std::min(c.width, c.height)) << c.width << " x " << c.height;
  }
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
  EXPECT_EQ(cv::Vec3b(200, 100, 50), result.at<cv::Vec3b>(32, 5));  // deep inside: the tile
  EXPECT_EQ(cv::Vec3b(10, 20, 30), result.at<cv::Vec3b>(32, 50));   // outside: the old content
  const cv::Vec3b edge = result.at<cv::Vec3b>(32, 27);              // near the edge: between
  EXPECT_GT(edge[0], 10);
  EXPECT_LT(edge[0], 200);
}

}  // namespace
