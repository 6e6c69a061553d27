// Painting the project's rasters: the window geometry, the false-colour scale (flat and empty
// ranges included) and no-data transparency.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>

#include "app/shell/HeightColorTable.h"
#include "app/shell/frame/RasterPainting.h"
#include "app/shell/tests/FrameTestSupport.h"
#include "testing/TemporaryFolder.h"

namespace {

// The application object builds the table; these tests need it without one.
struct CColourTable {
  CColourTable() : table(BuildHeightColorTable()), previous(HeightColorTable) {
    HeightColorTable = table.data();
  }
  ~CColourTable() { HeightColorTable = previous; }
  std::vector<DWORD> table;
  const DWORD* previous;
};

QRgb Colour(int index) {
  const DWORD c = HeightColorTable[index];
  return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

}  // namespace

TEST(RasterPainting, HeightsMapOntoTheColourTableAndFlatRangesGiveOneColour) {
  constexpr int N = HeightColorCount;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double v, m, M;
    int index;
  } cases[] = {
      {0.0, 0.0, 4000.0, 0},
      {-5.0, 0.0, 4000.0, 0},
      {4000.0, 0.0, 4000.0, N - 1},
      {9000.0, 0.0, 4000.0, N - 1},
      {2000.0, 0.0, 4000.0, static_cast<int>(0.5 * (N - 1))},
      {100.0, 100.0, 100.0, 0},
      {150.0, 100.0, 100.0, 0},  // flat range
      {5.0, DBL_MAX, -DBL_MAX, 0},
      {5.0, 0.0, inf, 0},  // empty or endless range
      {nan, 0.0, 4000.0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HeightColorIndex(c.v, c.m, c.M, N), c.index) << c.v << " " << c.m << " " << c.M;
}

TEST(RasterPainting, TheWindowReadIsTheUpdateAreaClippedToTheRaster) {
  RasterWindow window;
  // A 100 x 50 raster at 2 window pixels per pixel, placed at (-40, 10): a 100 x 60 update rectangle
  // paints its part from (0, 10) to (100, 60), the raster's columns 20 .. 69 and rows 0 .. 24.
  ASSERT_TRUE(ComputeRasterWindow(0, 0, 100, 60, -40, 10, 200, 100, 100, 50, window));
  EXPECT_EQ(window.scale, 2.0);
  EXPECT_EQ(window.column, 20);
  EXPECT_EQ(window.row, 0);
  EXPECT_EQ(window.width, 50);
  EXPECT_EQ(window.height, 25);
  EXPECT_EQ(window.readWidth, 50);
  EXPECT_EQ(window.readHeight, 25);
  EXPECT_EQ(window.destinationX, 0);
  EXPECT_EQ(window.destinationY, 10);
  EXPECT_EQ(window.destinationWidth, 100);
  EXPECT_EQ(window.destinationHeight, 50);
  // Zoomed out (4 raster pixels a window pixel) the window is read at the painted size.
  ASSERT_TRUE(ComputeRasterWindow(0, 0, 100, 60, 0, 0, 25, 50, 100, 200, window));
  EXPECT_EQ(window.width, 100);
  EXPECT_EQ(window.readWidth, 25);
  EXPECT_EQ(window.height, 200);
  EXPECT_EQ(window.readHeight, 50);
  // Rectangles that do not meet, and a raster entirely left of the window's corner.
  EXPECT_FALSE(ComputeRasterWindow(0, 0, 100, 60, 300, 10, 200, 100, 100, 50, window));
  EXPECT_FALSE(ComputeRasterWindow(0, 0, 100, 60, -40, 70, 200, 100, 100, 50, window));
  EXPECT_FALSE(ComputeRasterWindow(50, 0, 100, 60, -400, 10, 200, 100, 100, 50, window));
}

TEST(RasterPainting, FalseColourLeavesNoDataTransparentOnTheMapBelow) {
  CColourTable table;
  quivane::testing::TemporaryFolder folder("paint");
  // 20 x 10 cells rising from 0 to 190 by column, with a no-data column 5.
  ladrimo::testing::WriteGrid(folder / "dsm.gtif", 20, 10, 0.0, 10.0, 1.0,
                              [](int c, int) { return c == 5 ? -9999.0f : static_cast<float>(10 * c); });
  GDALDataset* dataset = GDALDataset::Open((folder / "dsm.gtif").c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  ASSERT_NE(dataset, nullptr);
  QImage canvas(80, 40, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  RasterWindow window;
  ASSERT_TRUE(ComputeRasterWindow(0, 0, 80, 40, 0, 0, 80, 40, 20, 10, window));
  std::vector<float> heights;
  {
    QPainter painter(&canvas);
    EXPECT_EQ(PaintFalseColour(*dataset, painter, window, 0.0, 190.0, heights), 1);
  }
  EXPECT_EQ(heights.size(), 80u * 40u);
  EXPECT_EQ(canvas.pixel(1, 1), Colour(0));                       // the lowest height
  EXPECT_EQ(canvas.pixel(78, 38), Colour(HeightColorCount - 1));  // the highest
  EXPECT_EQ(canvas.pixel(21, 20), qRgb(255, 255, 255));           // no data: the white below shows
  EXPECT_EQ(heights[20 * 80 + 21], -9999.0f);
  EXPECT_EQ(heights[20 * 80 + 41], 100.0f);

  // The same raster over a flat range paints one colour; an empty window is refused.
  {
    QPainter painter(&canvas);
    EXPECT_EQ(PaintFalseColour(*dataset, painter, window, 50.0, 50.0, heights), 1);
  }
  EXPECT_EQ(canvas.pixel(78, 38), Colour(0));
  RasterWindow tiny = window;
  tiny.destinationWidth = 0;
  QPainter painter(&canvas);
  EXPECT_EQ(PaintFalseColour(*dataset, painter, tiny, 0.0, 190.0, heights), 0);
  GDALClose(dataset);
}

// Zoomed in a million times, a repaint reads and paints the update rectangle's pixels, not the
// millions a side that the raster's pixels under it cover.
TEST(RasterPainting, ADeepZoomPaintsTheUpdateRectangleOnly) {
  CColourTable table;
  quivane::testing::TemporaryFolder folder("paint");
  ladrimo::testing::WriteGrid(folder / "dsm.gtif", 20, 10, 0.0, 10.0, 1.0,
                              [](int c, int) { return static_cast<float>(10 * c); });
  GDALDataset* dsm = GDALDataset::Open((folder / "dsm.gtif").c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  ASSERT_NE(dsm, nullptr);
  // Raster column 5 begins at window x 400; row 3 covers the whole 800 x 600 window.
  constexpr int kScale = 1000000;
  const int left = 400 - 5 * kScale, top = -3 * kScale;
  RasterWindow window;
  ASSERT_TRUE(ComputeRasterWindow(0, 0, 800, 600, left, top, 20 * kScale, 10 * kScale, 20, 10, window));
  EXPECT_EQ(window.destinationWidth, 800);
  EXPECT_EQ(window.destinationHeight, 600);
  QImage canvas(800, 600, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  std::vector<float> heights;
  {
    QPainter painter(&canvas);
    EXPECT_EQ(PaintFalseColour(*dsm, painter, window, 0.0, 190.0, heights), 1);
  }
  ASSERT_EQ(heights.size(), 800u * 600u);
  EXPECT_EQ(heights[300 * 800 + 399], 40.0f);
  EXPECT_EQ(heights[300 * 800 + 400], 50.0f);
  EXPECT_EQ(canvas.pixel(399, 300), Colour(HeightColorIndex(40.0, 0.0, 190.0, HeightColorCount)));
  EXPECT_EQ(canvas.pixel(400, 599), Colour(HeightColorIndex(50.0, 0.0, 190.0, HeightColorCount)));
  GDALClose(dsm);

  // The overview mosaic in its own colours alike: red columns, then a blue one from column 5.
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDataset* mosaic = driver->Create((folder / "mosaic.tif").c_str(), 20, 10, 3, GDT_Byte, nullptr);
  ASSERT_NE(mosaic, nullptr);
  for (int band = 1; band <= 3; ++band) {
    std::vector<unsigned char> cells(200);
    for (int i = 0; i < 200; ++i) cells[i] = (band == 1) == (i % 20 < 5) ? 255 : 0;
    ASSERT_EQ(
        mosaic->GetRasterBand(band)->RasterIO(GF_Write, 0, 0, 20, 10, cells.data(), 20, 10, GDT_Byte, 0, 0),
        CE_None);
  }
  {
    QPainter painter(&canvas);
    EXPECT_EQ(PaintColourImage(*mosaic, painter, window), 1);
  }
  EXPECT_EQ(canvas.pixel(399, 300), qRgb(255, 0, 0));
  EXPECT_EQ(canvas.pixel(400, 300), qRgb(0, 255, 255));
  GDALClose(mosaic);
}
