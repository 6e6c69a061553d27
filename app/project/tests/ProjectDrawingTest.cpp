// The project on its drawing: opening draws areas, holes and rasters; images get their marks and
// footprints; image codes.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/project/CCellCornerSurfaceSampler.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/COverviewMosaicDataset.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/project/CVorlImage.h"
#include "app/project/tests/ProjectFixtures.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/photogrammetry/GDALExtractROI.h"
#include "testing/ChildProcess.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

using quivane::testing::TemporaryFolder;

class ProjectDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ladrimo::testing::RegisterGdal();
    m_App.m_TemplateFolder = (m_Folder / "templates").c_str();
    ladrimo::testing::AddTemplates(m_App);
  }

  // The round-trip project with a DSM and a DTM for "north" and an overview mosaic, saved.
  fs::path SavedProject(bool withRasters) {
    CLadrimoDoc document(&m_App);
    ladrimo::testing::BuildRoundTripProject(document, m_Folder.Path());
    if (withRasters) {
      ladrimo::testing::WriteSurface(m_Folder / "Round" / "north" / "north_DSM.gtif", 499900.0, 5000300.0,
                                     1.0, 20, 130.0f);
      ladrimo::testing::WriteSurface(m_Folder / "Round" / "north" / "north_DTM.gtif", 499900.0, 5000300.0,
                                     1.0, 20, 120.0f);
      ladrimo::testing::WriteSurface(m_Folder / "Round" / "PatchMosaic.tif", 499800.0, 5000400.0, 2.0, 20,
                                     1.0f);
    }
    const fs::path path = m_Folder / "Round" / "Round.qzr";
    EXPECT_TRUE(document.OnSaveDocument(path.c_str()));
    return path;
  }

  static int UserKind(uint64_t entity) {
    const auto* record = static_cast<const CProjectUserRecord*>(CadEntityGetUserPtr(entity));
    return record ? record->kind : 0;
  }

  TemporaryFolder m_Folder{"drawing"};
  CLadrimoAppModel m_App;
};

TEST_F(ProjectDrawingTest, OpeningDrawsAreasHolesAndRasters) {
  const fs::path path = SavedProject(true);
  CMessageBoxAnswers boxes;
  CLadrimoDoc document(&m_App);
  ASSERT_TRUE(document.OnOpenDocument(path.c_str()));
  EXPECT_TRUE(boxes.Texts().empty());

  CReconstructionArea *north = nullptr, *pond = nullptr, *south = nullptr;
  ASSERT_TRUE(document.m_Areas.Lookup("north", north));
  ASSERT_TRUE(document.m_Areas.Lookup("pond", pond));
  ASSERT_TRUE(document.m_Areas.Lookup("south", south));
  const uint64_t drawing = document.m_hDrawing;
  const uint64_t defaultLayer = CadGetLayerByName(drawing, "Template_Default");
  const uint64_t holes = CadGetLayerByName(drawing, "Holes");
  ASSERT_NE(defaultLayer, 0u);
  ASSERT_NE(holes, 0u);
  EXPECT_NE(CadGetLayerByName(drawing, "Template_Dense"), 0u);
  EXPECT_EQ(CadLayerGetLock(defaultLayer), 1);
  EXPECT_EQ(CadEntityGetLayerID(north->m_hOutline), CadLayerGetID(defaultLayer));
  EXPECT_EQ(CadEntityGetLayerID(pond->m_hOutline), CadLayerGetID(holes));
  EXPECT_EQ(UserKind(north->m_hOutline), CProjectUserRecord::kAreaOutline);
  EXPECT_EQ(UserKind(pond->m_hOutline), CProjectUserRecord::kHoleOutline);
  EXPECT_EQ(static_cast<const CProjectUserRecord*>(CadEntityGetUserPtr(north->m_hOutline))->name, "north");
  EXPECT_EQ(CadEntityGetFilled(north->m_hOutline), 1);
  EXPECT_EQ(CadPlineGetNumVers(north->m_hOutline), 4);
  EXPECT_EQ(north->m_Color, 0x0000FF);  // the template's colour

  // DSM and DTM of the first area get 101 and 102, the overview mosaic 1000.
  ASSERT_EQ(document.m_Rasters.GetSize(), 3);
  EXPECT_EQ(document.m_Rasters[0].imageCode, 101);
  EXPECT_EQ(document.m_Rasters[0].hImage, north->m_hDSMImage);
  EXPECT_EQ(document.m_Rasters[1].imageCode, 102);
  EXPECT_EQ(document.m_Rasters[1].hImage, north->m_hDTMImage);
  EXPECT_EQ(document.m_Rasters[2].imageCode, 1000);
  EXPECT_EQ(document.m_Rasters[2].pArea, nullptr);
  EXPECT_EQ(document.NextImageCode(), 103);
  EXPECT_EQ(CadEntityGetVisible(north->m_hDSMImage), 1);  // a DSM found is shown, as its build left it
  EXPECT_EQ(north->m_DSMVisible, 1);
  EXPECT_EQ(CadEntityGetVisible(north->m_hDTMImage), 0);  // the DTM stays hidden until shown
  EXPECT_NE(document.m_OverviewMosaic.Get(), nullptr);
  // "Holes" is drawn last: the lowest level.
  EXPECT_EQ(CadLayerGetLevel(holes), 1);

  // Deleting the DSM erases its raster and its file.
  north->DeleteDSM();
  EXPECT_EQ(north->m_hDSMImage, 0u);
  EXPECT_FALSE(fs::exists(m_Folder / "Round" / "north" / "north_DSM.gtif"));
  EXPECT_TRUE(fs::exists(m_Folder / "Round" / "north" / "north_DTM.gtif"));
}

