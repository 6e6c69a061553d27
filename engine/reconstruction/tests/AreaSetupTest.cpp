// Set-up of an area on a synthetic reference surface with synthetic frame and RPC images.
#include <gdal_alg.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <vtkPolyData.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/clouds/CDrawingAccess.h"
#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/ReferenceMesh.h"
#include "engine/reconstruction/tests/CAreaVorlerTestAccess.h"
#include "platform/photogrammetry/CPgon.h"
#include "testing/CLoopbackListener.h"
#include "testing/NetworkPaths.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

// Writes a single-band Float32 GeoTIFF of `size` x `size` cells of `cell` metres whose upper-left
// corner is (originX, originY), each cell holding the height at its centre, as GIS software writes
// a surface (GDAL's convention).
fs::path WriteDem(const fs::path& path, int size, double cell, double originX, double originY,
                  const std::function<double(double, double)>& height, const char* wkt = nullptr) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDataset* dataset = driver->Create(path.c_str(), size, size, 1, GDT_Float32, nullptr);
  double geoTransform[6] = {originX, cell, 0.0, originY, 0.0, -cell};
  dataset->SetGeoTransform(geoTransform);
  if (wkt) dataset->SetProjection(wkt);
  std::vector<float> cells(static_cast<size_t>(size) * size);
  for (int row = 0; row < size; ++row)
    for (int column = 0; column < size; ++column)
      cells[static_cast<size_t>(row) * size + column] =
          static_cast<float>(height(originX + (column + 0.5) * cell, originY - (row + 0.5) * cell));
  EXPECT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, size, size, cells.data(), size, size,
                                                GDT_Float32, 0, 0),
            CE_None);
  dataset->GetRasterBand(1)->SetNoDataValue(kNoDataHeight);
  GDALClose(dataset);
  return path;
}

// A nadir frame camera at (x, y, 1100) over ground at 100 m: 1000 x 800 pixels of 0.01 mm behind a
// 50 mm lens, so one pixel covers 0.2 m and the image 200 m x 160 m.
struct FrameImage {
  FrameImage(const char* name, double x, double y) {
    orientation.SetInterior(1000, 800, 50.0, 0.01, 499.5, 399.5);
    orientation.SetN(Wml::Point3<double>(x, y, 1100.0));
    record.name = name;
    record.path = name;
    record.pOrientation = &orientation;
    record.orientation = orientation;
    record.width = 1000;
    record.height = 800;
  }
  fenx::COrientation orientation;
  imageStruct record;
};

CPgon* Square(double xmin, double ymin, double xmax, double ymax) {
  const Wml::Point2<double> corners[4] = {{xmin, ymin}, {xmax, ymin}, {xmax, ymax}, {xmin, ymax}};
  const Wml::Point2<double>* contours[1] = {corners};
  const int counts[1] = {4};
  return new CPgon(contours, 1, counts);
}

// The lines a set-up hands to its log callback.
std::vector<std::string> g_LogLines;
void RecordLogLine(char* text) { g_LogLines.emplace_back(text); }

class AreaSetup : public testing::Test {
 protected:
  void SetUp() override {
    m_Dem = WriteDem(m_Folder / "dem.tif", 200, 10.0, 0.0, 2000.0, [](double, double) { return 100.0; });
    // In project order; the fifth and sixth see nothing of the area 800..1200 x 800..1200.
    m_Frames.push_back(std::make_unique<FrameImage>("centre", 1000.0, 1000.0));
    m_Frames.push_back(std::make_unique<FrameImage>("far", 1500.0, 1500.0));
    m_Frames.push_back(std::make_unique<FrameImage>("west", 900.0, 1100.0));
    // Sees only a 5 m x 5 m corner of the area, between its sampled rows: found by the vertex test.
    m_Frames.push_back(std::make_unique<FrameImage>("corner", 1295.0, 1275.0));
    m_Frames.push_back(std::make_unique<FrameImage>("south-east", 1150.0, 850.0));
    m_Frames.push_back(std::make_unique<FrameImage>("origin", 200.0, 200.0));
    for (size_t i = 0; i < m_Frames.size(); ++i) {
      m_Frames[i]->record.index = static_cast<int>(i);
      m_Images.Add(&m_Frames[i]->record);
    }
  }

