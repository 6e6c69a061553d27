#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <filesystem>
#include <fstream>

#include "app/project/TiePointHeightGrid.h"
#include "app/project/tests/GbxFixtures.h"
#include "app/project/tests/ProjectFixtures.h"
#include "platform/mfc/AtomicFile.h"
#include "testing/ChildProcess.h"
#include "testing/FileContent.h"
#include "testing/PlantedLinks.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

using quivane::testing::TemporaryFolder;

// The tie points of the tests: a lattice of n x m points spaced by `spacing` from (0, 0) in the
// shifted frame, on the plane z = 0.02 x + 0.01 y + 5, moved by the offset.
constexpr double kOffset[3] = {1000.0, 2000.0, 100.0};
double PlaneZ(double x, double y) { return 0.02 * x + 0.01 * y + 5.0; }

std::vector<Wml::Point3<double>> Lattice(int n, int m, double spacing, bool shifted) {
  std::vector<Wml::Point3<double>> points;
  for (int j = 0; j < m; ++j) {
    for (int i = 0; i < n; ++i) {
      const double x = i * spacing, y = j * spacing;
      if (shifted) {
        points.emplace_back(x, y, PlaneZ(x, y));
      } else {
        points.emplace_back(x + kOffset[0], y + kOffset[1], PlaneZ(x, y) + kOffset[2]);
      }
    }
  }
  return points;
}

vtkNew<vtkPolyData> PointSet(const std::vector<Wml::Point3<double>>& points) {
  vtkNew<vtkPoints> vtkPts;
  vtkPts->SetDataTypeToDouble();
  for (const auto& p : points) vtkPts->InsertNextPoint(p.X(), p.Y(), p.Z());
  vtkNew<vtkPolyData> set;
  set->SetPoints(vtkPts);
  return set;
}

// Two images with a 600 x 400 raster, 30 mm lens and 6 um pixels, 200 m above the tie points
// under their centres (unshifted heights 108 and 114): ground sample distance 0.04 each.
std::vector<CTiePointGridImage> TwoImages() {
  CTiePointGridImage a;
  a.centre = Wml::Point3<double>(kOffset[0] + 100, kOffset[1] + 100, 308.0);
  a.focalLength = 30.0;
  a.pixelSize = 0.006;
  a.width = 600;
  a.height = 400;
  CTiePointGridImage b = a;
  b.centre = Wml::Point3<double>(kOffset[0] + 300, kOffset[1] + 300, 314.0);
  return {a, b};
}

const Wml::Point3<double> kOffsetPoint(kOffset[0], kOffset[1], kOffset[2]);

TEST(TiePointHeightGrid, ThePlanFollowsTheImagesAndTheTiePoints) {
  CTiePointGridPlan plan;
  ASSERT_TRUE(PlanTiePointGrid(Lattice(10, 10, 50.0, true), kOffsetPoint, TwoImages(), 8000.0, plan));
  // The heights under the centres count unshifted: (308 - 108) / 30 x 0.006 = 0.04, x 250.
  EXPECT_DOUBLE_EQ(plan.cellSize, 10.0);
  EXPECT_DOUBLE_EQ(plan.secondStep, 20.0);
  // trunc((450 / 20) x (450 / 20)) = trunc(506.25).
  EXPECT_EQ(plan.subsetSize, 506);
  // Tie points nearest the centres at 100 and 300, widened by 600 x 0.04 x 2 = 48.
  EXPECT_DOUBLE_EQ(plan.extent[0], 52.0);
  EXPECT_DOUBLE_EQ(plan.extent[1], 348.0);
  EXPECT_DOUBLE_EQ(plan.extent[2], 52.0);
  EXPECT_DOUBLE_EQ(plan.extent[3], 348.0);
  EXPECT_NEAR(plan.memoryNeedMB, (45.0 / 1024) * (45.0 / 1024) * 64, 1e-12);
  EXPECT_FALSE(plan.tiled);

  // The tiled way: within 512 MB of the free memory, or above 4096 MB whatever is free.
  ASSERT_TRUE(PlanTiePointGrid(Lattice(10, 10, 50.0, true), kOffsetPoint, TwoImages(), 400.0, plan));
  EXPECT_TRUE(plan.tiled);
  auto wide = Lattice(10, 10, 50.0, true);
  wide.emplace_back(81930.0, 81930.0, 5.0);  // 8193 x 8193 cells: 4097 MB
  ASSERT_TRUE(PlanTiePointGrid(wide, kOffsetPoint, TwoImages(), 1e9, plan));
  EXPECT_NEAR(plan.memoryNeedMB, 4097.0, 0.01);
  EXPECT_TRUE(plan.tiled);

  // The median is the upper middle of an even count.
  auto images = TwoImages();
  images[1].centre = Wml::Point3<double>(images[1].centre.X(), images[1].centre.Y(), 414.0);  // 0.06
  ASSERT_TRUE(PlanTiePointGrid(Lattice(10, 10, 50.0, true), kOffsetPoint, images, 8000.0, plan));
  EXPECT_DOUBLE_EQ(plan.cellSize, 15.0);

  // Unusable: 15 points, no passport values, a centre below the ground.
  EXPECT_FALSE(PlanTiePointGrid(Lattice(5, 3, 50.0, true), kOffsetPoint, TwoImages(), 8000.0, plan));
  images = TwoImages();
  for (auto& image : images) image.focalLength = 0.0;
  EXPECT_FALSE(PlanTiePointGrid(Lattice(10, 10, 50.0, true), kOffsetPoint, images, 8000.0, plan));
  images = TwoImages();
  for (auto& image : images) image.centre = Wml::Point3<double>(image.centre.X(), image.centre.Y(), 50.0);
  EXPECT_FALSE(PlanTiePointGrid(Lattice(10, 10, 50.0, true), kOffsetPoint, images, 8000.0, plan));
}