// The overview mosaic has one holder at a time: opening anew closes what was held, a move hands it
// over (closing the taker's own), and the holder's end closes it.
TEST_F(ProjectDrawingTest, TheOverviewMosaicIsHeldOpenOnce) {
  const fs::path path = m_Folder / "PatchMosaic.tif";
  ladrimo::testing::WriteSurface(path, 0.0, 100.0, 1.0, 8, 5.0f);
  const auto openDatasets = [] {
    int count = 0;
    GDALDataset::GetOpenDatasets(&count);
    return count;
  };
  const int before = openDatasets();
  {
    COverviewMosaicDataset held;
    EXPECT_FALSE(held.Open((m_Folder / "missing.tif").c_str()));
    EXPECT_EQ(held.Get(), nullptr);
    ASSERT_TRUE(held.Open(path.c_str()));
    ASSERT_TRUE(held.Open(path.c_str()));
    EXPECT_EQ(openDatasets(), before + 1);
    EXPECT_EQ(held.Get()->GetRasterXSize(), 8);

    COverviewMosaicDataset taker(std::move(held));
    EXPECT_EQ(held.Get(), nullptr);
    EXPECT_NE(taker.Get(), nullptr);
    ASSERT_TRUE(held.Open(path.c_str()));
    EXPECT_EQ(openDatasets(), before + 2);
    taker = std::move(held);
    EXPECT_EQ(openDatasets(), before + 1);
    taker.Close();
    EXPECT_EQ(openDatasets(), before);
    ASSERT_TRUE(taker.Open(path.c_str()));
  }
  EXPECT_EQ(openDatasets(), before);
}

// A save killed before its rename leaves its marked temporary beside the complete project; the next
// open removes those of saves whose process is gone, and nothing else: not the files a user named
// like temporaries, nor the temporary of a save that another running program has in progress.
TEST_F(ProjectDrawingTest, OpeningRemovesTheTemporariesOfKilledSaves) {
  const fs::path path = SavedProject(false);
  const fs::path folder = path.parent_path();
  const long gone = quivane::testing::GoneProcessId();
  const std::vector<fs::path> stale = {TemporaryPathFor(path.string(), gone, 1804289383),
                                       TemporaryPathFor(path.string(), gone, 7)};
  std::vector<fs::path> others = {TemporaryPathFor(path.string(), ::getpid(), 5)};  // a save in progress
  for (const char* name :
       {"Round.qzr.tmp7", "Round.qzr.tmp2026", "Round.qzr.tmp1804289383", "Round.qzr.tmp", "Round.qzr.tmpx1",
        "Round.qzr.tmp12.bak", "Other.qzr.tmp123", "Round.qzr.bak", "Round.qzrt.tmp5", "Round.qzr.part"})
    others.push_back(folder / name);
  for (const fs::path& file : stale) ladrimo::testing::Touch(file);
  for (const fs::path& file : others) ladrimo::testing::Touch(file);
  fs::create_directories(TemporaryPathFor(path.string(), gone, 99));  // a folder is never ours
  CLadrimoDoc document(&m_App);
  ASSERT_TRUE(document.OnOpenDocument(path.c_str()));
  for (const fs::path& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
  for (const fs::path& file : others) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::is_directory(TemporaryPathFor(path.string(), gone, 99)));
  EXPECT_TRUE(fs::exists(path));
}