  int Initialize(CAreaVorler& area, const fs::path& dem, CPgon* polygon, double gsd = 0.0,
                 LogFunc log = nullptr) {
    const double origin[3] = {0.0, 0.0, 0.0};
    return area.Initialize(SmartRGBToGray_Channel{}, origin, gsd, "North", (m_Folder / "North").string(),
                           &m_Images, dem.string(), polygon, nullptr, nullptr, &m_Cancel, 50.0, nullptr, 0, 0,
                           log, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr);
  }

  quivane::testing::TemporaryFolder m_Folder{"setup"};
  fs::path m_Dem;
  std::vector<std::unique_ptr<FrameImage>> m_Frames;
  CArray<imageStruct*> m_Images;
  int m_Cancel = 0;
};

// Exposes the selected images and what the set-up built of them.
// The names of the images the set-up selected, in order.
std::vector<std::string> SelectedNames(const CAreaVorler& area) {
  std::vector<std::string> names;
  for (INT_PTR i = 0; i < area.GetImages().GetSize(); ++i)
    names.push_back(area.GetImages()[i]->name.GetString());
  return names;
}

}  // namespace

TEST_F(AreaSetup, SelectsTheImagesThatSeeTheAreaAndTheirGsd) {
  std::unique_ptr<CPgon> polygon(Square(800.0, 800.0, 1200.0, 1200.0));
  CAreaVorler area;
  ASSERT_EQ(Initialize(area, m_Dem, polygon.get()), 1);
  EXPECT_EQ(SelectedNames(area), (std::vector<std::string>{"centre", "west", "corner", "south-east"}));
  // H p / f = 1000 m x 0.01 mm / 50 mm; rays off the image centre are slightly longer.
  EXPECT_NEAR(area.GetAvgGSD(), 0.2, 0.002);
  EXPECT_GE(area.GetAvgGSD(), 0.2);

  const Reconstruction_Results results = area.GetResults();
  EXPECT_DOUBLE_EQ(results.area, 400.0 * 400.0);
  EXPECT_EQ(results.areaName, CString("North"));
  EXPECT_EQ(results.success + results.tileCount + results.tilesProduced + results.pointCount, 0);
  const double* bounds = area.GetBounds();
  EXPECT_EQ(bounds[0], 800.0);
  EXPECT_EQ(bounds[1], 1200.0);
  EXPECT_EQ(bounds[2], 800.0);
  EXPECT_EQ(bounds[3], 1200.0);
  EXPECT_EQ(area.GetConfiguredThreadCount(), 1);

  // One locator point per selected image, at its projection centre, height 0.
  ASSERT_EQ(CAreaVorlerTestAccess::ImageCentres(area)->GetNumberOfPoints(), 4);
  double point[3];
  CAreaVorlerTestAccess::ImageCentres(area)->GetPoint(2, point);
  EXPECT_EQ(point[0], 1295.0);
  EXPECT_EQ(point[1], 1275.0);
  EXPECT_EQ(point[2], 0.0);
  // Scores of every project image were reset.
  for (const auto& frame : m_Frames) EXPECT_EQ(frame->record.score, 0.0);
}

namespace {

// A drawing whose footprint polylines are the 200 m x 160 m rectangles of the frame images, each
// found by the image's position + 1 as its entity handle.
class CFootprintDrawing : public CDrawingAccess {
 public:
  explicit CFootprintDrawing(const std::vector<std::unique_ptr<FrameImage>>& frames) : m_Frames(frames) {}
  uint64_t LayerGetID(uint64_t) override { return 0; }
  uint64_t AddRect(uint64_t, double, double, double, double, double, double) override { return 0; }
  void EntityPutLayerID(uint64_t, uint64_t, uint64_t) override {}
  void EntityPutColor(uint64_t, int) override {}
  void EntityPutFilled(uint64_t, int) override {}
  void EntityPutVisible(uint64_t, int) override {}
  void Regen(uint64_t) override {}
  void Update(uint64_t) override {}
  void EntityErase(uint64_t, int) override {}
  void Purge(uint64_t, int) override {}
  bool PlineGetVertices(uint64_t drawing, uint64_t entity,
                        std::vector<Wml::Point2<double>>& vertices) override {
    if (drawing != 77 || entity == 0 || entity > m_Frames.size()) return false;
    const Wml::Point3<double>& c = m_Frames[entity - 1]->orientation.GetN();
    vertices = {{c.X() - 100, c.Y() - 80},
                {c.X() + 100, c.Y() - 80},
                {c.X() + 100, c.Y() + 80},
                {c.X() - 100, c.Y() + 80}};
    return true;
  }
  const std::vector<std::unique_ptr<FrameImage>>& m_Frames;
};

}  // namespace

