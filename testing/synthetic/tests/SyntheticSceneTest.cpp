// The synthetic scene kit checked from its written files: they open with GDAL, the orientations and
// RPCs read back from them put truth points where the renderer put them, the images agree on the
// ground they share, the surfaces follow the truth, and one seed gives the same bytes every time.
#include <gdal_alg.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "platform/maths/Matrix3.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/photogrammetry/COrientation.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"
#include "testing/synthetic/CSceneRenderer.h"
#include "testing/synthetic/CSyntheticScene.h"

namespace quivane::testing {
namespace {

namespace fs = std::filesystem;

// Writes a small seeded scene once for the whole fixture, then reads the files back and compares
// them with the scene object still in memory. Rays from the scene's cameras meet its terrain to
// give truth points, and these are projected through orientations or RPCs taken from the files.
// Rasters are compared with the scene's height and colour functions at cell centres. The fixture's
// scene and files are shared, so tests must leave them unchanged; the repeatability test writes to
// sibling folders. The preset tests build their own scenes and write nothing.
SyntheticSceneOptions TinyOptions() {
  SyntheticSceneOptions o;
  o.seed = 5;
  o.frame.strips = 2;
  o.frame.imagesPerStrip = 4;
  o.frame.width = 200;
  o.frame.height = 150;
  o.frame.gsd = 1.0;
  o.frame.focalPixels = 190.0;
  o.frame.tiePoints = 20;
  o.satellite.gsd = 1.0;
  return o;
}

struct DatasetCloser {
  void operator()(GDALDataset* d) const { GDALClose(d); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

// A failed open gives a null pointer, which callers must check before use.
DatasetPtr OpenRaster(const fs::path& path) {
  return DatasetPtr(static_cast<GDALDataset*>(
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
}

// Returns an empty image when the file does not open, has other than three bands or cannot be
// read.
cv::Mat ReadImage(const fs::path& path) {
  DatasetPtr dataset = OpenRaster(path);
  if (!dataset || dataset->GetRasterCount() != 3) return {};
  cv::Mat image(dataset->GetRasterYSize(), dataset->GetRasterXSize(), CV_8UC3);
  // A pixel step of 3, a line step of 3 * cols and a band step of 1 interleave the bands straight
  // into the matrix. Channel 0 is therefore the file's first band, with no swap to OpenCV's usual
  // blue-first order.
  if (dataset->RasterIO(GF_Read, 0, 0, image.cols, image.rows, image.data, image.cols, image.rows, GDT_Byte,
                        3, nullptr, 3, 3 * image.cols, 1, nullptr) != CE_None) {
    return {};
  }
  return image;
}

double ReadCell(GDALDataset* dataset, int column, int row) {
  double value = 0.0;
  // A non-fatal check, because the ASSERT macros cannot be used in a function that returns a
  // value. GDAL converts the cell to double whatever the band type.
  EXPECT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Read, column, row, 1, 1, &value, 1, 1, GDT_Float64, 0, 0,
                                                nullptr),
            CE_None);
  return value;
}

int EpsgOf(GDALDataset* dataset) {
  const OGRSpatialReference* srs = dataset->GetSpatialRef();
  const char* code = srs ? srs->GetAuthorityCode(nullptr) : nullptr;
  // Zero stands for both a missing system and one without an authority code, which is how the
  // table of expected files marks images without a system.
  return code ? std::atoi(code) : 0;
}

// Bilinear colour of an 8-bit RGB image at an OpenCV pixel position (centres on whole numbers).
cv::Vec3d Sample(const cv::Mat& image, double x, double y) {
  // Floor, not a plain cast, keeps the fractions in 0 to 1 for negative positions as well: -0.25
  // gives x0 = -1 and fx = 0.75.
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  cv::Vec3d sum(0, 0, 0);
  for (int k = 0; k < 4; ++k) {
    const int xi = std::clamp(x0 + k % 2, 0, image.cols - 1), yi = std::clamp(y0 + k / 2, 0, image.rows - 1);
    // The four weights sum to 1. At x = 10.25, y = 4.5 they are 0.375, 0.125, 0.375 and 0.125.
    // Neighbours outside the image repeat the edge pixel through the clamp above.
    const double w = (k % 2 ? fx : 1.0 - fx) * (k / 2 ? fy : 1.0 - fy);
    const cv::Vec3b c = image.at<cv::Vec3b>(yi, xi);
    sum += w * cv::Vec3d(c[0], c[1], c[2]);
  }
  return sum;
}

std::set<fs::path> FilesUnder(const fs::path& folder) {
  std::set<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.insert(entry.path());
  }
  return files;
}

// The test below uses the first three values as the position and the last three as the angles for
// FromEulerAnglesXYZ, in file order.
struct OrientationLine {
  std::string name;
  double values[6];
};

// Reads the orientation file as the point-list import splits it: comment lines start with '#',
// values are separated by single spaces.
std::vector<OrientationLine> ReadOrientations(const fs::path& path) {
  std::vector<OrientationLine> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, ' ')) fields.push_back(field);
    // Two spaces in a row produce an empty field, so such a line splits into eight and fails here.
    // Skipping it afterwards keeps the indexing of fields within bounds.
    EXPECT_EQ(fields.size(), 7u) << "line \"" << line << "\" must split into seven non-empty fields";
    if (fields.size() != 7) continue;
    OrientationLine o;
    o.name = fields[0];
    for (int k = 0; k < 6; ++k) o.values[k] = std::strtod(fields[k + 1].c_str(), nullptr);
    lines.push_back(o);
  }
  return lines;
}