// Two programs on one project: one saves it again and again while the other opens it again and
// again. No open takes the save's temporary for a killed one: every save and every open succeeds,
// and the project is then one whole file with no temporary beside it.
TEST_F(ProjectDrawingTest, SavesAndOpensOfTwoProgramsAtOnceAllSucceed) {
  const fs::path path = SavedProject(false);
  const auto ends = quivane::testing::RunInChildrenAtOnce(
      [&](int index) {
        CMessageBoxAnswers boxes;
        int failed = 0;
        if (index == 0) {
          CLadrimoDoc saved(&m_App);
          if (!saved.OnOpenDocument(path.c_str())) return 255;
          for (int i = 0; i < 200; ++i) failed += saved.OnSaveDocument(path.c_str()) ? 0 : 1;
        } else {
          for (int i = 0; i < 200; ++i) {
            CLadrimoDoc opened(&m_App);
            failed += opened.OnOpenDocument(path.c_str()) ? 0 : 1;
          }
        }
        return std::min(failed, 255);
      },
      2, std::chrono::minutes(5));
  for (size_t i = 0; i < ends.size(); ++i) {
    ASSERT_TRUE(ends[i].returned) << ends[i].Describe();
    EXPECT_EQ(0, ends[i].result) << (i == 0 ? "saves" : "opens") << " that failed, of 200";
  }
  CLadrimoDoc document(&m_App);
  EXPECT_TRUE(document.OnOpenDocument(path.c_str()));
  for (const auto& entry : fs::directory_iterator(path.parent_path()))
    EXPECT_FALSE(IsMarkedTemporaryName(entry.path().filename().string())) << entry.path();
}

TEST_F(ProjectDrawingTest, AreasOfUnknownTemplatesAreErasedOrKeptUndrawn) {
  const fs::path path = SavedProject(false);
  delete m_App.m_Templates["Dense"];
  m_App.m_Templates.RemoveKey("Dense");
  for (int answer : {IDNO, IDYES}) {
    CMessageBoxAnswers boxes{answer};
    CLadrimoDoc document(&m_App);
    ASSERT_TRUE(document.OnOpenDocument(path.c_str()));
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0],
              "Unable to find some reconstruction template!\nDo you want to erase areas without template?");
    EXPECT_EQ(boxes.Questions()[0].type, MB_YESNO | MB_ICONEXCLAMATION);
    CReconstructionArea* south = nullptr;
    EXPECT_EQ(document.m_Areas.Lookup("south", south) != FALSE, answer == IDNO);
    if (south) {
      EXPECT_EQ(south->m_hOutline, 0u);
    }
    EXPECT_EQ(document.m_Areas.GetCount(), answer == IDNO ? 3 : 2);
    EXPECT_EQ(document.m_OverviewMosaic.Get(), nullptr);  // no PatchMosaic.tif
    EXPECT_NE(CadGetLayerByName(document.m_hDrawing, "PatchMosaic"), 0u);
  }
}