TEST_F(AreaSetup, WithoutAreaTheFootprintsBoundIt) {
  CFootprintDrawing drawing(m_Frames);
  for (size_t i = 0; i < m_Frames.size(); ++i) m_Frames[i]->record.hFootprint = i + 1;
  SetDrawingAccess(&drawing);
  CAreaVorler area;
  const double origin[3] = {0, 0, 0};
  const Wml::Point2<double> flat[3] = {{0, 0}, {1, 0}, {2, 0}};
  CPgon empty(flat, 3);  // of area 0: counts as no area
  const int result =
      area.Initialize(SmartRGBToGray_Channel{}, origin, 0.0, "All", (m_Folder / "All").string(), &m_Images,
                      m_Dem.string(), &empty, nullptr, nullptr, nullptr, 50.0, nullptr, 77, 0, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr);
  SetDrawingAccess(nullptr);
  ASSERT_EQ(result, 1);
  const double* bounds = area.GetBounds();
  EXPECT_EQ(bounds[0], 100.0);
  EXPECT_EQ(bounds[1], 1600.0);
  EXPECT_EQ(bounds[2], 120.0);
  EXPECT_EQ(bounds[3], 1580.0);
  EXPECT_EQ(SelectedNames(area).size(), m_Frames.size());
}

TEST_F(AreaSetup, GivenGsdIsKept) {
  std::unique_ptr<CPgon> polygon(Square(800.0, 800.0, 1200.0, 1200.0));
  CAreaVorler area;
  ASSERT_EQ(Initialize(area, m_Dem, polygon.get(), 0.35), 1);
  EXPECT_EQ(area.GetAvgGSD(), 0.35);
}

TEST_F(AreaSetup, WorkingCopyLivesInTheOutputFolderWhileTheObjectLives) {
  // A file of the user's beside the reference surface with the copy's name stays untouched.
  std::ofstream(m_Folder / "dem_0.tif") << "the user's own file";
  std::unique_ptr<CPgon> polygon(Square(800.0, 800.0, 1200.0, 1200.0));
  const fs::path copy = m_Folder / "North" / "dem_0.tif";
  {
    CAreaVorler area;
    ASSERT_EQ(Initialize(area, m_Dem, polygon.get()), 1);
    EXPECT_TRUE(fs::exists(copy));
    ASSERT_NE(area.GetRefCopy(0), nullptr);
    EXPECT_EQ(fs::path(area.GetRefCopyPath(0).GetString()), copy);
    int blockX = 0, blockY = 0;
    area.GetRefCopy(0)->GetRasterBand(1)->GetBlockSize(&blockX, &blockY);
    EXPECT_EQ(blockX, 64);
    EXPECT_EQ(blockY, 64);
  }
  EXPECT_FALSE(fs::exists(copy));
  std::ifstream user(m_Folder / "dem_0.tif");
  std::string text;
  std::getline(user, text);
  EXPECT_EQ(text, "the user's own file");
  EXPECT_TRUE(fs::exists(m_Dem));
}

// A second set-up of the same object replaces the first: the first one's datasets are closed, and
// the working copy, made again in the same place, is still removed with the object.
TEST_F(AreaSetup, ASecondSetUpReplacesTheFirst) {
  std::unique_ptr<CPgon> polygon(Square(800.0, 800.0, 1200.0, 1200.0));
  const fs::path copy = m_Folder / "North" / "dem_0.tif";
  const auto openDatasets = [] {
    GDALDatasetH* list = nullptr;
    int count = 0;
    GDALGetOpenDatasets(&list, &count);
    return count;
  };
  {
    CAreaVorler area;
    ASSERT_EQ(Initialize(area, m_Dem, polygon.get()), 1);
    const int afterFirst = openDatasets();
    ASSERT_EQ(Initialize(area, m_Dem, polygon.get()), 1);
    EXPECT_EQ(openDatasets(), afterFirst);
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_NE(area.GetRefCopy(0), nullptr);
  }
  EXPECT_FALSE(fs::exists(copy));
}