struct TransformDeleter {
  void operator()(OGRCoordinateTransformation* t) const { OGRCoordinateTransformation::DestroyCT(t); }
};

// Takes easting and northing in x and y and replaces them with longitude and latitude. The result
// is null if GDAL cannot build the transformation, so callers assert on it.
std::unique_ptr<OGRCoordinateTransformation, TransformDeleter> ToGeographic(int epsg) {
  OGRSpatialReference from, to;
  from.importFromEPSG(epsg);
  to.importFromEPSG(4326);
  from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return std::unique_ptr<OGRCoordinateTransformation, TransformDeleter>(
      OGRCreateCoordinateTransformation(&from, &to));
}

// Rendering happens once per suite, not once per test. Results live in static members because
// GoogleTest creates a new fixture object for each test.
class SyntheticScene : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Drivers must be registered before the scene is written or a raster is opened.
    GDALAllRegister();
    s_folder = std::make_unique<TemporaryFolder>("synthetic");
    s_scene = std::make_unique<CSyntheticScene>(TinyOptions());
    s_files = std::make_unique<SyntheticSceneFiles>();
    s_written = s_scene->Write(s_folder->Path() / "scene", s_files.get());
  }
  static void TearDownTestSuite() {
    s_files.reset();
    s_scene.reset();
    s_folder.reset();
  }
  // A fatal failure in SetUp skips the test body, so the bodies can rely on the scene having been
  // written.
  void SetUp() override { ASSERT_TRUE(s_written); }

  static std::unique_ptr<TemporaryFolder> s_folder;
  static std::unique_ptr<CSyntheticScene> s_scene;
  static std::unique_ptr<SyntheticSceneFiles> s_files;
  static bool s_written;
};

std::unique_ptr<TemporaryFolder> SyntheticScene::s_folder;
std::unique_ptr<CSyntheticScene> SyntheticScene::s_scene;
std::unique_ptr<SyntheticSceneFiles> SyntheticScene::s_files;
bool SyntheticScene::s_written = false;

