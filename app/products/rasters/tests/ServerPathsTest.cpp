// The orthophoto and the ground filter of a DSM file on stored paths that name data on a server (a
// project received from someone else may hold any of them): no such image or DSM is read, and
// nothing is requested.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/products/rasters/BuildTrueOrthoPhoto.h"
#include "app/products/rasters/FilterGroundFromDsmFile.h"
#include "app/products/rasters/tests/CSessionLogLines.h"
#include "app/products/rasters/tests/RenderedScene.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc/CHeadlessProgressCtrl.h"
#include "testing/CLoopbackListener.h"
#include "testing/NetworkPaths.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using namespace rasters_testing;
using quivane::testing::CLoopbackListener;
using quivane::testing::NetworkPath;
using quivane::testing::TemporaryFolder;

namespace {

// Two nadir images over an area whose DSM is flat ground.
class ServerPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GDALAllRegister();
    // The test builds its server paths from this listener, so without a port a count of zero
    // connections would prove nothing. A fatal failure here also keeps the test body from running.
    ASSERT_GT(m_Server.Port(), 0);
    // Set before the first use of AreaFolder(), which depends on the document's path.
    m_Document.SetPathName((m_Folder / "P" / "P.qzr").c_str());
    m_Area = new CReconstructionArea(&m_Document);
    m_Area->m_Name = "block";
    m_Document.m_Areas.SetAt(m_Area->m_Name, m_Area);
    fs::create_directories(m_Area->AreaFolder());
    const fs::path dsm = m_Area->AreaFolder() / "block_DSM.gtif";
    WriteFlatSurface(dsm, kLeft, kTop, 0.5, 100);
    // 100 cells of 0.5 m span 50 m, so the lower edge lies at kTop - 50, and the scale is 1 / 0.5
    // = 2 cells per metre.
    m_Area->m_hDSMImage = CadAddImagePlace(m_Document.m_hDrawing, 101, 100, 100, kLeft, kTop - 50, 0.0, 2.0);
    CadImagePutFile(m_Area->m_hDSMImage, dsm.c_str());
    // 500 pixels of 4 cm cover 20 m, so the images span x from 10 to 30 m and from 25 to 45 m:
    // both lie within the DSM and overlap by 5 m.
    for (const auto& [name, x] : {std::pair{"a.tif", kLeft + 20}, std::pair{"b.tif", kLeft + 35}}) {
      const fenx::COrientation orientation = NadirOrientation(x, kTop - 20, 500);
      RenderImage(m_Folder / name, orientation);
      CVorlImage* image = m_Document.AddProjectImage((m_Folder / name).c_str());
      ASSERT_NE(image, nullptr);
      image->m_Orientation = orientation;
      // The footprint follows from the orientation, which therefore has to be assigned first.
      ASSERT_EQ(1, m_Document.BuildImageFootprints(image, nullptr));
    }
  }

  CLoopbackListener m_Server;
  TemporaryFolder m_Folder{"server-paths"};
  CLadrimoAppModel m_App;
  // Declared after m_App, whose address it takes, so that it is also destroyed before it.
  CLadrimoDoc m_Document{&m_App};
  CReconstructionArea* m_Area = nullptr;
  CMessageBoxAnswers m_Boxes;
};

TEST_F(ServerPathsTest, TheOrthophotoAndTheGroundFilterOfADsmFileReadNoSuchImageOrDsm) {
  CHeadlessProgressCtrl progress;
  // This run shows that the scene can be built, so the zeros below come from the replaced paths.
  ASSERT_EQ(1, BuildTrueOrthoPhoto(m_Area, 0.5, &progress));  // the images as they are colour it
  for (const NetworkPath& kind : NetworkPathKinds(m_Server, m_Folder.Path())) {
    // Only the image paths change; the area's DSM stays a local file, so the build gets as far as
    // looking for colours.
    for (const CString& key : m_Document.m_ImageOrder) m_Document.FindImage(key)->m_Path = kind.path.c_str();
    {
      CSessionLogLines lines;
      EXPECT_EQ(0, BuildTrueOrthoPhoto(m_Area, 0.5, &progress)) << kind.kind;
      EXPECT_TRUE(lines.Contains("no image gives a colour")) << kind.kind;
    }
    CSessionLogLines lines;
    // The filter takes the DSM's path directly, so the area plays no part here.
    EXPECT_EQ(0, FilterGroundFromDsmFile(kind.path.c_str(), nullptr)) << kind.kind;
    EXPECT_TRUE(lines.Contains("Ground filter failed: " + kind.path)) << kind.kind;
  }
  // Checked once after the loop, the count covers every kind of path and both operations.
  EXPECT_EQ(m_Server.Connections(), 0);
}

}  // namespace