TEST_F(AreaSetup, FailuresReturnZeroAndLeaveNothingBehind) {
  std::unique_ptr<CPgon> polygon(Square(800.0, 800.0, 1200.0, 1200.0));
  {
    // An output folder whose parent does not exist cannot be made.
    CAreaVorler area;
    const double origin[3] = {0, 0, 0};
    EXPECT_EQ(area.Initialize(SmartRGBToGray_Channel{}, origin, 0.0, "A", (m_Folder / "no" / "such").string(),
                              &m_Images, m_Dem.string(), polygon.get(), nullptr, nullptr, nullptr, 50.0,
                              nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1,
                              nullptr, nullptr),
              0);
  }
  {
    CAreaVorler area;
    EXPECT_EQ(Initialize(area, m_Folder / "missing.tif", polygon.get()), 0);
  }
  {
    // Every cell no-data: the mesh has no point, no ray hits, no vertex has a height.
    const fs::path empty = WriteDem(m_Folder / "empty.tif", 200, 10.0, 0.0, 2000.0,
                                    [](double, double) { return kNoDataHeight; });
    CAreaVorler area;
    EXPECT_EQ(Initialize(area, empty, polygon.get()), 0);
    ASSERT_NE(CAreaVorlerTestAccess::ReferenceMesh(area), nullptr);
    EXPECT_EQ(CAreaVorlerTestAccess::ReferenceMesh(area)->GetNumberOfPoints(), 0);
  }
  {
    // An area that no image sees.
    std::unique_ptr<CPgon> elsewhere(Square(1700.0, 100.0, 1900.0, 300.0));
    CAreaVorler area;
    EXPECT_EQ(Initialize(area, m_Dem, elsewhere.get()), 0);
  }
  {
    // Images too small to be sampled are never selected; with no image selected the set-up fails.
    CArray<imageStruct*> tiny;
    FrameImage small("small", 1000.0, 1000.0);
    small.orientation.SetInterior(9, 9, 50.0, 0.01, 4.0, 4.0);
    small.record.width = small.record.height = 9;
    tiny.Add(&small.record);
    CAreaVorler area;
    const double origin[3] = {0, 0, 0};
    EXPECT_EQ(
        area.Initialize(SmartRGBToGray_Channel{}, origin, 0.0, "T", (m_Folder / "T").string(), &tiny,
                        m_Dem.string(), polygon.get(), nullptr, nullptr, nullptr, 50.0, nullptr, 0, 0,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
        0);
  }
  // Every failed set-up removed the working copy it made.
  for (const auto& entry : fs::recursive_directory_iterator(m_Folder.Path()))
    EXPECT_EQ(entry.path().filename().string().find("_0."), std::string::npos) << entry.path();
}

TEST_F(AreaSetup, EveryRefusalLogsOneLineWithItsReason) {
  std::unique_ptr<CPgon> polygon(Square(800.0, 800.0, 1200.0, 1200.0));
  std::unique_ptr<CPgon> elsewhere(Square(1700.0, 100.0, 1900.0, 300.0));
  const fs::path empty =
      WriteDem(m_Folder / "empty.tif", 200, 10.0, 0.0, 2000.0, [](double, double) { return kNoDataHeight; });
  const fs::path far =
      WriteDem(m_Folder / "far.tif", 50, 10.0, 5000.0, 9000.0, [](double, double) { return 100.0; });
  const struct {
    fs::path dem;
    CPgon* area;
    std::string line;
  } cases[] = {
      {m_Folder / "missing.tif", polygon.get(),
       "Area North: set-up refused: the reference surface " + (m_Folder / "missing.tif").string() +
           " cannot be opened"},
      {empty, polygon.get(),
       "Area North: set-up refused: no image sees the area (6 images tried): the reference surface has no "
       "valid "
       "height"},
      {far, polygon.get(),
       "Area North: set-up refused: no image sees the area (6 images tried): the reference surface does not "
       "cover the area"},
      {m_Dem, elsewhere.get(), "Area North: set-up refused: no image sees the area (6 images tried)"},
  };
  for (const auto& c : cases) {
    g_LogLines.clear();
    CAreaVorler area;
    EXPECT_EQ(Initialize(area, c.dem, c.area, 0.0, RecordLogLine), 0);
    EXPECT_EQ(g_LogLines, std::vector<std::string>{c.line});
  }
  g_LogLines.clear();
  CAreaVorler area;
  EXPECT_EQ(Initialize(area, m_Dem, polygon.get(), 0.0, RecordLogLine), 1);
  EXPECT_TRUE(g_LogLines.empty());
}

// A caller that passes on a path from a project received from someone else: a reference surface
// or an image that names a server is refused with a line that names it, and nothing is requested.
TEST_F(AreaSetup, ServerPathsAsTheReferenceSurfaceOrAnImageAreRefusedNamingThem) {
  quivane::testing::CLoopbackListener server;
  ASSERT_GT(server.Port(), 0);
  std::unique_ptr<CPgon> polygon(Square(800.0, 800.0, 1200.0, 1200.0));
  const std::string kept = m_Frames[1]->record.path.GetString();
  for (const auto& kind : quivane::testing::NetworkPathKinds(server, m_Folder.Path())) {
    g_LogLines.clear();
    CAreaVorler surface;
    EXPECT_EQ(Initialize(surface, kind.path, polygon.get(), 0.0, RecordLogLine), 0) << kind.kind;
    ASSERT_EQ(g_LogLines.size(), 1u) << kind.kind;
    EXPECT_EQ(g_LogLines[0].find("Area North: set-up refused: the reference surface " + kind.path), 0u)
        << g_LogLines[0];

    // A local file is looked into only when a tile opens the image, which refuses it as well.
    if (fs::is_regular_file(kind.path)) continue;
    g_LogLines.clear();
    m_Frames[1]->record.path = kind.path.c_str();
    CAreaVorler image;
    EXPECT_EQ(Initialize(image, m_Dem, polygon.get(), 0.0, RecordLogLine), 0) << kind.kind;
    EXPECT_EQ(g_LogLines, std::vector<std::string>{"Area North: set-up refused: image far: " + kind.path +
                                                   " is not a local file"});
    m_Frames[1]->record.path = kept.c_str();
  }
  EXPECT_EQ(server.Connections(), 0);
}

// An orientation or a size that no camera has (as a damaged project gives them), and a ground
// sample distance that lays no tile grid, are refused with a line that says which and why. They
// once crashed GEOS through the tile polygons or never returned from the image sampling.
TEST_F(AreaSetup, ImagesNoCameraHasAndUnusableGsdsAreRefusedWithTheirReason) {
  std::unique_ptr<CPgon> polygon(Square(800.0, 800.0, 1200.0, 1200.0));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(fenx::COrientation&)> damage;
    double gsd;
    const char* reason;
  };
  const Case cases[] = {
      {"centre at 1e300",
       [](fenx::COrientation& o) {
         o.SetN({1000, 1000, 1e300});
       },
       0, "projection centre"},
      {"centre not a number",
       [nan](fenx::COrientation& o) {
         o.SetN({nan, 1000, 1100});
       },
       0, "projection centre"},
      {"raster of 2147483647 columns",
       [](fenx::COrientation& o) { o.SetInterior(2147483647, 800, 50.0, 0.01, 499.5, 399.5); }, 0, "size"},
      {"infinite given GSD", nullptr, std::numeric_limits<double>::infinity(), "ground sample distance"},
      {"given GSD of 1e-300", nullptr, 1e-300, "ground sample distance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fenx::COrientation kept = m_Frames[2]->orientation;
    if (c.damage) c.damage(m_Frames[2]->orientation);
    g_LogLines.clear();
    CAreaVorler area;
    EXPECT_EQ(Initialize(area, m_Dem, polygon.get(), c.gsd, RecordLogLine), 0);
    ASSERT_EQ(g_LogLines.size(), 1u);
    EXPECT_NE(g_LogLines[0].find("Area North: set-up refused: "), std::string::npos) << g_LogLines[0];
    EXPECT_NE(g_LogLines[0].find(c.reason), std::string::npos) << g_LogLines[0];
    if (c.damage) {
      EXPECT_NE(g_LogLines[0].find("image west"), std::string::npos) << g_LogLines[0];
    }
    m_Frames[2]->orientation = kept;
  }
  CAreaVorler area;
  EXPECT_EQ(Initialize(area, m_Dem, polygon.get()), 1) << "the images as they were";
}

TEST_F(AreaSetup, OutlineArraysAndHoles) {
  CArray<Wml::Point2<double>> outline;
  for (const auto& p : {Wml::Point2<double>(850, 850), Wml::Point2<double>(1150, 850),
                        Wml::Point2<double>(1150, 1150), Wml::Point2<double>(850, 1150)})
    outline.Add(p);
  CArray<Wml::Point2<double>> hole;
  for (const auto& p : {Wml::Point2<double>(950, 950), Wml::Point2<double>(1050, 950),
                        Wml::Point2<double>(1050, 1050), Wml::Point2<double>(950, 1050)})
    hole.Add(p);
  CArray<CArray<Wml::Point2<double>>*> holes;
  holes.Add(&hole);
  CAreaVorler area;
  const double origin[3] = {10.0, 20.0, 30.0};
  ASSERT_EQ(area.Initialize(SmartRGBToGray_Channel{}, origin, 0.0, "Outline", (m_Folder / "Outline").string(),
                            &m_Images, m_Dem.string(), &outline, &holes, nullptr, nullptr, nullptr, 0, 0,
                            nullptr, nullptr, nullptr, nullptr, nullptr),
            1);
  EXPECT_DOUBLE_EQ(area.GetResults().area, 300.0 * 300.0);
  EXPECT_EQ(area.GetBounds()[0], 850.0);
  // "corner" sees nothing of this smaller outline.
  EXPECT_EQ(SelectedNames(area), (std::vector<std::string>{"centre", "west", "south-east"}));
}

TEST_F(AreaSetup, MeshHeightsAndTheirFallback) {
  // A plane rising 0.1 m per metre eastwards.
  const fs::path slope = WriteDem(m_Folder / "slope.tif", 200, 10.0, 0.0, 2000.0,
                                  [](double x, double) { return 100.0 + 0.1 * x; });
  std::unique_ptr<CPgon> polygon(Square(800.0, 800.0, 1200.0, 1200.0));
  CAreaVorler area;
  ASSERT_EQ(Initialize(area, slope, polygon.get()), 1);
  Wml::Point3<double> inside(1003.0, 1207.0, 55.0);
  EXPECT_EQ(area.GetValueAtPosition(inside), 1);
  EXPECT_NEAR(inside.Z(), 200.3, 1e-3);
  EXPECT_EQ(inside.X(), 1003.0);
  // Beyond the mesh's extent (the last cell centre is at x = 1995): the nearest mesh point.
  Wml::Point3<double> outside(2500.0, 1000.0, 55.0);
  EXPECT_EQ(area.GetValueAtPosition(outside), 1);
  EXPECT_NEAR(outside.Z(), 100.0 + 0.1 * 1995.0, 1e-3);

  CAreaVorler unset;
  Wml::Point3<double> point(1.0, 2.0, 3.0);
  EXPECT_EQ(unset.GetValueAtPosition(point), 0);
  EXPECT_EQ(point.Z(), 3.0);
}

TEST(ReferenceMesh, LargeSurfacesAreResampledToAbout250000Points) {
  quivane::testing::TemporaryFolder folder("mesh");
  const fs::path dem =
      WriteDem(folder / "big.tif", 1000, 1.0, 500.0, 1500.0, [](double x, double y) { return x - y; });
  GDALDataset* dataset = GDALDataset::FromHandle(GDALOpen(dem.c_str(), GA_ReadOnly));
  vtkPolyData* mesh = BuildReferenceMesh(dataset);
  GDALClose(dataset);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetNumberOfPoints(), 500 * 500);
  EXPECT_GT(mesh->GetNumberOfPolys(), 490000);
  double first[3], second[3];
  mesh->GetPoint(0, first);
  mesh->GetPoint(1, second);
  // Mesh points stand at the centres of the resampled cells, with the surface's height there.
  EXPECT_DOUBLE_EQ(first[0], 501.0);
  EXPECT_DOUBLE_EQ(first[1], 1499.0);
  EXPECT_NEAR(first[2], 501.0 - 1499.0, 1e-3);
  EXPECT_DOUBLE_EQ(second[0] - first[0], 2.0);  // pixel size doubled
  mesh->Delete();
  EXPECT_EQ(BuildReferenceMesh(nullptr), nullptr);
}