TEST_F(SyntheticScene, WritesEveryFileOnceAndGdalOpensThem) {
  const SyntheticSceneFiles& f = *s_files;
  // Two strips of four images give eight frame images. These are fatal checks because later code
  // indexes the lists.
  ASSERT_EQ(f.frameImages.size(), 8u);
  ASSERT_EQ(f.frameJpegs.size(), 8u);
  ASSERT_EQ(f.satellite8.size(), 3u);
  ASSERT_EQ(f.satellite16.size(), 3u);
  // Nothing else in the folder: no .aux.xml, .part, .RPB or other side files.
  const std::vector<fs::path> all = f.All();
  // Comparing sets ignores the order of the directory walk and catches both missing and additional
  // files.
  EXPECT_EQ(FilesUnder(s_folder->Path() / "scene"), std::set<fs::path>(all.begin(), all.end()));

  struct Expected {
    fs::path path;
    const char* driver;
    int bands;
    GDALDataType type;
    int epsg;  // 0: no system
    bool rpc;
  };
  std::vector<Expected> table;
  for (const fs::path& p : f.frameImages) table.push_back({p, "GTiff", 3, GDT_Byte, 0, false});
  for (const fs::path& p : f.frameJpegs) table.push_back({p, "JPEG", 3, GDT_Byte, 0, false});
  for (const fs::path& p : f.satellite8) table.push_back({p, "GTiff", 3, GDT_Byte, 0, true});
  for (const fs::path& p : f.satellite16) table.push_back({p, "GTiff", 3, GDT_UInt16, 0, true});
  table.push_back({f.reference, "GTiff", 1, GDT_Float32, 32632, false});
  table.push_back({f.srtmTile, "GTiff", 1, GDT_Int16, 4326, false});
  table.push_back({f.truthDsm, "GTiff", 1, GDT_Float32, 32632, false});
  table.push_back({f.truthDtm, "GTiff", 1, GDT_Float32, 32632, false});
  table.push_back({f.truthOrtho, "GTiff", 3, GDT_Byte, 32632, false});
  for (const Expected& e : table) {
    SCOPED_TRACE(e.path.string());
    DatasetPtr dataset = OpenRaster(e.path);
    ASSERT_TRUE(dataset);
    EXPECT_STREQ(dataset->GetDriver()->GetDescription(), e.driver);
    EXPECT_EQ(dataset->GetRasterCount(), e.bands);
    EXPECT_EQ(dataset->GetRasterBand(1)->GetRasterDataType(), e.type);
    EXPECT_EQ(EpsgOf(dataset.get()), e.epsg);
    // GDAL returns null for a metadata domain that is absent, so this also verifies that the other
    // rasters carry no RPC.
    EXPECT_EQ(dataset->GetMetadata("RPC") != nullptr, e.rpc);
  }
  GDALDatasetUniquePtr area(GDALDataset::Open(f.area.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  ASSERT_TRUE(area);
  ASSERT_EQ(area->GetLayerCount(), 1);
  OGRLayer* layer = area->GetLayer(0);
  ASSERT_EQ(layer->GetFeatureCount(), 1);
  EXPECT_STREQ(layer->GetSpatialRef()->GetAuthorityCode(nullptr), "32632");
  // GetNextFeature hands ownership to the caller, while the layer still belongs to the dataset.
  std::unique_ptr<OGRFeature> feature(layer->GetNextFeature());
  EXPECT_STREQ(feature->GetFieldAsString("NAME"), "Area");
  const OGRLinearRing* ring = feature->GetGeometryRef()->toPolygon()->getExteriorRing();
  const std::vector<Eigen::Vector2d>& polygon = s_scene->AreaPolygon();
  // Shapefiles keep outer rings clockwise: the same vertices, in the other order.
  ASSERT_EQ(ring->getNumPoints(), static_cast<int>(polygon.size()) + 1);
  // The ring repeats its first vertex at the end, hence the extra point expected above and the
  // shorter inner loop: a polygon of four vertices has a ring of five. Exactly one match per
  // vertex rules out lost and doubled vertices without depending on the starting vertex.
  for (const Eigen::Vector2d& vertex : polygon) {
    int found = 0;
    for (int k = 0; k < ring->getNumPoints() - 1; ++k) {
      found += std::hypot(ring->getX(k) - vertex.x(), ring->getY(k) - vertex.y()) < 1e-6;
    }
    EXPECT_EQ(found, 1) << vertex.transpose();
  }
  EXPECT_TRUE(ring->isClockwise());
}

// Truth points where the renderer's rays met the surface, projected through orientations built from
// the written files as the application builds them, land on the pixel the ray went through.
TEST_F(SyntheticScene, FrameOrientationsFromTheFilesReprojectRenderedPoints) {
  std::unique_ptr<CCameraPassport> passport(CCameraPassport::New(CString(s_files->passport.c_str())));
  ASSERT_TRUE(passport);
  const std::vector<OrientationLine> lines = ReadOrientations(s_files->orientations);
  const std::vector<SyntheticFrameImage>& images = s_scene->FrameImages();
  ASSERT_EQ(lines.size(), images.size());
  double worst = 0.0;
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(images[i].name);
    // Entry i must mean the same image in the orientation file, the scene and the list of written
    // rasters, since the index alone links them below.
    EXPECT_EQ(lines[i].name, images[i].name);
    EXPECT_EQ(s_files->frameImages[i].stem().string(), lines[i].name);
    DatasetPtr image = OpenRaster(s_files->frameImages[i]);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetRasterXSize(), passport->GetRasterWidth());
    EXPECT_EQ(image->GetRasterYSize(), passport->GetRasterHeight());

    // Position and rotation come from the orientation file and the rest from the passport file. An
    // error in either therefore shows up as a reprojection offset.
    fenx::COrientation orientation(1.0);
    orientation.SetN(Wml::Point3<double>(lines[i].values[0], lines[i].values[1], lines[i].values[2]));
    Wml::Matrix3<double> rotation;
    rotation.FromEulerAnglesXYZ(lines[i].values[3], lines[i].values[4], lines[i].values[5]);
    orientation.SetRotMat(rotation);
    ASSERT_EQ(orientation.BuildINTWithoutDistortion(passport.get(), 0.0), 1);
    const int w = passport->GetRasterWidth(), h = passport->GetRasterHeight();
    for (int gy = 0; gy <= 6; ++gy) {
      for (int gx = 0; gx <= 8; ++gx) {
        // The grid of 63 rays reaches to 0.3 pixel from the image edges. With a width of 200 the
        // columns run from 0.3 to 199.7 in steps of 24.925.
        const double column = 0.3 + gx * (w - 0.6) / 8.0, row = 0.3 + gy * (h - 0.6) / 6.0;
        SyntheticHit hit;
        ASSERT_TRUE(s_scene->Terrain().Intersect(s_scene->FrameRay(static_cast<int>(i), column, row), hit));
        const Wml::Point2<double> p =
            orientation.Pt3dToPix(Wml::Point3<double>(hit.point.x(), hit.point.y(), hit.point.z()));
        // Rays count from the corner of the first pixel, Pt3dToPix from its centre. The ray
        // through column 0.5 must thus return X = 0, and without the half-pixel shift the limit
        // below could not be met.
        worst = std::max(worst, std::hypot(p.X() - (column - 0.5), p.Y() - (row - 0.5)));
      }
    }
  }
  EXPECT_LT(worst, 0.1);
}

