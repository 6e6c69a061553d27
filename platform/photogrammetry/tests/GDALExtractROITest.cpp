/*
 * Checks the reading of a raster window into an OpenCV image: placement across raster edges,
 * reduction, band choice, stretching to 8 bits and refusal of bad requests. Most tests write small
 * GeoTIFFs whose samples follow a formula, so the expected value at a position can be computed
 * without reading the file; others compare with a direct GDAL read. Pixels are fetched from the
 * result as doubles whatever the image depth. The last tests cover the mapping between GDAL types
 * and image depths, and real rasters when these are present.
 */
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <cmath>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "platform/photogrammetry/GDALExtractROI.h"
#include "platform/photogrammetry/ImagePtr.h"
#include "testing/TemporaryFolder.h"
#include "testing/TestData.h"

namespace {

// Odd sizes that differ from each other reveal swapped axes and leave an unpaired last column when
// reading at half size.
constexpr int kWidth = 97, kHeight = 61;

// Sample value of the fixtures at (x, y) of band b (from 1); distinct per band and position.
double Sample(GDALDataType type, int x, int y, int b) {
  // The integer formulas wrap to stay within the type: byte band 2 at (7, 8) is 49 + 104 + 100 =
  // 253, one step before wrapping. The float values are multiples of 1/8, which Float32 holds
  // exactly, so comparisons need no real tolerance.
  switch (type) {
    case GDT_Byte:
      return (x * 7 + y * 13 + b * 50) % 256;
    case GDT_UInt16:
      return (x * 331 + y * 977 + b * 5000) % 65536;
    default:
      return x * 0.5 - y * 0.25 + b * 1000.0 + 0.125;
  }
}

// Lets a unique_ptr own a dataset. Closing it also writes pending data to disk.
struct CloseDataset {
  void operator()(GDALDataset* d) const { GDALClose(GDALDataset::ToHandle(d)); }
};
using Dataset = std::unique_ptr<GDALDataset, CloseDataset>;

using Image = ImagePtr;

Image NewImage(int width, int height, int depth, int channels) {
  return Image(cvCreateImage(cvSize(width, height), depth, channels));
}

// Rows are passed as Float64 and GDAL converts them to the band's type. The dataset closes when
// the function returns, so the file is complete before a test opens it by the returned path.
std::string WriteRaster(const std::filesystem::path& path, GDALDataType type, int bands,
                        char** options = nullptr) {
  // Drivers must be registered before one can be looked up by name; repeated calls do no harm.
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  Dataset ds(driver->Create(path.c_str(), kWidth, kHeight, bands, type, options));
  std::vector<double> row(kWidth);
  for (int b = 1; b <= bands; ++b) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) row[x] = Sample(type, x, y, b);
      EXPECT_EQ(
          ds->GetRasterBand(b)->RasterIO(GF_Write, 0, y, kWidth, 1, row.data(), kWidth, 1, GDT_Float64, 0, 0),
          CE_None);
    }
  }
  return path.string();
}

Dataset Open(const std::string& path) { return Dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER)); }

// cvarrToMat wraps the image without copying it. The single pixel is converted to double with its
// channels kept, so they lie side by side and c can be used as a column index.
double At(const IplImage* image, int x, int y, int c) {
  const cv::Mat m = cv::cvarrToMat(image);
  cv::Mat one;
  m.row(y).col(x).convertTo(one, CV_64F);
  return one.at<double>(0, c);
}

// m_folder must stay declared first, since the initialisers after it use it and members are
// initialised in declaration order. gtest builds a new fixture for each test, so every test starts
// with freshly written rasters.
class GDALExtractROITest : public ::testing::Test {
 protected:
  quivane::testing::TemporaryFolder m_folder{"extract-roi"};
  std::string m_byte3 = WriteRaster(m_folder / "byte3.tif", GDT_Byte, 3);
  std::string m_uint16 = WriteRaster(m_folder / "uint16.tif", GDT_UInt16, 1);
  std::string m_float = WriteRaster(m_folder / "float.tif", GDT_Float32, 1);
};

}  // namespace

