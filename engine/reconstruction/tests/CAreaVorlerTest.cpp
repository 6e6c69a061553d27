// The area reconstructor object: defaults, destruction without set-up, polydata files, start-up.
#include <gdal.h>
#include <gtest/gtest.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CQuivaneApp.h"
#include "engine/reconstruction/tests/CAreaVorlerTestAccess.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed text
// comparison in the caller.
std::string ReadText(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

TEST(CAreaVorler, ConstructedObjectHasDefaultsAndDestroysCleanly) {
  quivane::testing::TemporaryFolder folder("object");
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before the area object exists.
  std::ofstream(folder / "dem_0.tif") << "x";
  {
    // The inner block ends the object's life before the file check below, so that check also
    // covers what the destructor does.
    CAreaVorler area;
    const Reconstruction_Parameters params = area.GetParams();
    EXPECT_EQ(params.step, 0.5);
    EXPECT_EQ(params.tileSize, 1600);
    EXPECT_EQ(params.tileOverlap, 400);
    EXPECT_EQ(params.multiView, 2);
    EXPECT_EQ(params.disparity, -1);
    EXPECT_EQ(params.mode, 1);
    EXPECT_TRUE(params.fiducialPenalty);
    EXPECT_TRUE(params.fillHoles);
    EXPECT_FALSE(params.extraFlag);
    EXPECT_EQ(area.GetAvgGSD(), 0.0);
    // Index 0 is asked while no copy has been adopted; the answer is null.
    EXPECT_EQ(area.GetRefCopy(0), nullptr);
    EXPECT_EQ(area.GetResults().success, 0);
    // A loop on an object that was never set up lays no tile.
    Reconstruction_Parameters five;
    five.mode = 5;
    area.SetReconstructionParameters(five);
    area.BuildCloud_5(1, RECTIFICATION_PLAIN, 1, "", 0);
    EXPECT_EQ(area.GetResults().tileCount, 0);
  }
  EXPECT_TRUE(fs::exists(folder / "dem_0.tif"));
}

TEST(CAreaVorler, WritePolyDataWithItsOffsetFile) {
  quivane::testing::TemporaryFolder folder("polydata");
  vtkNew<vtkPoints> points;
  points->InsertNextPoint(1.0, 2.0, 3.0);
  vtkNew<vtkPolyData> cloud;
  cloud->SetPoints(points);
  CAreaVorler area;
  // WritePolyData returns 0 for failure and 1 for success. An empty path, a null cloud and a
  // folder that does not exist each give 0.
  EXPECT_EQ(CAreaVorlerTestAccess::WritePolyData(area, cloud, "", nullptr), 0);
  EXPECT_EQ(CAreaVorlerTestAccess::WritePolyData(area, nullptr, (folder / "a.vtp").string(), nullptr), 0);
  EXPECT_EQ(
      CAreaVorlerTestAccess::WritePolyData(area, cloud, (folder / "missing" / "a.vtp").string(), nullptr),
      0);  // unwritable
  // Must run before the successful writes below. It shows that the failures left no offset file
  // behind and did not create the "missing" folder.
  EXPECT_TRUE(fs::is_empty(folder.Path()));

  // These fractions are exact in binary, so the six decimals expected below involve no rounding:
  // 4200000.25 becomes 4200000.250000.
  double offset[3] = {500000.5, 4200000.25, -12.0};
  // Asserted because file_size throws when the file does not exist.
  ASSERT_EQ(CAreaVorlerTestAccess::WritePolyData(area, cloud, (folder / "tile.vtp").string(), offset), 1);
  EXPECT_GT(fs::file_size(folder / "tile.vtp"), 0u);
  EXPECT_EQ(ReadText(folder / "tile.vtw"),
            "[PolyData Offset]\nX=500000.500000\nY=4200000.250000\nZ=-12.000000\n");
  // A null offset still produces the .vtw file, with zeros for all three coordinates.
  ASSERT_EQ(CAreaVorlerTestAccess::WritePolyData(area, cloud, (folder / "plain.vtp").string(), nullptr), 1);
  EXPECT_EQ(ReadText(folder / "plain.vtw"), "[PolyData Offset]\nX=0.000000\nY=0.000000\nZ=0.000000\n");
}

TEST(CQuivaneApp, StartUpRegistersTheDrivers) {
  EXPECT_EQ(QuivaneApp().InitInstance(), TRUE);
  // The lookup returns null for an unregistered driver. One raster and one vector format are
  // checked, since GDAL keeps both kinds in the same registry.
  EXPECT_NE(GDALGetDriverByName("GTiff"), nullptr);
  EXPECT_NE(GDALGetDriverByName("ESRI Shapefile"), nullptr);
}