// The rendered images agree where they see the same ground: at the tie points every pair of images
// shows nearly the same colour, and far less so a few pixels off. The texture is busy everywhere.
TEST_F(SyntheticScene, FrameImagesShowTheSameGroundAtTiePoints) {
  const std::vector<SyntheticFrameImage>& images = s_scene->FrameImages();
  std::vector<cv::Mat> pixels;
  for (const fs::path& path : s_files->frameImages) {
    pixels.push_back(ReadImage(path));
    ASSERT_FALSE(pixels.back().empty());
  }
  double same = 0.0, shifted = 0.0;
  int pairs = 0;
  for (const Eigen::Vector3d& point : s_scene->TiePoints()) {
    std::vector<std::pair<int, Wml::Point2<double>>> seen;
    for (std::size_t i = 0; i < images.size(); ++i) {
      const Wml::Point2<double> p =
          images[i].orientation.Pt3dToPix(Wml::Point3<double>(point.x(), point.y(), point.z()));
      // The margin keeps the shifted sample and its bilinear neighbours inside the image. At the
      // limit X = cols - 9, the shift of 4 and the next pixel reach cols - 4, so clamping never
      // distorts the comparison.
      if (p.X() >= 8 && p.Y() >= 8 && p.X() <= pixels[i].cols - 9 && p.Y() <= pixels[i].rows - 9) {
        seen.emplace_back(static_cast<int>(i), p);
      }
    }
    // Starting b after a counts each pair of images once: a point seen in three images gives three
    // pairs.
    for (std::size_t a = 0; a < seen.size(); ++a) {
      for (std::size_t b = a + 1; b < seen.size(); ++b) {
        const cv::Vec3d ca = Sample(pixels[seen[a].first], seen[a].second.X(), seen[a].second.Y());
        const cv::Vec3d cb = Sample(pixels[seen[b].first], seen[b].second.X(), seen[b].second.Y());
        // The offset of (4, -3) is five pixels long, far enough to leave the matching texture.
        const cv::Vec3d cs =
            Sample(pixels[seen[b].first], seen[b].second.X() + 4.0, seen[b].second.Y() - 3.0);
        // The L1 norm divided by 3 is the mean absolute difference per channel, in grey levels.
        same += cv::norm(ca - cb, cv::NORM_L1) / 3.0;
        shifted += cv::norm(ca - cs, cv::NORM_L1) / 3.0;
        ++pairs;
      }
    }
  }
  // Guards the divisions below against zero and the averages against too small a sample.
  ASSERT_GE(pairs, 20);
  same /= pairs;
  shifted /= pairs;
  EXPECT_LT(same, 8.0);
  // The relative limit shows that the match depends on position. With a mean difference of 6 at
  // the matching pixels, the shifted ones must exceed 15; uniform images would pass the first
  // limit but fail this one.
  EXPECT_GT(shifted, 2.5 * same);

  // No large uniform area: the grey level varies within nearly every 7 x 7 window.
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    int windows = 0, flat = 0;
    // Windows do not overlap, and incomplete ones at the right and bottom are left out. An image
    // of 200 x 150 has 28 x 21 = 588 windows, so at most 10 may be flat.
    for (int y = 0; y + 7 <= pixels[i].rows; y += 7) {
      for (int x = 0; x + 7 <= pixels[i].cols; x += 7) {
        cv::Scalar mean, deviation;
        cv::meanStdDev(pixels[i](cv::Rect(x, y, 7, 7)), mean, deviation);
        ++windows;
        flat += (deviation[0] + deviation[1] + deviation[2]) / 3.0 < 4.0;
      }
    }
    EXPECT_LT(flat, windows / 50) << images[i].name;
  }
}

