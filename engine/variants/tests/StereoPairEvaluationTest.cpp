// The stereo pair of a tile (EvalStereoPair): master by view, slave by OrderSlaves, the height
// probes and the refusals.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/tests/CAreaVorlerTestAccess.h"
#include "platform/photogrammetry/CBCCCameraPassport.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kGround = 10.0;

// The reference surface: 100 x 100 cells of 1 ground unit over (0 .. 100, 0 .. 100), height 10
// where `valid` says so, else no-data.
GDALDataset* Reference(const std::function<bool(int column, int row)>& valid) {
  GDALAllRegister();
  GDALDataset* dataset =
      GetGDALDriverManager()->GetDriverByName("MEM")->Create("", 100, 100, 1, GDT_Float32, nullptr);
  double geoTransform[6] = {0.0, 1.0, 0.0, 100.0, 0.0, -1.0};
  dataset->SetGeoTransform(geoTransform);
  GDALRasterBand* band = dataset->GetRasterBand(1);
  band->SetNoDataValue(kNoDataHeight);
  std::vector<float> heights(100 * 100);
  for (int row = 0; row < 100; ++row)
    for (int column = 0; column < 100; ++column)
      heights[static_cast<size_t>(row * 100 + column)] =
          valid(column, row) ? static_cast<float>(kGround) : kNoDataHeight;
  if (band->RasterIO(GF_Write, 0, 0, 100, 100, heights.data(), 100, 100, GDT_Float32, 0, 0) != CE_None)
    return nullptr;
  return dataset;
}

// A frame image 1000 pixels square of 0.01 mm at `centre`, turned about the vertical by `kappa`;
// the focal length sets its field (10 mm: 1 ground unit per pixel from 1000 above the ground).
struct Image {
  Image(int number, const Wml::Point3<double>& centre, double focal = 10.0, double kappa = 0.0,
        double k1 = 0.0) {
    orientation.SetInterior(1000, 1000, focal, 0.01, 499.5, 499.5);
    orientation.SetN(centre);
    Wml::Matrix3<double> rotation;
    rotation.FromEulerAnglesXYZ(0.0, 0.0, kappa);
    orientation.SetRotMat(rotation);
    passport.SetRasterSize(1000, 1000);
    passport.SetPrincipalPoint(499.5, 499.5);
    passport.SetPixelSize(0.01);
    passport.SetFocalLength(focal);
    passport.SetDistortion(k1, 0.0, 0.0, 0.0, 0.0);
    record.name.Format("image%d", number);
    record.index = number;
    record.pOrientation = &orientation;
    record.pPassport = &passport;
  }
  fenx::COrientation orientation;
  CBCCCameraPassport passport;
  imageStruct record;
};

// Gives `area` a tile grid with cells of 0.1 over the reference surface: the tile (100, 100, 200,
// 200) has the corners (10, 90), (30, 90), (30, 70), (10, 70) and its centre at (20, 80).
void SetUpEvalArea(CAreaVorler& area, GDALDataset* reference, int multiView) {
  CAreaVorlerTestAccess::AdoptReferenceSurface(area, reference);
  CAreaVorlerTestAccess::SetTileGrid(area, {0.0, 0.1, 0.0, 100.0, 0.0, -0.1}, 1000, 1000, 0.0);
  Reconstruction_Parameters params;
  params.multiView = multiView;
  params.baselineFactor = 0.3;
  params.fiducialPenalty = false;
  area.SetReconstructionParameters(params);
}

const CvRect kTile = cvRect(100, 100, 200, 200);

struct PairCase {
  const char* name;
  int multiView;
  std::function<bool(int, int)> valid;  // cells of the reference surface with a height
  std::vector<std::function<std::unique_ptr<Image>()>> images;
  int master, slave;  // expected; -1, -1 for no pair
};

bool Everywhere(int, int) { return true; }

