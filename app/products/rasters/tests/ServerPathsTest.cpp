// The raster products on stored paths that name data on a server (a project received from
// someone else may hold any of them): the overview mosaic refuses such a reference surface naming
// it, and neither the mosaic, the orthophoto nor the ground filter of a DSM file makes a request
// for such a surface, image or DSM.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/products/rasters/BuildPatchMosaic.h"
#include "app/products/rasters/BuildTrueOrthoPhoto.h"
#include "app/products/rasters/FilterGroundFromDsmFile.h"
#include "app/products/rasters/tests/CSessionLogLines.h"
#include "app/products/rasters/tests/RenderedScene.h"
#include "app/project/CDEMUtils.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc/CHeadlessProgressCtrl.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "testing/CLoopbackListener.h"
#include "testing/NetworkPaths.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using namespace rasters_testing;
using quivane::testing::CLoopbackListener;
using quivane::testing::NetworkPath;
using quivane::testing::TemporaryFolder;

namespace {

constexpr int kImageSize = 500;  // 20 m on the ground

// Two nadir images with passports and footprints over a flat reference surface, and an area whose
// DSM is that surface.
class ServerPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GDALAllRegister();
    ASSERT_GT(m_Server.Port(), 0);
    fs::create_directories(m_Folder / "P");
    m_Document.SetPathName((m_Folder / "P" / "P.qzr").c_str());
    const fs::path surface = m_Folder / "P" / "P_Ref.gtif";
    WriteFlatSurface(surface, kLeft - 50, kTop + 50, 1.0, 200);
    m_Document.m_ReferenceSurfacePath = surface.c_str();
    m_Document.m_GSD = 0.1;
    m_Passport.reset(CCameraPassport::New(CPT_BCC));
    m_Passport->SetName("cam");
    m_Passport->SetRasterSize(kImageSize, kImageSize);
    m_Passport->SetPixelSize(0.01);
    m_Passport->SetFocalLength(50.0);
    AddImage("a.tif", kLeft + 20, kTop - 20);
    AddImage("b.tif", kLeft + 35, kTop - 20);

    m_Area = new CReconstructionArea(&m_Document);
    m_Area->m_Name = "block";
    m_Area->m_TemplateName = "Default";
    m_Document.m_Areas.SetAt(m_Area->m_Name, m_Area);
    fs::create_directories(m_Area->AreaFolder());
    const fs::path dsm = m_Area->AreaFolder() / "block_DSM.gtif";
    WriteFlatSurface(dsm, kLeft, kTop, 0.5, 100);
    m_Area->m_hDSMImage = CadAddImagePlace(m_Document.m_hDrawing, 101, 100, 100, kLeft, kTop - 50, 0.0, 2.0);
    CadImagePutFile(m_Area->m_hDSMImage, dsm.c_str());
    m_Kinds = NetworkPathKinds(m_Server, m_Folder.Path());
  }

  void AddImage(const char* name, double x, double y) {
    const fs::path file = m_Folder / name;
    const fenx::COrientation orientation = NadirOrientation(x, y, kImageSize);
    RenderImage(file, orientation);
    CVorlImage* image = m_Document.AddProjectImage(file.c_str());
    ASSERT_NE(image, nullptr);
    image->m_Orientation = orientation;
    image->m_pPassport = m_Passport.get();
    const GDALDatasetUniquePtr surface(
        GDALDataset::Open(m_Document.m_ReferenceSurfacePath, GDAL_OF_RASTER | GDAL_OF_READONLY));
    CDEMUtils sampler(surface.get());
    ASSERT_EQ(1, m_Document.BuildImageFootprints(image, &sampler));
  }

  // Every image of the project named by path, as a project file may name them.
  void NameImages(const std::string& path) {
    for (const CString& key : m_Document.m_ImageOrder) m_Document.FindImage(key)->m_Path = path.c_str();
  }

  CLoopbackListener m_Server;
  TemporaryFolder m_Folder{"server-paths"};
  CLadrimoAppModel m_App;
  CLadrimoDoc m_Document{&m_App};
  std::unique_ptr<CCameraPassport> m_Passport;
  CReconstructionArea* m_Area = nullptr;
  std::vector<NetworkPath> m_Kinds;
  CMessageBoxAnswers m_Boxes;
};

TEST_F(ServerPathsTest, TheMosaicRefusesSuchAReferenceSurfaceNamingItAndReadsNoSuchImage) {
  const CString surface = m_Document.m_ReferenceSurfacePath;
  for (const NetworkPath& kind : m_Kinds) {
    m_Document.m_ReferenceSurfacePath = kind.path.c_str();
    const CString refusal = PatchMosaicRefusal(m_Document);
    EXPECT_GE(refusal.Find(("the reference surface " + kind.path).c_str()), 0)
        << kind.kind << ": " << refusal;
    CSessionLogLines lines;
    EXPECT_FALSE(BuildPatchMosaic(&m_Document, 5.0)) << kind.kind;
    EXPECT_TRUE(lines.Contains("Unable to build the raster overview: the reference surface " + kind.path))
        << kind.kind;
  }
  m_Document.m_ReferenceSurfacePath = surface;
  for (const NetworkPath& kind : m_Kinds) {
    NameImages(kind.path);
    CSessionLogLines lines;
    EXPECT_FALSE(BuildPatchMosaic(&m_Document, 5.0)) << kind.kind;
    EXPECT_TRUE(lines.Contains("no image could be composited into the mosaic (2 unreadable)")) << kind.kind;
  }
  EXPECT_FALSE(fs::exists(m_Folder / "P" / "PatchMosaic.tif"));
  EXPECT_EQ(m_Server.Connections(), 0);
}

TEST_F(ServerPathsTest, TheOrthophotoAndTheGroundFilterOfADsmFileReadNoSuchImageOrDsm) {
  CHeadlessProgressCtrl progress;
  ASSERT_EQ(1, BuildTrueOrthoPhoto(m_Area, 0.5, &progress));  // the images as they are colour it
  for (const NetworkPath& kind : m_Kinds) {
    NameImages(kind.path);
    {
      CSessionLogLines lines;
      EXPECT_EQ(0, BuildTrueOrthoPhoto(m_Area, 0.5, &progress)) << kind.kind;
      EXPECT_TRUE(lines.Contains("no image gives a colour")) << kind.kind;
    }
    CSessionLogLines lines;
    EXPECT_EQ(0, FilterGroundFromDsmFile(kind.path.c_str(), nullptr)) << kind.kind;
    EXPECT_TRUE(lines.Contains("Ground filter failed: " + kind.path)) << kind.kind;
  }
  EXPECT_EQ(m_Server.Connections(), 0);
}

}  // namespace