// GDAL reads the coefficients back from both variants, and its RPC transformer puts the truth points
// that the renderer's rays met within a hundredth of a pixel of the ray's pixel.
TEST_F(SyntheticScene, SatelliteRpcsFromTheFilesReprojectRenderedPoints) {
  const auto toGeographic = ToGeographic(s_scene->Epsg());
  ASSERT_TRUE(toGeographic);
  const std::vector<SyntheticSatelliteImage>& images = s_scene->SatelliteImages();
  ASSERT_EQ(images.size(), 3u);
  for (std::size_t i = 0; i < images.size(); ++i) {
    EXPECT_LT(images[i].fit.maxResidualFit, 0.01);
    EXPECT_LT(images[i].fit.maxResidualCheck, 0.01);
    // The 8-bit and 16-bit files are checked against the same camera, so both must carry equally
    // good coefficients.
    for (const fs::path& path : {s_files->satellite8[i], s_files->satellite16[i]}) {
      SCOPED_TRACE(path.string());
      DatasetPtr dataset = OpenRaster(path);
      ASSERT_TRUE(dataset);
      EXPECT_EQ(dataset->GetRasterXSize(), images[i].camera.Width());
      EXPECT_EQ(dataset->GetRasterYSize(), images[i].camera.Lines());
      GDALRPCInfoV2 rpc;
      ASSERT_TRUE(GDALExtractRPCInfoV2(dataset->GetMetadata("RPC"), &rpc));
      void* transformer = GDALCreateRPCTransformerV2(&rpc, FALSE, 0.0, nullptr);
      ASSERT_NE(transformer, nullptr);
      double worst = 0.0;
      for (int gy = 0; gy <= 6; ++gy) {
        for (int gx = 0; gx <= 6; ++gx) {
          // The grid runs from the centre of the first pixel, 0.5, to the centre of the last,
          // Width - 0.5.
          const double column = 0.5 + gx * (images[i].camera.Width() - 1.0) / 6.0;
          const double row = 0.5 + gy * (images[i].camera.Lines() - 1.0) / 6.0;
          SyntheticHit hit;
          ASSERT_TRUE(s_scene->Terrain().Intersect(images[i].camera.Ray(column, row), hit));
          double x = hit.point.x(), y = hit.point.y(), z = hit.point.z();
          // The transformation changes x and y alone; z keeps the truth height for the RPC.
          ASSERT_TRUE(toGeographic->Transform(1, &x, &y));
          int ok = 0;
          ASSERT_TRUE(GDALRPCTransform(transformer, TRUE, 1, &x, &y, &z, &ok));
          ASSERT_TRUE(ok);
          // No half-pixel shift here, unlike the frame test: GDAL and the satellite camera both
          // count from the corner of the first pixel.
          worst = std::max(worst, std::hypot(x - column, y - row));
        }
      }
      GDALDestroyRPCTransformer(transformer);
      EXPECT_LT(worst, 0.01);
    }
  }
}