namespace {

// An affine RPC model around (7 E, 45 N, 500 m) covering 0.02 degrees with 1000 x 1000 pixels,
// its rays tilted a little along and across.
GDALRPCInfoV2 AffineModel(double longitude, double latitude) {
  GDALRPCInfoV2 model{};
  model.dfLINE_OFF = 500.0;
  model.dfSAMP_OFF = 500.0;
  model.dfLAT_OFF = latitude;
  model.dfLONG_OFF = longitude;
  model.dfHEIGHT_OFF = 500.0;
  model.dfLINE_SCALE = 500.0;
  model.dfSAMP_SCALE = 500.0;
  model.dfLAT_SCALE = 0.01;
  model.dfLONG_SCALE = 0.01;
  model.dfHEIGHT_SCALE = 500.0;
  model.adfSAMP_NUM_COEFF[1] = 1.0;
  model.adfSAMP_NUM_COEFF[3] = 0.05;
  model.adfSAMP_DEN_COEFF[0] = 1.0;
  model.adfLINE_NUM_COEFF[2] = -1.0;
  model.adfLINE_NUM_COEFF[3] = -0.03;
  model.adfLINE_DEN_COEFF[0] = 1.0;
  model.dfMIN_LONG = -180.0;
  model.dfMIN_LAT = -90.0;
  model.dfMAX_LONG = 180.0;
  model.dfMAX_LAT = 90.0;
  return model;
}

struct RpcImage {
  RpcImage(const char* name, double longitude, double latitude) {
    record.name = name;
    record.rpcInfo = AffineModel(longitude, latitude);
    record.hRpc = GDALCreateRPCTransformerV2(&record.rpcInfo, FALSE, 0.0, nullptr);
    record.width = 1000;
    record.height = 1000;
  }
  ~RpcImage() { GDALDestroyRPCTransformer(record.hRpc); }
  imageStruct record;
};

}  // namespace

