// The sample project of the main job (the synthetic scene's frame images, camera passport,
// orientations, reference surface and area) as a project file of this model, written and opened.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/project/CCellCornerSurfaceSampler.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "app/project/tests/ProjectFixtures.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"
#include "testing/synthetic/CSyntheticScene.h"

namespace fs = std::filesystem;

namespace {

using quivane::testing::CSyntheticScene;
using quivane::testing::SyntheticSceneFiles;
using quivane::testing::SyntheticSceneOptions;

// One application model serves two documents. The first is filled by hand and saved inside its own
// block, so it is gone before the second opens the file, and what the second holds can only have
// come from the file and the application.
TEST(SampleProject, WrittenAsAProjectFileAndOpenedAgain) {
  ladrimo::testing::RegisterGdal();
  quivane::testing::TemporaryFolder folder("sample");
  SyntheticSceneOptions options = SyntheticSceneOptions::Small();
  options.satellite.enabled = false;
  options.frame.writeJpeg = false;
  CSyntheticScene scene(options);
  SyntheticSceneFiles files;
  ASSERT_TRUE(scene.Write(folder / "scene", &files));

  CLadrimoAppModel app;
  app.m_TemplateFolder = (folder / "templates").c_str();
  ladrimo::testing::AddTemplates(app);
  // Set up before any saving or opening, so a message box raised by either is recorded; the check
  // for no texts after opening covers both steps.
  CMessageBoxAnswers boxes;
  const fs::path projectFile = folder / "Sample" / "Sample.qzr";
  fs::create_directories(projectFile.parent_path());
  {
    CLadrimoDoc document(&app);
    document.SetPathName(projectFile.c_str());
    // EPSG 32632 is WGS 84 / UTM zone 32 north. The check ties the codes set by hand below to the
    // scene: with another system the coordinates and the document's projection would no longer
    // agree.
    ASSERT_EQ(scene.Epsg(), 32632);
    document.m_ProjectionCode = 1;
    document.m_ZoneCode = 32;
    document.m_Datum = app.FindDatumByName("World Geodetic System 1984");
    // The codes and the datum are assigned straight to the fields, so the transformations have to
    // be rebuilt by hand once all three are set.
    ASSERT_TRUE(document.RebuildTransformations());
    document.m_ReferenceSurfaceSource = 1;
    document.m_UserDEMPath = files.reference.c_str();

    CCameraPassport* passport = CCameraPassport::New(CString(files.passport.c_str()));
    ASSERT_NE(passport, nullptr);
    document.m_Passports.SetAt(passport->GetName(), passport);
    GDALDataset* reference = GDALDataset::Open(files.reference.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
    ASSERT_NE(reference, nullptr);
    // The sampler works on this dataset for each image of the loop, so the dataset is closed only
    // after the last footprint is built.
    CCellCornerSurfaceSampler sampler(reference);
    for (const auto& frame : scene.FrameImages()) {
      CVorlImage* image = document.AddProjectImage(frame.path.c_str());
      ASSERT_NE(image, nullptr) << frame.path;
      // All images share the one passport, held both as a pointer and by the name it has in the
      // document's map. Passport and orientation are in place before the footprint is built from
      // the image.
      image->m_pPassport = passport;
      image->m_PassportName = passport->GetName();
      image->m_Orientation = frame.orientation;
      ASSERT_EQ(document.BuildImageFootprints(image, &sampler), 1);
    }
    GDALClose(reference);
    auto* area = new CReconstructionArea(&document);
    area->m_Name = "area";
    area->m_TemplateName = "Default";
    area->m_Color = 0x0000FF;  // the template's colour, as opening gives it
    for (const auto& vertex : scene.AreaPolygon())
      area->m_Polygon.Add(Wml::Point2<double>(vertex.x(), vertex.y()));
    document.m_Areas.SetAt(area->m_Name, area);
    ASSERT_TRUE(document.OnSaveDocument(projectFile.c_str()));
  }

  CLadrimoDoc opened(&app);
  ASSERT_TRUE(opened.OnOpenDocument(projectFile.c_str()));
  EXPECT_TRUE(boxes.Texts().empty());
  // Index i is used for both lists below, so the order in which the images were added has to
  // survive the file as well as their number.
  ASSERT_EQ(opened.m_ImageOrder.GetSize(), static_cast<INT_PTR>(scene.FrameImages().size()));
  for (size_t i = 0; i < scene.FrameImages().size(); ++i) {
    const auto& frame = scene.FrameImages()[i];
    const CVorlImage* image = opened.FindImage(opened.m_ImageOrder[static_cast<INT_PTR>(i)]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->m_Path, frame.path.c_str());
    EXPECT_EQ(image->m_Width, options.frame.width);
    // Compared exactly, not within a tolerance: the file has to return the same double that was
    // written.
    EXPECT_EQ(image->m_Orientation.GetN().X(), frame.orientation.GetN().X());
    EXPECT_EQ(image->m_Orientation.GetRotMat()(0, 1), frame.orientation.GetRotMat()(0, 1));
    // The ray through the image centre meets the ground where the scene's own orientation says.
    const Wml::Point2<double> centre(options.frame.width / 2.0, options.frame.height / 2.0);
    const auto here = image->m_Orientation.PixToPt3d(centre, 250.0);
    const auto there = frame.orientation.PixToPt3d(centre, 250.0);
    EXPECT_NEAR(here.X(), there.X(), 1e-9);
    EXPECT_NEAR(here.Y(), there.Y(), 1e-9);
    EXPECT_EQ(CadPlineGetNumVers(image->m_hFootprint), 12);
  }
  CReconstructionArea* area = nullptr;
  ASSERT_TRUE(opened.m_Areas.Lookup("area", area));
  EXPECT_EQ(area->m_Polygon.GetSize(), static_cast<INT_PTR>(scene.AreaPolygon().size()));
  // The test sets no outline handle itself, so a nonzero one shows that the opened document made
  // its own.
  EXPECT_NE(area->m_hOutline, 0u);
  EXPECT_GT(opened.m_MaxHeight, opened.m_MinHeight);  // the reference surface's range
  // Saved into the same folder as the first file, so that nothing depending on the project's
  // folder can differ between the two. Equal bytes then show that opening kept all that saving
  // writes.
  ASSERT_TRUE(opened.OnSaveDocument((folder / "Sample" / "Again.qzr").c_str()));
  EXPECT_EQ(quivane::testing::FileContent(projectFile),
            quivane::testing::FileContent(folder / "Sample" / "Again.qzr"));
}

}  // namespace