TEST_F(SyntheticScene, SurfacesFollowTheTruth) {
  const auto toGeographic = ToGeographic(s_scene->Epsg());
  const SyntheticBox area = s_scene->AreaBounds();
  const double margin = s_scene->Options().reference.margin;

  // Reference surface: the smoothed ground at the cell centres, over the area and far beyond.
  DatasetPtr reference = OpenRaster(s_files->reference);
  ASSERT_TRUE(reference);
  // GDAL's order is x origin, cell width, rotation, y origin, rotation, cell height. The array is
  // refilled for each new grid below.
  double g[6];
  ASSERT_EQ(reference->GetGeoTransform(g), CE_None);
  int hasNoData = 0;
  EXPECT_EQ(reference->GetRasterBand(1)->GetNoDataValue(&hasNoData), -9999.0);
  EXPECT_TRUE(hasNoData);
  EXPECT_LE(g[0], area.xmin - margin);
  EXPECT_GE(g[3], area.ymax + margin);
  EXPECT_GE(g[0] + reference->GetRasterXSize() * g[1], area.xmax + margin);
  // The cell height g[5] is negative in these north-up rasters, so adding the rows leads down to
  // the southern edge.
  EXPECT_LE(g[3] + reference->GetRasterYSize() * g[5], area.ymin - margin);
  double worstGround = 0.0;
  for (double y = area.ymin; y <= area.ymax; y += area.Height() / 5.0) {
    for (double x = area.xmin; x <= area.xmax; x += area.Width() / 5.0) {
      // The cast truncates towards zero, which equals floor as long as the point lies inside the
      // raster; the extent checks above cover that.
      const int column = static_cast<int>((x - g[0]) / g[1]), row = static_cast<int>((y - g[3]) / g[5]);
      // A cell holds the height of its centre, so the comparison moves there. With an origin of
      // 1000 and cells of 10, x = 1037 falls in column 3, whose centre is 1035.
      const double cx = g[0] + (column + 0.5) * g[1], cy = g[3] + (row + 0.5) * g[5];
      const double value = ReadCell(reference.get(), column, row);
      EXPECT_NEAR(value, s_scene->ReferenceHeight(cx, cy), 1e-3);
      worstGround = std::max(worstGround, std::abs(value - s_scene->GroundHeight(cx, cy)));
    }
  }
  EXPECT_LT(worstGround, 3.0) << "the reference is smoothed ground, not something else";

  // SRTM-like tile: whole metres of the same surface on a WGS84 grid around every area vertex.
  DatasetPtr tile = OpenRaster(s_files->srtmTile);
  ASSERT_TRUE(tile);
  ASSERT_EQ(tile->GetGeoTransform(g), CE_None);
  // The cell width is one arc second.
  EXPECT_NEAR(g[1], 1.0 / 3600.0, 1e-12);
  EXPECT_EQ(tile->GetRasterBand(1)->GetNoDataValue(), -32768.0);
  for (const Eigen::Vector2d& vertex : s_scene->AreaPolygon()) {
    double lon = vertex.x(), lat = vertex.y();
    ASSERT_TRUE(toGeographic->Transform(1, &lon, &lat));
    // Position in fractional cells. For a point south of the origin both the difference and g[5]
    // are negative, so v grows southwards.
    const double u = (lon - g[0]) / g[1], v = (lat - g[3]) / g[5];
    // Twenty cells on each side of a vertex are 20 arc seconds, roughly 600 m from north to south.
    EXPECT_GT(u, 20.0);
    EXPECT_GT(v, 20.0);
    EXPECT_LT(u, tile->GetRasterXSize() - 20.0);
    EXPECT_LT(v, tile->GetRasterYSize() - 20.0);
    const int column = static_cast<int>(u), row = static_cast<int>(v);
    // The cell centre is found in degrees, then taken back to the projected system because
    // ReferenceHeight expects metres.
    double x = g[0] + (column + 0.5) * g[1], y = g[3] + (row + 0.5) * g[5];
    OGRSpatialReference wgs84, projected;
    wgs84.importFromEPSG(4326);
    projected.importFromEPSG(s_scene->Epsg());
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    projected.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation, TransformDeleter> back(
        OGRCreateCoordinateTransformation(&wgs84, &projected));
    ASSERT_TRUE(back->Transform(1, &x, &y));
    // Rounding to whole metres moves a height by at most 0.5, and the small addition absorbs
    // floating-point noise at exact halves.
    EXPECT_NEAR(ReadCell(tile.get(), column, row), s_scene->ReferenceHeight(x, y), 0.5 + 1e-6);
  }

  // Truth DSM: the truth heights at the cell centres, roofs included.
  DatasetPtr truth = OpenRaster(s_files->truthDsm);
  ASSERT_TRUE(truth);
  ASSERT_EQ(truth->GetGeoTransform(g), CE_None);
  EXPECT_DOUBLE_EQ(g[1], s_scene->Options().frame.gsd);
  int roofs = 0;
  // Every seventh row and column is sampled, about one cell in 49.
  for (int row = 0; row < truth->GetRasterYSize(); row += 7) {
    for (int column = 0; column < truth->GetRasterXSize(); column += 7) {
      const double x = g[0] + (column + 0.5) * g[1], y = g[3] + (row + 0.5) * g[5];
      EXPECT_NEAR(ReadCell(truth.get(), column, row), s_scene->TruthHeight(x, y), 1e-3);
      roofs += s_scene->Terrain().BuildingAt(x, y) >= 0;
    }
  }
  // Without enough samples on roofs, a raster of bare ground could pass the height check above.
  EXPECT_GT(roofs, 10);

  // Truth DTM: the ground alone on the same grid; truth colours: the surface seen from above.
  DatasetPtr ground = OpenRaster(s_files->truthDtm);
  DatasetPtr colours = OpenRaster(s_files->truthOrtho);
  ASSERT_TRUE(ground);
  ASSERT_TRUE(colours);
  std::vector<double> greyErrors;
  // The loop uses the size and geotransform of the truth DSM for the other two rasters as well, so
  // all three must share one grid.
  for (int row = 0; row < truth->GetRasterYSize(); row += 7) {
    for (int column = 0; column < truth->GetRasterXSize(); column += 7) {
      const double x = g[0] + (column + 0.5) * g[1], y = g[3] + (row + 0.5) * g[5];
      EXPECT_NEAR(ReadCell(ground.get(), column, row), s_scene->GroundHeight(x, y), 1e-3);
      const std::array<double, 3> top = s_scene->TopColour(x, y);
      // A one-pixel float image sends the expected colour through the renderer's own 8-bit
      // conversion, so both sides follow the same rounding and tone rules.
      cv::Mat one(1, 1, CV_32FC3, cv::Scalar(top[0], top[1], top[2]));
      const cv::Vec3b expected = CSceneRenderer::To8Bit(one).at<cv::Vec3b>(0, 0);
      double grey = 0.0, expectedGrey = 0.0;
      // The weights sum to 1, so the grey values stay within 0 to 255.
      const double weights[3] = {0.299, 0.587, 0.114};
      for (int band = 0; band < 3; ++band) {
        unsigned char value = 0;
        ASSERT_EQ(CE_None, colours->GetRasterBand(band + 1)->RasterIO(GF_Read, column, row, 1, 1, &value, 1,
                                                                      1, GDT_Byte, 0, 0));
        grey += weights[band] * value;
        expectedGrey += weights[band] * expected[band];
      }
      greyErrors.push_back(std::abs(grey - expectedGrey));
    }
  }
  // nth_element places the median without sorting the rest. A median tolerates large differences
  // in a minority of the cells, where a maximum would fail on a single one.
  std::nth_element(greyErrors.begin(), greyErrors.begin() + greyErrors.size() / 2, greyErrors.end());
  EXPECT_LT(greyErrors[greyErrors.size() / 2], 8.0)
      << "median grey-level difference to the cell centre's colour";
}