class AreaSetupRpc : public testing::Test {
 protected:
  void SetUp() override {
    GDALAllRegister();
    OGRSpatialReference geographic, utm;
    geographic.importFromEPSG(4326);
    utm.importFromEPSG(32632);
    geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    m_ToUtm.reset(OGRCreateCoordinateTransformation(&geographic, &utm));
    m_ToGeographic.reset(OGRCreateCoordinateTransformation(&utm, &geographic));
    ASSERT_TRUE(m_ToUtm->Transform(1, &m_X, &m_Y));
  }

  // Sets up the area of +-halfArea metres around (7 E, 45 N) on a flat surface at the models'
  // height offset reaching +-halfSurface metres around it, in UTM 32N.
  int Initialize(CAreaVorler& area, CArray<imageStruct*>& images, double halfSurface, double halfArea) {
    for (INT_PTR i = 0; i < images.GetSize(); ++i) images[i]->index = static_cast<int>(i);
    const int cells = 120;
    const double cell = 2 * halfSurface / cells;
    const fs::path dem = WriteDem(m_Folder / "dem.tif", cells, cell, m_X - halfSurface, m_Y + halfSurface,
                                  [](double, double) { return 500.0; });
    std::unique_ptr<CPgon> polygon(Square(m_X - halfArea, m_Y - halfArea, m_X + halfArea, m_Y + halfArea));
    const double origin[3] = {0, 0, 0};
    return area.Initialize(SmartRGBToGray_Channel{}, origin, 0.0, "Rpc", (m_Folder / "Rpc").string(), &images,
                           dem.string(), polygon.get(), nullptr, nullptr, nullptr, 50.0, nullptr, 0, 0,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, m_ToUtm.get(),
                           m_ToGeographic.get());
  }