TEST(TiePointHeightGrid, ThePointSubsetsGridThePlaneOfThePointsInProjectCoordinates) {
  ladrimo::testing::RegisterGdal();
  TemporaryFolder folder("tiegrid");
  const double extent[4] = {52.0, 348.0, 52.0, 348.0};
  const CString output((folder / "flight_Gamrel.gtif").c_str());
  const CString wkt = "LOCAL_CS[\"site\",UNIT[\"metre\",1]]";
  ASSERT_EQ(BuildDSMFromPointSubsets(PointSet(Lattice(10, 10, 50.0, true)), extent, kOffset, 10.0, 506, 20.0,
                                     output, wkt),
            1);
  EXPECT_EQ(quivane::testing::FolderEntries(folder.Path()), std::vector<std::string>{"flight_Gamrel.gtif"});

  GDALDataset* grid = GDALDataset::Open(output, GDAL_OF_RASTER | GDAL_OF_READONLY);
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->GetRasterXSize(), 29);
  ASSERT_EQ(grid->GetRasterYSize(), 29);
  double g[6];
  grid->GetGeoTransform(g);
  EXPECT_DOUBLE_EQ(g[0], 1052.0);
  EXPECT_DOUBLE_EQ(g[3], 2348.0);
  EXPECT_DOUBLE_EQ(g[1], 10.0);
  EXPECT_DOUBLE_EQ(g[5], -10.0);
  EXPECT_NE(std::string(grid->GetProjectionRef()).find("site"), std::string::npos);
  std::vector<float> values(29 * 29);
  ASSERT_EQ(grid->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 29, 29, values.data(), 29, 29, GDT_Float32, 0, 0,
                                             nullptr),
            CE_None);
  int noData = 0;
  EXPECT_EQ(grid->GetRasterBand(1)->GetNoDataValue(&noData), -9999.0);
  GDALClose(grid);
  for (int row = 0; row < 29; ++row) {
    for (int column = 0; column < 29; ++column) {
      const float value = values[row * 29 + column];
      if (row == 0 || column == 0 || row == 28 || column == 28) {
        EXPECT_EQ(value, -9999.0f) << row << "," << column;  // the outermost ring is never written
      } else {
        const double x = 52.0 + (column + 0.5) * 10.0, y = 348.0 - (row + 0.5) * 10.0;
        EXPECT_NEAR(value, PlaneZ(x, y) + kOffset[2], 1e-3) << row << "," << column;
      }
    }
  }
}

// Links planted beside the grid (a project received from someone else can carry them): under the
// name it used to be written to first and at its own name, to a file outside and to a name outside
// where no file is. Nothing outside is written or created, the grid replaces the link, and a
// temporary that a killed run left is swept, but not a user's file of a like name.
TEST(TiePointHeightGrid, PlantedLinksTakeNoWriteOutsideTheProject) {
  ladrimo::testing::RegisterGdal();
  const double extent[4] = {52.0, 348.0, 52.0, 348.0};
  for (const bool toFile : {true, false}) {
    SCOPED_TRACE(toFile ? "links to files" : "links to nothing");
    TemporaryFolder folder("tielinks");
    quivane::testing::CPlantedLinks links;
    for (const char* name : {"flight_Gamrel_tmp.gtif", "flight_Gamrel.gtif"})
      toFile ? links.ToFile(folder / name) : links.ToNothing(folder / name);
    const fs::path output = folder / "flight_Gamrel.gtif";
    const fs::path stale = TemporaryPathFor(output.string(), quivane::testing::GoneProcessId(), 77);
    std::ofstream(stale) << "left by a killed run";
    std::ofstream(folder / "flight_Gamrel.gtif.tmp77") << "a user's";
    ASSERT_EQ(BuildDSMFromPointSubsets(PointSet(Lattice(10, 10, 50.0, true)), extent, kOffset, 10.0, 506,
                                       20.0, output.c_str(), ""),
              1);
    EXPECT_EQ(links.WrittenOutside(), "");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output)));
    const GDALDatasetUniquePtr grid(GDALDataset::Open(output.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->GetRasterXSize(), 29);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(folder / "flight_Gamrel.gtif.tmp77"));
  }
}