TEST_F(GDALExtractROITest, SameSizeWindowsMatchADirectReadInsideAndZeroOutside) {
  struct Case {
    const char* name;
    const std::string* file;
    GDALDataType type;
    int depth, channels;
    double mode;
    CvRect rect;
  };
  // A rect may start at negative coordinates or run past the raster. With {-7, -4, 30, 20} output
  // pixel (7, 4) shows raster pixel (0, 0), and everything left of or above it must be 0. With x =
  // 80 and width 30 the raster ends after 17 columns.
  const std::vector<Case> cases = {
      {"byte inside", &m_byte3, GDT_Byte, IPL_DEPTH_8U, 3, kExtractColour8, {10, 5, 40, 30}},
      {"byte across top-left", &m_byte3, GDT_Byte, IPL_DEPTH_8U, 3, kExtractColour8, {-7, -4, 30, 20}},
      {"byte across bottom-right", &m_byte3, GDT_Byte, IPL_DEPTH_8U, 3, kExtractRaw, {80, 50, 30, 25}},
      {"byte one channel", &m_byte3, GDT_Byte, IPL_DEPTH_8U, 1, kExtractRaw, {3, 3, 20, 20}},
      {"uint16 inside", &m_uint16, GDT_UInt16, IPL_DEPTH_16U, 1, kExtractRaw, {20, 10, 50, 40}},
      {"uint16 larger than raster", &m_uint16, GDT_UInt16, IPL_DEPTH_16U, 1, kExtractRaw, {-5, -5, 110, 75}},
      {"float across left", &m_float, GDT_Float32, IPL_DEPTH_32F, 1, kExtractRaw, {-20, 30, 40, 40}},
      {"float as three channels", &m_float, GDT_Float32, IPL_DEPTH_32F, 3, kExtractRaw, {90, 0, 16, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dataset ds = Open(*c.file);
    ASSERT_NE(ds, nullptr);
    Image image = NewImage(c.rect.width, c.rect.height, c.depth, c.channels);
    // Filling with 99 first shows whether pixels outside the raster are really set to 0 and not
    // just left as they were.
    cvSet(image.get(), cvScalarAll(99));
    ASSERT_EQ(GDALExtractROI(ds.get(), image.get(), &c.rect, c.mode, nullptr), 1);
    const int bands = ds->GetRasterCount();
    int mismatches = 0;
    for (int y = 0; y < c.rect.height; ++y) {
      for (int x = 0; x < c.rect.width; ++x) {
        const int sx = c.rect.x + x, sy = c.rect.y + y;
        const bool inside = sx >= 0 && sy >= 0 && sx < kWidth && sy < kHeight;
        for (int ch = 0; ch < c.channels; ++ch) {
          // A single band feeds every channel. Three-channel images are in blue, green, red order,
          // so channel 0 comes from band 3 and channel 2 from band 1; otherwise channels follow
          // the band order.
          const int band = bands == 1 ? 1 : (c.channels == 3 ? 3 - ch : ch + 1);
          const double expected = inside ? Sample(c.type, sx, sy, band) : 0.0;
          // Differences are counted, so a misplaced window gives one failure per case and not
          // thousands.
          if (std::abs(At(image.get(), x, y, ch) - expected) > 1e-6) ++mismatches;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST_F(GDALExtractROITest, WholeRasterIsReadAsItIs) {
  Dataset ds = Open(m_uint16);
  Image whole = NewImage(kWidth, kHeight, IPL_DEPTH_16U, 1);
  // A null rect means the whole raster; (96, 60) is its last pixel.
  ASSERT_EQ(GDALExtractROI(ds.get(), whole.get(), nullptr, kExtractRaw, nullptr), 1);
  EXPECT_EQ(At(whole.get(), 96, 60, 0), Sample(GDT_UInt16, 96, 60, 1));
}

// Half-size windows across an edge: the columns outside the raster, and a reduced column that
// straddles its edge, stay 0; the others are GDAL's own average of the inside part at exactly half
// scale (the source window is never stretched to the edge).
TEST_F(GDALExtractROITest, ReducedWindowsAcrossAnEdgeMatchGdalAveraging) {
  struct Case {
    const char* name;
    CvRect rect;
    int firstColumn, columns, sourceX;  // the window's columns read, and where their source starts
  };
  // Two raster columns make one output column. On the left, 10 outside columns give 5 empty ones,
  // and the other 25 cover raster columns 0 to 49. On the right the window starts at column 48
  // with 49 columns left: 24 pairs cover 48 to 95, while the next output column would need 96 and
  // the nonexistent 97, so it stays 0.
  const Case cases[] = {
      {"across the left edge", {-10, 0, 60, 40}, 5, 25, 0},
      {"across the right edge at an odd column", {kWidth - 49, 0, 60, 40}, 0, 24, kWidth - 49},
  };
  Dataset ds = Open(m_uint16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A float image keeps the fractions of the averages, which an integer depth would round away.
    Image half = NewImage(30, 20, IPL_DEPTH_32F, 1);
    ASSERT_EQ(GDALExtractROI(ds.get(), half.get(), &c.rect, kExtractRaw, nullptr), 1);
    std::vector<float> direct(static_cast<size_t>(c.columns) * 20);
    GDALRasterIOExtraArg extra;
    // The macro fills in the structure's version and defaults, so it has to run before the
    // resampling method is set.
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = GRIORA_Average;
    ASSERT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Read, c.sourceX, 0, 2 * c.columns, 40, direct.data(),
                                             c.columns, 20, GDT_Float32, 0, 0, &extra),
              CE_None);
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 30; ++x) {
        const bool read = x >= c.firstColumn && x < c.firstColumn + c.columns;
        // The direct buffer holds only the columns read, so its row length is c.columns and x is
        // shifted by firstColumn.
        const double expected = read ? direct[static_cast<size_t>(y * c.columns + x - c.firstColumn)] : 0.0;
        ASSERT_NEAR(At(half.get(), x, y, 0), expected, 1e-3) << x << "," << y;
      }
    }
  }
}

TEST_F(GDALExtractROITest, ColourModeStretchesWideSamples) {
  // 12-bit data declared with NBITS: 0..4095 maps to 0..255.
  char** options = CSLSetNameValue(nullptr, "NBITS", "12");
  GDALAllRegister();
  Dataset twelve(GetGDALDriverManager()->GetDriverByName("GTiff")->Create((m_folder / "twelve.tif").c_str(),
                                                                          4, 1, 1, GDT_UInt16, options));
  // The option list remains the caller's after Create and must be freed here.
  CSLDestroy(options);
  // 1000 * 255 / 4095 = 62.27 becomes 62, and 2048 gives 127.53, so 128. As the expected value is
  // a whole number, a tolerance of 0.5 rejects the neighbouring grey levels.
  const uint16_t values[4] = {0, 1000, 2048, 4095};
  ASSERT_EQ(twelve->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 4, 1, (void*)values, 4, 1, GDT_UInt16, 0, 0),
            CE_None);
  Image grey = NewImage(4, 1, IPL_DEPTH_8U, 3);
  // The file is read through the handle that wrote it, so nothing has to be flushed or reopened
  // first. The only band must appear in all three channels.
  ASSERT_EQ(GDALExtractROI(twelve.get(), grey.get(), nullptr, kExtractColour8, nullptr), 1);
  for (int x = 0; x < 4; ++x) {
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(At(grey.get(), x, 0, c), std::round(values[x] * 255.0 / 4095.0), 0.5);
  }

  // Without NBITS the stretch runs from the raster's smallest to its largest value.
  Dataset wide = Open(m_uint16);
  double minMax[2];
  // TRUE allows GDAL to estimate the range from a subsample, so the expected value uses the range
  // GDAL reports and not one derived from Sample.
  GDALComputeRasterMinMax(GDALRasterBand::ToHandle(wide->GetRasterBand(1)), TRUE, minMax);
  Image colour = NewImage(kWidth, kHeight, IPL_DEPTH_8U, 1);
  ASSERT_EQ(GDALExtractROI(wide.get(), colour.get(), nullptr, kExtractColour8, nullptr), 1);
  const double expected = (Sample(GDT_UInt16, 40, 30, 1) - minMax[0]) * 255.0 / (minMax[1] - minMax[0]);
  // Rounding to whole grey levels can shift the value by up to 0.5.
  EXPECT_NEAR(At(colour.get(), 40, 30, 0), expected, 0.51);
}

TEST_F(GDALExtractROITest, BandsChosenByNameColourOrPalette) {
  Dataset ds = Open(m_byte3);
  const CvRect rect{5, 5, 8, 8};
  Image image = NewImage(8, 8, IPL_DEPTH_8U, 3);
  ASSERT_EQ(GDALExtractROI(ds.get(), image.get(), &rect, kExtractColour8, {"0", "1", "2"}, {"1", "1", "1"}),
            1);
  // Names in the second list count from 0, so "1" is GDAL band 2 for each channel. Image pixel (2,
  // 3) lies at raster pixel (7, 8) because the window starts at (5, 5).
  for (int c = 0; c < 3; ++c) EXPECT_EQ(At(image.get(), 2, 3, c), Sample(GDT_Byte, 7, 8, 2));
  // Refused because "7" names no band of a three-band raster; the next call fails because one name
  // can't serve three channels.
  EXPECT_EQ(GDALExtractROI(ds.get(), image.get(), &rect, kExtractColour8, {"0", "1", "2"}, {"1", "7", "1"}),
            0);
  EXPECT_EQ(GDALExtractROI(ds.get(), image.get(), &rect, kExtractColour8, {"0", "1", "2"}, {"1"}), 0);

  const GDALColorInterp order[3] = {GCI_GrayIndex, GCI_Undefined, GCI_Undefined};
  // The interpretations are set explicitly so that just one band is grey and none is red; the
  // lookup of GCI_RedBand further down fails only because of this.
  ds->GetRasterBand(1)->SetColorInterpretation(GCI_GrayIndex);
  ds->GetRasterBand(2)->SetColorInterpretation(GCI_Undefined);
  ds->GetRasterBand(3)->SetColorInterpretation(GCI_Undefined);
  ASSERT_EQ(GDALExtractROI(ds.get(), image.get(), &rect, kExtractRaw, order), 1);
  EXPECT_EQ(At(image.get(), 0, 0, 0), Sample(GDT_Byte, 5, 5, 1));
  // Two channels ask for GCI_Undefined, which bands 2 and 3 both carry; the earlier request must
  // get the earlier band.
  EXPECT_EQ(At(image.get(), 0, 0, 1), Sample(GDT_Byte, 5, 5, 2));
  const GDALColorInterp missing[3] = {GCI_RedBand, GCI_RedBand, GCI_RedBand};
  EXPECT_EQ(GDALExtractROI(ds.get(), image.get(), &rect, kExtractRaw, missing), 0);

  // A palette raster gives the palette's colours in blue, green, red order.
  Dataset palette(GetGDALDriverManager()->GetDriverByName("GTiff")->Create((m_folder / "palette.tif").c_str(),
                                                                           2, 1, 1, GDT_Byte, nullptr));
  GDALColorTable table;
  // Entries list red, green, blue and alpha, so index 0 must give 20 in channel 0 and 200 in
  // channel 2.
  const GDALColorEntry red{200, 10, 20, 255}, blue{5, 15, 250, 255};
  table.SetColorEntry(0, &red);
  table.SetColorEntry(1, &blue);
  palette->GetRasterBand(1)->SetColorTable(&table);
  palette->GetRasterBand(1)->SetColorInterpretation(GCI_PaletteIndex);
  const uint8_t indices[2] = {0, 1};
  ASSERT_EQ(palette->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 2, 1, (void*)indices, 2, 1, GDT_Byte, 0, 0),
            CE_None);
  Image colours = NewImage(2, 1, IPL_DEPTH_8U, 3);
  ASSERT_EQ(GDALExtractROI(palette.get(), colours.get(), nullptr, kExtractColour8, nullptr), 1);
  EXPECT_EQ(At(colours.get(), 0, 0, 0), 20);
  EXPECT_EQ(At(colours.get(), 0, 0, 2), 200);
  EXPECT_EQ(At(colours.get(), 1, 0, 0), 250);
}

TEST_F(GDALExtractROITest, RefusesWhatItCannotRead) {
  Dataset bytes = Open(m_byte3);
  Image colour = NewImage(10, 10, IPL_DEPTH_8U, 3);
  Image wide = NewImage(10, 10, IPL_DEPTH_16U, 3);
  Image two = NewImage(10, 10, IPL_DEPTH_8U, 4);
  // The raster is 97 columns wide, so a window starting at 200 shares nothing with it, unlike a
  // partly outside window, which is accepted and padded with 0.
  const CvRect outside{200, 0, 10, 10}, empty{0, 0, 0, 10}, inside{0, 0, 10, 10};
  EXPECT_EQ(GDALExtractROI(nullptr, colour.get(), &inside, kExtractColour8, nullptr), 0);
  EXPECT_EQ(GDALExtractROI(bytes.get(), nullptr, &inside, kExtractColour8, nullptr), 0);
  EXPECT_EQ(GDALExtractROI(bytes.get(), colour.get(), &outside, kExtractColour8, nullptr), 0);
  EXPECT_EQ(GDALExtractROI(bytes.get(), colour.get(), &empty, kExtractColour8, nullptr), 0);
  // The mode must be one that the reader knows; 0.0 is refused even though the window and image
  // are usable.
  EXPECT_EQ(GDALExtractROI(bytes.get(), colour.get(), &inside, 0.0, nullptr), 0);
  // Colour mode produces 8-bit samples, so a 16-bit target is refused.
  EXPECT_EQ(GDALExtractROI(bytes.get(), wide.get(), &inside, kExtractColour8, nullptr), 0);
  EXPECT_EQ(GDALExtractROI(bytes.get(), two.get(), &inside, kExtractRaw, nullptr), 0);  // 4 channels, 3 bands
}

TEST(GDALDepths, DepthsAndDataTypesCorrespond) {
  struct Case {
    GDALDataType type;
    int depth;
    GDALDataType back;
  };
  // The mapping isn't reversible everywhere: IplImage has no unsigned 32-bit depth, so GDT_UInt32
  // becomes 32F and comes back as Float32. Complex types have no depth, shown as 0, and 0 maps
  // back to GDT_Unknown. The signed depth constants are unsigned values with the top bit set,
  // hence the casts to int.
  const Case cases[] = {
      {GDT_Byte, IPL_DEPTH_8U, GDT_Byte},
      {GDT_UInt16, IPL_DEPTH_16U, GDT_UInt16},
      {GDT_Int16, static_cast<int>(IPL_DEPTH_16S), GDT_Int16},
      {GDT_UInt32, IPL_DEPTH_32F, GDT_Float32},
      {GDT_Int32, static_cast<int>(IPL_DEPTH_32S), GDT_Int32},
      {GDT_Float32, IPL_DEPTH_32F, GDT_Float32},
      {GDT_Float64, IPL_DEPTH_64F, GDT_Float64},
      {GDT_CFloat32, 0, GDT_Unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetCVDepth(c.type), c.depth) << GDALGetDataTypeName(c.type);
    EXPECT_EQ(GetGDALDataType(c.depth), c.back) << GDALGetDataTypeName(c.type);
  }
  EXPECT_EQ(GetGDALDataType(static_cast<int>(IPL_DEPTH_8S)), GDT_Unknown);
}

TEST(GDALExtractROIRealData, TiledFloatDsmAndTwelveBitImage) {
  const std::filesystem::path dsmPath = quivane::testing::DataPath("rpc/dsm_pair_expected.tif");
  const std::filesystem::path imagePath = quivane::testing::DataPath("rpc/img_01.tif");
  // An empty path means the data is absent; the test is then skipped, not failed.
  if (dsmPath.empty() || imagePath.empty()) GTEST_SKIP() << "real data rpc/ not found";
  // This test doesn't use the fixture, which would otherwise have registered the drivers.
  GDALAllRegister();

  // A window across the right edge of a tiled float raster with NaN no-data: same values (NaN
  // included) as a direct read inside, 0 outside.
  Dataset dsm = Open(dsmPath.string());
  ASSERT_NE(dsm, nullptr);
  const int width = dsm->GetRasterXSize();
  // 300 of the 400 columns lie inside the raster and the last 100 beyond it. The raster must have
  // at least 500 rows, or the direct read below fails.
  const CvRect rect{width - 300, 200, 400, 300};
  Image window = NewImage(rect.width, rect.height, IPL_DEPTH_32F, 1);
  ASSERT_EQ(GDALExtractROI(dsm.get(), window.get(), &rect, kExtractRaw, nullptr), 1);
  std::vector<float> direct(300 * 300);
  ASSERT_EQ(dsm->GetRasterBand(1)->RasterIO(GF_Read, rect.x, rect.y, 300, 300, direct.data(), 300, 300,
                                            GDT_Float32, 0, 0),
            CE_None);
  const cv::Mat m = cv::cvarrToMat(window.get());
  int mismatches = 0;
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) {
      const float got = m.at<float>(y, x);
      const float expected = x < 300 ? direct[y * 300 + x] : 0.0f;
      // NaN never equals itself, so a pair of NaN values has to be accepted separately.
      if (!(got == expected || (std::isnan(got) && std::isnan(expected)))) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);

  // The 12-bit satellite image: raw values unchanged, and the colour mode stretches its range.
  Dataset image = Open(imagePath.string());
  ASSERT_NE(image, nullptr);
  const CvRect inner{100, 100, 64, 48};
  Image raw = NewImage(64, 48, IPL_DEPTH_16U, 1);
  Image colour = NewImage(64, 48, IPL_DEPTH_8U, 3);
  ASSERT_EQ(GDALExtractROI(image.get(), raw.get(), &inner, kExtractRaw, nullptr), 1);
  ASSERT_EQ(GDALExtractROI(image.get(), colour.get(), &inner, kExtractColour8, nullptr), 1);
  uint16_t sample = 0;
  ASSERT_EQ(image->GetRasterBand(1)->RasterIO(GF_Read, 110, 120, 1, 1, &sample, 1, 1, GDT_UInt16, 0, 0),
            CE_None);
  // Image pixel (10, 20) of a window starting at (100, 100) is raster pixel (110, 120), the one
  // read directly above.
  EXPECT_EQ(At(raw.get(), 10, 20, 0), sample);
  double minMax[2];
  // The stretch uses the range of the whole band, not that of the 64 x 48 window, so neighbouring
  // windows get the same grey for the same value.
  GDALComputeRasterMinMax(GDALRasterBand::ToHandle(image->GetRasterBand(1)), TRUE, minMax);
  EXPECT_NEAR(At(colour.get(), 10, 20, 1), (sample - minMax[0]) * 255.0 / (minMax[1] - minMax[0]), 0.51);
}