  // Ground point (UTM) of an image pixel on the surface.
  Wml::Point2<double> Ground(const RpcImage& image, double sample, double line) {
    double x = sample, y = line, z = 500.0;
    int ok = 0;
    GDALRPCTransform(image.record.hRpc, FALSE, 1, &x, &y, &z, &ok);
    m_ToUtm->Transform(1, &x, &y);
    return Wml::Point2<double>(x, y);
  }

  std::unique_ptr<OGRCoordinateTransformation> m_ToUtm, m_ToGeographic;
  double m_X = 7.0, m_Y = 45.0;
  quivane::testing::TemporaryFolder m_Folder{"rpc"};
};

TEST_F(AreaSetupRpc, SelectsRpcImagesAndEstimatesTheirGsd) {
  // "overlapping" sees the area with its western part, while its centre lies beyond the surface.
  RpcImage seeing("seeing", 7.0, 45.0), elsewhere("elsewhere", 7.5, 45.3),
      overlapping("overlapping", 7.009, 45.0);
  CArray<imageStruct*> images;
  images.Add(&elsewhere.record);
  images.Add(&seeing.record);
  images.Add(&overlapping.record);
  CAreaVorler area;
  ASSERT_EQ(Initialize(area, images, 600.0, 300.0), 1);
  // The image 40 km away is refused, even though its model maps the area's vertices somewhere.
  EXPECT_EQ(SelectedNames(area), (std::vector<std::string>{"seeing", "overlapping"}));

  // GSD: ground distances of the quarter pixels, per pixel. Only "seeing" has all four on the
  // surface, so its estimate is the mean.
  const double horizontal = (Ground(seeing, 750, 500) - Ground(seeing, 250, 500)).Length() / 500.0;
  const double vertical = (Ground(seeing, 500, 750) - Ground(seeing, 500, 250)).Length() / 500.0;
  EXPECT_NEAR(area.GetAvgGSD(), (horizontal + vertical) / 2, 0.01 * (horizontal + vertical) / 2);

  // Locator points, one per selected image: the ground under the centre pixel, or, where that ray
  // misses the surface, the ground where the image was seen inside the area.
  ASSERT_EQ(CAreaVorlerTestAccess::ImageCentres(area)->GetNumberOfPoints(), 2);
  double point[3];
  CAreaVorlerTestAccess::ImageCentres(area)->GetPoint(0, point);
  const Wml::Point2<double> centre = Ground(seeing, 500, 500);
  EXPECT_NEAR(point[0], centre.X(), 0.5);
  EXPECT_NEAR(point[1], centre.Y(), 0.5);
  CAreaVorlerTestAccess::ImageCentres(area)->GetPoint(1, point);
  EXPECT_LE(std::fabs(point[0] - m_X), 300.0);
  EXPECT_LE(std::fabs(point[1] - m_Y), 300.0);
  EXPECT_EQ(point[2], 0.0);
}