// A grid one cell wide or high is all outer ring: it is written, every cell without a value (the
// cell bounds of its triangles must not be clamped into an empty range).
TEST(TiePointHeightGrid, AGridOfOneColumnOrOneRowHoldsNoValue) {
  ladrimo::testing::RegisterGdal();
  TemporaryFolder folder("tiegrid");
  const struct {
    double extent[4];
    int columns, rows;
  } cases[] = {{{52.0, 65.0, 52.0, 348.0}, 1, 29},
               {{52.0, 348.0, 52.0, 65.0}, 29, 1},
               {{52.0, 65.0, 52.0, 65.0}, 1, 1}};
  for (const auto& c : cases) {
    const CString output((folder / "thin_Gamrel.gtif").c_str());
    ASSERT_EQ(BuildDSMFromPointSubsets(PointSet(Lattice(10, 10, 50.0, true)), c.extent, kOffset, 10.0, 506,
                                       20.0, output, ""),
              1);
    GDALDataset* grid = GDALDataset::Open(output, GDAL_OF_RASTER | GDAL_OF_READONLY);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetRasterXSize(), c.columns);
    ASSERT_EQ(grid->GetRasterYSize(), c.rows);
    std::vector<float> values(static_cast<size_t>(c.columns * c.rows));
    ASSERT_EQ(grid->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, c.columns, c.rows, values.data(), c.columns,
                                               c.rows, GDT_Float32, 0, 0, nullptr),
              CE_None);
    GDALClose(grid);
    for (const float value : values) EXPECT_EQ(value, -9999.0f);
  }
}

TEST(TiePointHeightGrid, OverviewsHalveTheLargerSideWhileItStaysAbove512) {
  ladrimo::testing::RegisterGdal();
  TemporaryFolder folder("tieoverviews");
  const std::vector<Wml::Point3<double>> points = Lattice(60, 3, 100.0, true);  // 5900 x 200 units
  struct Case {
    double width;
    int levels;
  };
  for (const Case& c : {Case{1024, 0}, Case{2048, 1}, Case{5000, 3}}) {
    const double extent[4] = {0.0, c.width, 0.0, 8.0};
    const CString output((folder / "grid.gtif").c_str());
    ASSERT_EQ(BuildDSMFromPointSubsets(PointSet(points), extent, kOffset, 1.0, 200, 2.0, output, ""), 1);
    GDALDataset* grid = GDALDataset::Open(output, GDAL_OF_RASTER | GDAL_OF_READONLY);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetRasterXSize(), static_cast<int>(c.width));
    EXPECT_EQ(grid->GetRasterBand(1)->GetOverviewCount(), c.levels) << c.width;
    GDALClose(grid);
  }
}

TEST(TiePointHeightGrid, TheStepNeedsSixteenTiePointsAndTheTiledWayKeepsTheCoordinates) {
  ladrimo::testing::RegisterGdal();
  TemporaryFolder folder("tiestep");
  const fs::path gbx = folder / "flight.gbx";
  const CString output((folder / "flight_Gamrel.gtif").c_str());

  ladrimo::testing::WriteGamrelTiePoints(gbx, "1000 2000 100", Lattice(5, 3, 50.0, false));
  EXPECT_TRUE(BuildTiePointHeightGrid(gbx, TwoImages(), output, "").IsEmpty());
  EXPECT_FALSE(fs::exists(output.GetString()));
  EXPECT_TRUE(BuildTiePointHeightGrid(folder / "other.gbx", TwoImages(), output, "").IsEmpty());

  ladrimo::testing::WriteGamrelTiePoints(gbx, "1000 2000 100", Lattice(4, 4, 150.0, false));
  EXPECT_EQ(BuildTiePointHeightGrid(gbx, TwoImages(), output, ""), output);
  EXPECT_TRUE(fs::exists(output.GetString()));

  // The library's tiled gridder gets the points unshifted and the grid gets the coordinate system.
  const CString tiled((folder / "tiled.gtif").c_str());
  ASSERT_EQ(ExportPolyDataToGeoTiff(PointSet(Lattice(20, 20, 10.0, false)), 2.0, 4.0, tiled,
                                    "LOCAL_CS[\"site\",UNIT[\"metre\",1]]"),
            1);
  GDALDataset* grid = GDALDataset::Open(tiled, GDAL_OF_RASTER | GDAL_OF_READONLY);
  ASSERT_NE(grid, nullptr);
  double g[6];
  grid->GetGeoTransform(g);
  EXPECT_NEAR(g[0], 1000.0, 4.0);
  EXPECT_NEAR(g[3], 2190.0, 4.0);
  EXPECT_NE(std::string(grid->GetProjectionRef()).find("site"), std::string::npos);
  GDALClose(grid);
  EXPECT_EQ(ExportPolyDataToGeoTiff(PointSet(Lattice(5, 3, 10.0, false)), 2.0, 4.0, tiled, ""), 0);
  EXPECT_EQ(ExportPolyDataToGeoTiff(nullptr, 2.0, 4.0, tiled, ""), 0);
}

}  // namespace