TEST_F(ProjectDrawingTest, MarksAndFootprintOfAFrameImage) {
  CLadrimoDoc document(&m_App);
  auto passport = ladrimo::testing::MakePassport(CPT_BCC, "Big", 6000, 4000);
  ladrimo::testing::WriteImageFile(m_Folder / "IMG_001.JPG");  // 8 x 6 pixels of its own
  // A surface at height 100 under the image; the camera 1100 above it.
  ladrimo::testing::WriteSurface(m_Folder / "surface.tif", 0.0, 10000.0, 10.0, 1000, 100.0f);
  GDALDataset* surface =
      GDALDataset::Open((m_Folder / "surface.tif").c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  ASSERT_NE(surface, nullptr);
  CCellCornerSurfaceSampler sampler(surface);

  CVorlImage* image = document.AddProjectImage((m_Folder / "IMG_001.JPG").c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->m_Name, "img_001");
  EXPECT_EQ(image->m_Width, 8);
  image->m_pPassport = passport.get();
  image->m_Orientation.BuildINTWithoutDistortion(passport.get(), 0.0);
  image->m_Orientation.SetN(Wml::Point3<double>(5000.0, 5000.0, 1100.0));
  Wml::Matrix3<double> rotation;
  rotation.FromEulerAnglesXYZ(0.0, 0.0, 0.5);
  image->m_Orientation.SetRotMat(rotation);
  ASSERT_EQ(document.BuildImageFootprints(image, &sampler), 1);

  // A 60 x 40 rectangle turned by kappa, and a circle of radius 6, on "img_001_N".
  const uint64_t marker = CadGetLayerByName(document.m_hDrawing, "img_001_N");
  ASSERT_NE(marker, 0u);
  EXPECT_EQ(CadLayerGetLock(marker), 1);
  EXPECT_EQ(CadEntityGetLayerID(image->m_hRectangle), CadLayerGetID(marker));
  double left, bottom, right, top;
  ASSERT_TRUE(CadEntityGetExtents(image->m_hCircle, &left, &bottom, &right, &top));
  EXPECT_NEAR(right - left, 12.0, 1e-9);
  EXPECT_NEAR((left + right) / 2.0, 5000.0, 1e-9);
  ASSERT_TRUE(CadEntityGetExtents(image->m_hRectangle, &left, &bottom, &right, &top));
  EXPECT_NEAR(right - left, 60.0 * std::cos(0.5) + 40.0 * std::sin(0.5), 1e-6);

  // The footprint: 12 vertices on the surface, the first the top-left pixel's ground point, then
  // along the top edge.
  const uint64_t footprint = image->m_hFootprint;
  ASSERT_NE(footprint, 0u);
  EXPECT_EQ(CadEntityGetLayerID(footprint),
            CadLayerGetID(CadGetLayerByName(document.m_hDrawing, "img_001_FootPrint")));
  EXPECT_EQ(UserKind(footprint), CProjectUserRecord::kFootprint);
  ASSERT_EQ(CadPlineGetNumVers(footprint), 12);
  const Wml::Point2<double> pixels[4] = {{0, 0}, {2000, 0}, {4000, 0}, {6000, 4000.0 / 3.0}};
  for (int i = 0; i < 4; ++i) {
    double x, y, z;
    ASSERT_TRUE(CadPlineGetVer(footprint, i == 3 ? 4 : i, &x, &y, &z));
    const Wml::Point3<double> expected = image->m_Orientation.PixToPt3d(pixels[i], 100.0);
    EXPECT_NEAR(x, expected.X(), 1e-3) << i;
    EXPECT_NEAR(y, expected.Y(), 1e-3) << i;
    EXPECT_NEAR(z, 100.0, 1e-6) << i;
  }
  EXPECT_EQ(document.m_ImageOrder.GetSize(), 1);

  // A second image of the same name key is refused (and deleted).
  CVorlImage* twin = document.AddProjectImage((m_Folder / "IMG_001.JPG").c_str());
  EXPECT_EQ(document.BuildImageFootprints(twin, &sampler), 0);
  EXPECT_EQ(document.m_ImageOrder.GetSize(), 1);
  GDALClose(surface);
}

TEST_F(ProjectDrawingTest, WithoutSurfaceDataTheFootprintLiesAtHeightZero) {
  CLadrimoDoc document(&m_App);
  auto passport = ladrimo::testing::MakePassport(CPT_BCC, "Big", 6000, 4000);
  ladrimo::testing::WriteImageFile(m_Folder / "a.tif");
  ladrimo::testing::WriteSurface(m_Folder / "far.tif", 90000.0, 90000.0, 10.0, 50, 100.0f);  // elsewhere
  GDALDataset* surface = GDALDataset::Open((m_Folder / "far.tif").c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  CCellCornerSurfaceSampler sampler(surface);
  CVorlImage* image =
      ladrimo::testing::AddFrameImage(document, m_Folder / "a.tif", passport.get(), 0, 0, 1000);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->m_hFootprint, 0u);  // registered without a sampler: marks only
  EXPECT_NE(image->m_hRectangle, 0u);

  ladrimo::testing::WriteImageFile(m_Folder / "b.tif");
  CVorlImage* second = document.AddProjectImage((m_Folder / "b.tif").c_str());
  second->m_pPassport = passport.get();
  second->m_Orientation.BuildINTWithoutDistortion(passport.get(), 0.0);
  second->m_Orientation.SetN(Wml::Point3<double>(0, 0, 1000));
  ASSERT_EQ(document.BuildImageFootprints(second, &sampler), 1);
  for (int i = 0; i < 12; ++i) {
    double x, y, z;
    ASSERT_TRUE(CadPlineGetVer(second->m_hFootprint, i, &x, &y, &z));
    EXPECT_NEAR(z, 0.0, 1e-9) << i;
  }
  GDALClose(surface);
}

TEST_F(ProjectDrawingTest, ImageFilesAndDepths) {
  CLadrimoDoc document(&m_App);
  ladrimo::testing::WriteImageFile(m_Folder / "Scan.png");
  CVorlImage image(&document);
  EXPECT_EQ(image.Open((m_Folder / "Scan.png").c_str()), 0);
  EXPECT_EQ(image.m_Name, "scan");  // set all the same
  EXPECT_EQ(document.AddProjectImage((m_Folder / "Scan.png").c_str()), nullptr);
  EXPECT_EQ(image.Open("C:\\Flights\\North\\IMG_7.TIF"), 0);
  EXPECT_EQ(image.m_Name, "img_7");  // Windows paths keep their folders out of the key
  EXPECT_EQ(GetCVDepth(GDT_UInt32), 32);
  EXPECT_EQ(GetCVDepth(GDT_Float32), 32);
  EXPECT_EQ(static_cast<unsigned>(GetCVDepth(GDT_Int16)), 0x80000010u);
}

}  // namespace