// Every point of the area is seen by at least two frame images and by all satellite images; every
// tie point by at least two frame images, and the file holds them all.
// Frame images whose raster holds the projection of a point.
int FrameViews(const CSyntheticScene& scene, const Eigen::Vector3d& point) {
  const SyntheticFrameOptions& f = scene.Options().frame;
  int views = 0;
  for (const SyntheticFrameImage& image : scene.FrameImages()) {
    const Wml::Point2<double> p =
        image.orientation.Pt3dToPix(Wml::Point3<double>(point.x(), point.y(), point.z()));
    // Coordinates count from pixel centres, so a width of 200 allows 0 to 199. The comparison adds
    // 1 or 0 to the count.
    views += p.X() >= 0.0 && p.Y() >= 0.0 && p.X() <= f.width - 1.0 && p.Y() <= f.height - 1.0;
  }
  return views;
}

// Every point of the area is seen by at least two frame images and by all satellite images.
void ExpectAreaSeen(const CSyntheticScene& scene) {
  const std::vector<Eigen::Vector2d>& polygon = scene.AreaPolygon();
  const SyntheticBox box = scene.AreaBounds();
  int inside = 0;
  for (int j = 0; j <= 20; ++j) {
    for (int i = 0; i <= 20; ++i) {
      const double x = box.xmin + i * box.Width() / 20.0, y = box.ymin + j * box.Height() / 20.0;
      // The grid spans the bounding box, so points outside the polygon are dropped.
      if (!InsideRing(polygon, x, y)) continue;
      ++inside;
      // Uses the surface height with roofs, because visibility has to hold for what the images
      // actually show.
      const Eigen::Vector3d point(x, y, scene.TruthHeight(x, y));
      EXPECT_GE(FrameViews(scene, point), 2) << x << " " << y;
      for (const SyntheticSatelliteImage& image : scene.SatelliteImages()) {
        const Eigen::Vector2d p = image.camera.Project(point);
        // Satellite coordinates count from the pixel corner, so the full Width and Lines are
        // allowed here, unlike in FrameViews. A scene without satellite images skips this check.
        EXPECT_TRUE(p.x() >= 0.0 && p.y() >= 0.0 && p.x() <= image.camera.Width() &&
                    p.y() <= image.camera.Lines())
            << image.name << " " << x << " " << y;
      }
    }
  }
  // More than 250 of the 441 grid points must lie inside, otherwise the checks above would cover
  // too little of the area.
  EXPECT_GT(inside, 250);
}

TEST_F(SyntheticScene, AreaAndTiePointsAreSeenByTheImages) {
  ExpectAreaSeen(*s_scene);
  const std::vector<Eigen::Vector2d>& polygon = s_scene->AreaPolygon();
  const SyntheticFrameOptions& f = s_scene->Options().frame;

  const std::vector<Eigen::Vector3d>& ties = s_scene->TiePoints();
  ASSERT_EQ(static_cast<int>(ties.size()), f.tiePoints);
  std::ifstream in(s_files->tiePoints);
  std::string line;
  std::size_t read = 0;
  while (std::getline(in, line)) {
    int id = 0;
    double x = 0, y = 0, z = 0;
    // Comments, blank lines and lines that do not start with an integer and three numbers are
    // passed over; the final count reveals any point lost this way.
    if (line.empty() || line[0] == '#' || std::sscanf(line.c_str(), "%d %lf %lf %lf", &id, &x, &y, &z) != 4)
      continue;
    // Stops at a surplus line before ties is indexed past its end.
    ASSERT_LT(read, ties.size());
    EXPECT_EQ(id, static_cast<int>(read) + 1);
    // Half a millimetre allows for coordinates written with three decimals.
    EXPECT_NEAR(x, ties[read].x(), 5e-4);
    EXPECT_NEAR(y, ties[read].y(), 5e-4);
    EXPECT_NEAR(z, ties[read].z(), 5e-4);
    // The wider limit covers rounding in x and y too. On a slope of 1, a shift of 0.5 mm along
    // each axis changes the height by up to 0.7 mm, plus 0.5 mm from z itself.
    EXPECT_NEAR(z, s_scene->GroundHeight(x, y), 2e-3);
    EXPECT_TRUE(InsideRing(polygon, x, y));
    EXPECT_GE(FrameViews(*s_scene, ties[read]), 2);
    ++read;
  }
  EXPECT_EQ(read, ties.size());
}