TEST_F(AreaSetupRpc, ATransformationInAuthorityAxisOrderIsNamedAsTheReason) {
  // Latitude before longitude: the area's centre lands at (45, 7), where no image model lies.
  OGRSpatialReference geographic, utm;
  geographic.importFromEPSG(4326);
  utm.importFromEPSG(32632);
  utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  m_ToUtm.reset(OGRCreateCoordinateTransformation(&geographic, &utm));
  m_ToGeographic.reset(OGRCreateCoordinateTransformation(&utm, &geographic));
  RpcImage seeing("seeing", 7.0, 45.0);
  CArray<imageStruct*> images;
  images.Add(&seeing.record);
  g_LogLines.clear();
  CAreaVorler area;
  for (INT_PTR i = 0; i < images.GetSize(); ++i) images[i]->index = static_cast<int>(i);
  const fs::path dem =
      WriteDem(m_Folder / "dem.tif", 120, 10.0, m_X - 600, m_Y + 600, [](double, double) { return 500.0; });
  std::unique_ptr<CPgon> polygon(Square(m_X - 300, m_Y - 300, m_X + 300, m_Y + 300));
  const double origin[3] = {0, 0, 0};
  EXPECT_EQ(area.Initialize(SmartRGBToGray_Channel{}, origin, 0.0, "Rpc", (m_Folder / "Rpc").string(),
                            &images, dem.string(), polygon.get(), nullptr, nullptr, nullptr, 50.0, nullptr, 0,
                            0, RecordLogLine, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1,
                            m_ToUtm.get(), m_ToGeographic.get()),
            0);
  ASSERT_EQ(g_LogLines.size(), 1u);
  EXPECT_NE(g_LogLines[0].find("latitude before longitude"), std::string::npos) << g_LogLines[0];
}

TEST_F(AreaSetupRpc, WithoutAnyGsdSampleTheSetUpFails) {
  // The surface is so small that the quarter pixels' rays miss it: the image sees the area, but no
  // ground sample distance can be measured, and no tile grid could be laid.
  RpcImage seeing("seeing", 7.0, 45.0);
  CArray<imageStruct*> images;
  images.Add(&seeing.record);
  CAreaVorler area;
  EXPECT_EQ(Initialize(area, images, 300.0, 200.0), 0);
  EXPECT_EQ(SelectedNames(area), std::vector<std::string>{"seeing"});
  EXPECT_EQ(area.GetAvgGSD(), 0.0);
}