// Cameras 1000 above the ground: straight above the tile centre, 300 to the east (a baseline to
// distance ratio of about 0.3), and others.
std::unique_ptr<Image> Nadir() { return std::make_unique<Image>(7, Wml::Point3<double>(20, 80, 1010)); }
std::unique_ptr<Image> East() { return std::make_unique<Image>(3, Wml::Point3<double>(320, 80, 1010)); }

TEST(EvalStereoPair, ChoosesTheMostVerticalImageAndItsBestPartner) {
  const std::vector<PairCase> cases = {
      {"nadir and east", 2, Everywhere, {Nadir, East}, 7, 3},
      {"a multi-view count past the candidates", 5, Everywhere, {East, Nadir}, 7, 3},
      {"a single image", 2, Everywhere, {Nadir}, -1, -1},
      {"a multi-view count of 1", 1, Everywhere, {Nadir, East}, -1, -1},
      {"no reference surface under the tile", 2, [](int, int) { return false; }, {Nadir, East}, -1, -1},
      // Corner 1 (30, 90) is not a probe: the probes 0, 2 and 3 find nothing.
      {"a height at corner 1 only",
       2,
       [](int c, int r) { return c >= 24 && c <= 36 && r >= 4 && r <= 16; },
       {Nadir, East},
       -1,
       -1},
      {"a height at corner 3 only",
       2,
       [](int c, int r) { return c >= 4 && c <= 16 && r >= 24 && r <= 36; },
       {Nadir, East},
       7,
       3},
      {"an image without a passport",
       2,
       Everywhere,
       {Nadir,
        [] {
          auto image = East();
          image->record.pPassport = nullptr;
          return image;
        }},
       -1,
       -1},
      // The east image's corners (30, 90) and (30, 70) fall on column 0.5: inside the distortion-free
      // image, outside the raw one once the lens pushes them out.
      {"the tile at the border, no distortion",
       2,
       Everywhere,
       {Nadir, [] { return std::make_unique<Image>(4, Wml::Point3<double>(529, 80, 1010)); }},
       7,
       4},
      {"the tile at the border, pushed out by the lens",
       2,
       Everywhere,
       {Nadir,
        [] { return std::make_unique<Image>(4, Wml::Point3<double>(529, 80, 1010), 10.0, 0.0, 0.01); }},
       -1,
       -1},
      // A partner turned beyond 45 degrees scores 0; a wide baseline scores below 0 but is taken once
      // every partner ranked before it scores exactly 0.
      {"a zero-score partner, then a negative one",
       3,
       Everywhere,
       {Nadir,
        [] { return std::make_unique<Image>(5, Wml::Point3<double>(320, 80, 1010), 10.0, 50 * kPi / 180); },
        [] { return std::make_unique<Image>(6, Wml::Point3<double>(2020, 80, 1010), 2.0); }},
       7,
       6},
      {"a zero-score partner only",
       2,
       Everywhere,
       {Nadir,
        [] { return std::make_unique<Image>(5, Wml::Point3<double>(320, 80, 1010), 10.0, 50 * kPi / 180); },
        [] { return std::make_unique<Image>(6, Wml::Point3<double>(2020, 80, 1010), 2.0); }},
       -1,
       -1},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    CAreaVorler area;
    SetUpEvalArea(area, Reference(c.valid), c.multiView);
    std::vector<std::unique_ptr<Image>> images;
    for (const auto& make : c.images) {
      images.push_back(make());
      CAreaVorlerTestAccess::SelectImage(area, &images.back()->record);
    }
    int master = 99, slave = 99;
    EXPECT_EQ(CAreaVorlerTestAccess::EvalStereoPair(area, kTile, master, slave), c.master >= 0 ? 1 : 0);
    EXPECT_EQ(master, c.master);
    EXPECT_EQ(slave, c.slave);
    // The records of the area keep their scores: the view scores live in the copies.
    for (const auto& image : images) EXPECT_EQ(image->record.score, 0.0);
  }
}

}  // namespace