// One seed gives the same bytes whatever the thread count; another seed gives other images.
TEST_F(SyntheticScene, SameSeedGivesSameBytes) {
  const int threads = omp_get_max_threads();
  // The fixture's scene used the default number of threads. Here both construction and writing run
  // on one, so a result that depends on the order of threads would show.
  omp_set_num_threads(1);
  CSyntheticScene again(TinyOptions());
  SyntheticSceneFiles files;
  const bool written = again.Write(s_folder->Path() / "again", &files);
  // Restored before the assertion, so that a failed write does not leave later tests on one
  // thread.
  omp_set_num_threads(threads);
  ASSERT_TRUE(written);
  const std::vector<fs::path> first = s_files->All(), second = files.All();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    // Paths are compared relative to their own scene folders, which proves that index i names the
    // same file in both lists.
    EXPECT_EQ(fs::relative(first[i], s_folder->Path() / "scene"),
              fs::relative(second[i], s_folder->Path() / "again"));
    // Comparing inside EXPECT_TRUE reports the two paths on failure instead of the file contents.
    EXPECT_TRUE(FileContent(first[i]) == FileContent(second[i])) << first[i] << " differs from " << second[i];
  }

  SyntheticSceneOptions other = TinyOptions();
  other.seed = 6;
  // Satellite images and JPEG copies are switched off because only the first frame image is
  // compared.
  other.satellite.enabled = false;
  other.frame.writeJpeg = false;
  CSyntheticScene different(other);
  ASSERT_TRUE(different.Write(s_folder->Path() / "other", &files));
  EXPECT_FALSE(FileContent(s_files->frameImages[0]) == FileContent(files.frameImages[0]));
}

// The presets lay out what the tests, the sample project and the benchmarks rely on: relief and
// buildings in the area, the area seen by the images, every tie point found, RPCs within a
// hundredth of a pixel. Layout only; nothing is rendered.
class SyntheticScenePreset : public ::testing::TestWithParam<const char*> {};

TEST_P(SyntheticScenePreset, LaysOutASceneTheImagesSee) {
  const std::string preset = GetParam();
  // A name that matches none of the comparisons selects TwoStripAerialBlock. A preset added to the
  // list below must be added here too, or it would silently test that one.
  const SyntheticSceneOptions options = preset == "Small"       ? SyntheticSceneOptions::Small()
                                        : preset == "Sample"    ? SyntheticSceneOptions::Sample()
                                        : preset == "Benchmark" ? SyntheticSceneOptions::Benchmark()
                                        : preset == "ObliqueFrameBlock"
                                            ? SyntheticSceneOptions::ObliqueFrameBlock()
                                            : SyntheticSceneOptions::TwoStripAerialBlock();
  const CSyntheticScene scene(options);
  ExpectAreaSeen(scene);
  // Fails if the layout found fewer tie points than the options ask for.
  EXPECT_EQ(static_cast<int>(scene.TiePoints().size()), options.frame.tiePoints);
  for (const SyntheticSatelliteImage& image : scene.SatelliteImages())
    EXPECT_LT(image.fit.maxResidualCheck, 0.01);
  const SyntheticBox box = scene.AreaBounds();
  double low = 1e300, high = -1e300;
  int roofs = 0;
  // Samples 31 x 31 = 961 points over the bounding box, including those outside the area polygon.
  for (int j = 0; j <= 30; ++j) {
    for (int i = 0; i <= 30; ++i) {
      const double x = box.xmin + i * box.Width() / 30.0, y = box.ymin + j * box.Height() / 30.0;
      low = std::min(low, scene.GroundHeight(x, y));
      high = std::max(high, scene.GroundHeight(x, y));
      // BuildingAt gives a negative value where no building stands, so this counts samples on
      // buildings, not separate buildings.
      roofs += scene.Terrain().BuildingAt(x, y) >= 0;
    }
  }
  EXPECT_GT(high - low, 10.0) << "the ground of the area must not be flat";
  EXPECT_GT(roofs, 20);
}

// The names double as test name suffixes, so they must be unique and consist of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Presets, SyntheticScenePreset,
                         ::testing::Values("Small", "Sample", "Benchmark", "TwoStripAerialBlock",
                                           "ObliqueFrameBlock"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace quivane::testing
