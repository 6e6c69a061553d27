/*
 * Builds test inputs on disk and turns them into the data that project creation consumes. One
 * synthetic frame scene is written on the first request and then shared as a constant, so a test
 * that needs renamed images works on copies. The choice is filled by reading the scene's passport
 * and orientation list back from their files, joining the two, and adding image paths and sizes.
 * The elevation tile does not depend on the scene and goes through GDAL into a folder named by the
 * caller.
 */
#include "app/project/creation/tests/CreationFixtures.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/project/ProjectNames.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using quivane::testing::CSyntheticScene;
using quivane::testing::SyntheticSceneOptions;

namespace ladrimo::testing {

const CreationScene& FrameScene() {
  // Declared before the scene because the scene's initializer writes into this folder, and statics
  // are destroyed in reverse order.
  static quivane::testing::TemporaryFolder folder("creation-scene");
  static const CreationScene scene = [] {
    GDALAllRegister();
    CreationScene made;
    made.options = SyntheticSceneOptions::Small();
    made.options.satellite.enabled = false;
    made.options.frame.writeJpeg = false;
    made.options.frame.width = 200;
    made.options.frame.height = 150;
    // At 1 m per pixel an image covers 200 m x 150 m, and a focal length of 190 pixels puts the
    // camera about 190 m above the ground.
    made.options.frame.gsd = 1.0;
    made.options.frame.focalPixels = 190.0;
    made.options.frame.tiePoints = 10;
    CSyntheticScene synthetic(made.options);
    EXPECT_TRUE(synthetic.Write(folder / "scene", &made.files));
    for (const auto& image : synthetic.FrameImages()) {
      made.images.push_back(image.path);
      made.names.push_back(image.name);
    }
    return made;
  }();
  return scene;
}

void FrameChoice(CNewProjectChoice& choice, const fs::path& location, const char* name,
                 const std::vector<fs::path>& images) {
  const CreationScene& scene = FrameScene();
  const fs::path folder = location / name;
  fs::create_directories(folder);
  choice.projectFolder = folder.c_str();
  choice.projectName = name;
  choice.passport.reset(CCameraPassport::New(CString(scene.files.passport.c_str())));
  // A failed ASSERT leaves only this function, so the calling test goes on with a partly filled
  // choice.
  ASSERT_NE(choice.passport, nullptr);
  std::vector<CParsedPointRow> rows;
  ASSERT_TRUE(ReadPointListRows(scene.files.orientations.c_str(), "#", " ", rows));
  std::vector<CPointRow> points;
  const int assignment[kPointFieldCount] = {0, 1, 2, 3, 4, 5, 6};
  for (const auto& row : rows) points.push_back(AssignPointFields(row, assignment));
  std::vector<CExcludedPointRow> excluded;
  COrientationMap read;
  ImportOrientationRows(points, nullptr, read, excluded);
  ASSERT_TRUE(excluded.empty());
  CString key;
  fenx::COrientation orientation;
  for (POSITION position = read.GetStartPosition(); position;) {
    read.GetNextAssoc(position, key, orientation);
    // Needs the passport loaded above. The change is made to the loop's copy and reaches the
    // choice only through SetAt.
    orientation.BuildINTWithoutDistortion(choice.passport.get(), 0.0);
    choice.orientations.SetAt(key, orientation);
  }
  for (const fs::path& image : images.empty() ? scene.images : images) {
    choice.imagePaths.Add(CString(image.c_str()));
    // The size comes from the scene's options and not from the file, so images passed in must also
    // have 200 x 150 pixels.
    choice.imageSizes.SetAt(ImageNameKey(image.c_str()),
                            CImageSize{scene.options.frame.width, scene.options.frame.height});
  }
}

fs::path WriteReunionTile(const fs::path& folder) {
  GDALAllRegister();
  fs::create_directories(folder);
  const fs::path path = folder / "S22E055.tif";
  const int cells = 720;  // 0.2 degrees of 1 arc second
  const double west = 55.55, north = -21.13, cell = 1.0 / 3600.0;
  GDALDataset* tile = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.c_str(), cells, cells, 1,
                                                                               GDT_Int16, nullptr);
  EXPECT_NE(tile, nullptr);
  if (!tile) return {};
  // The row step is negative because rows run south: 720 rows of 1/3600 degree lead from -21.13 to
  // -21.33.
  double g[6] = {west, cell, 0.0, north, 0.0, -cell};
  tile->SetGeoTransform(g);
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  tile->SetSpatialRef(&wgs84);
  std::vector<GInt16> heights(static_cast<size_t>(cells) * cells);
  // The heights run from 1401 in the south-west corner to 3199 in the north-east one, so they fit
  // Int16 and stay clear of the no-data value.
  for (int row = 0; row < cells; ++row) {
    for (int column = 0; column < cells; ++column) {
      // A slope of about 50 m per kilometre around the pair's 2300 m.
      heights[static_cast<size_t>(row) * cells + column] =
          static_cast<GInt16>(std::lround(2300.0 + 1.5 * (column - cells / 2) - 1.0 * (row - cells / 2)));
    }
  }
  EXPECT_EQ(tile->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, cells, cells, heights.data(), cells, cells,
                                             GDT_Int16, 0, 0),
            CE_None);
  tile->GetRasterBand(1)->SetNoDataValue(-32768.0);
  // Closing writes out what GDAL still buffers; before that a reader could find an incomplete
  // tile.
  GDALClose(tile);
  return path;
}

}  // namespace ladrimo::testing
