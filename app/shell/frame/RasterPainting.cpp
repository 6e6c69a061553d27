/*
 * Turns a repaint request into pixels in three steps. ComputeRasterWindow clips the raster to the
 * update rectangle and fills a RasterWindow; a reader fetches just that part, at no more than the
 * painted size; SampleIndices then maps each painted pixel to a read sample. Both painters share
 * this mapping and the same RasterWindow, so heights and colour images line up on screen. The
 * false-colour path also passes its heights through the colour table.
 */
#include "app/shell/frame/RasterPainting.h"

#include <gdal_priv.h>
#include <opencv2/core/core_c.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>

#include "app/shell/HeightColorTable.h"
#include "engine/common/NoDataHeight.h"
#include "platform/photogrammetry/GDALExtractROI.h"

namespace {

// A default-constructed RasterWindow is refused too, since its sizes are 0.
bool Refused(const RasterWindow& window) {
  return window.width < 1 || window.height < 1 || window.destinationWidth < 1 || window.destinationHeight < 1;
}

// For each of count window pixels from first along one axis, the index of the read sample it
// shows: the raster pixel under the pixel's centre, among the read samples that stand for the
// raster window's size pixels from start.
std::vector<int> SampleIndices(int first, int count, double origin, double s, int start, int size, int read) {
  std::vector<int> indices(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // The half pixel samples at the centre: with origin -100 and s = 2, window pixel 0 gives 100.5
    // / 2 = 50.25, so raster pixel 50.
    const double pixel = std::floor((first + i + 0.5 - origin) / s);
    // The clamp keeps rounding at the borders from leaving the raster window; offset stays within
    // 0 to size - 1.
    const int offset = static_cast<int>(std::clamp(pixel - start, 0.0, size - 1.0));
    // Scales the offset to the read size, in 64 bits so that the product cannot overflow int. With
    // size 1000 and read 250, offset 999 gives 249, the last sample; the result stays below read
    // because offset is below size.
    indices[static_cast<size_t>(i)] = static_cast<int>(static_cast<long long>(offset) * read / size);
  }
  return indices;
}

}  // namespace

bool ComputeRasterWindow(int l, int t, int r, int b, int left, int top, int width, int height,
                         int rasterWidth, int rasterHeight, RasterWindow& window) {
  if (rasterWidth < 1 || rasterHeight < 1 || width < 1 || height < 1) return false;
  // The painted part, in 64 bits: a deep zoom places the raster far outside the window.
  const long long x0 = std::max<long long>(l, left), x1 = std::min<long long>(r, 0LL + left + width);
  const long long y0 = std::max<long long>(t, top), y1 = std::min<long long>(b, 0LL + top + height);
  // Rectangles that only touch have x0 == x1 or y0 == y1 and count as not meeting. On false,
  // window keeps its earlier values.
  if (x0 >= x1 || y0 >= y1) return false;
  // The one scale comes from the widths and serves the rows too, so width and height must keep the
  // raster's aspect ratio.
  const double s = static_cast<double>(width) / rasterWidth;
  window.scale = s;
  window.left = left;
  window.top = top;
  // First and last pixel under the painted part. With left = -30, s = 4 and a part from 0 to 50,
  // first gives floor(7.5) = 7 and last gives ceil(20) - 1 = 19, so 13 columns are read. The - 1
  // is there because the far edge is exclusive: column 20 starts exactly at 50.
  const auto first = [s](long long edge, int origin, int count) {
    return static_cast<int>(std::clamp(std::floor((edge - origin) / s), 0.0, count - 1.0));
  };
  const auto last = [s](long long edge, int origin, int count) {
    return static_cast<int>(std::clamp(std::ceil((edge - origin) / s) - 1.0, 0.0, count - 1.0));
  };
  window.column = first(x0, left, rasterWidth);
  window.row = first(y0, top, rasterHeight);
  window.width = last(x1, left, rasterWidth) - window.column + 1;
  window.height = last(y1, top, rasterHeight) - window.row + 1;
  // The clipped edges lie inside the update rectangle, whose edges are ints, so the positions fit
  // again.
  window.destinationX = static_cast<int>(x0);
  window.destinationY = static_cast<int>(y0);
  window.destinationWidth = static_cast<int>(x1 - x0);
  window.destinationHeight = static_cast<int>(y1 - y0);
  // Zoomed out, 4000 columns under 800 window pixels are read as 800; zoomed in, 13 columns under
  // 50 pixels are read as 13 and repeated when painting.
  window.readWidth = std::min(window.width, window.destinationWidth);
  window.readHeight = std::min(window.height, window.destinationHeight);
  return true;
}

int HeightColorIndex(double v, double m, double M, int count) {
  // A NaN height has to be caught here: it fails both comparisons below and would reach the cast
  // to int, which is undefined for NaN.
  if (count < 1 || !std::isfinite(m) || !std::isfinite(M) || !(M > m) || std::isnan(v)) return 0;
  if (v <= m) return 0;
  if (v >= M) return count - 1;
  // With m = 100, M = 200 and 256 colours, v = 150 gives 0.5 * 255 = 127.5, so index 127.
  return std::clamp(static_cast<int>((v - m) / (M - m) * (count - 1)), 0, count - 1);
}

QImage FalseColourImage(const float* heights, int w, int h, double minimum, double maximum) {
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const float v = heights[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      // An exact comparison works because ReadHeightWindow writes this very constant into the
      // no-data cells. Without a colour table the whole picture is transparent.
      if (v == kNoDataHeight || !HeightColorTable) {
        line[x] = qRgba(0, 0, 0, 0);
        continue;
      }
      const DWORD colour = HeightColorTable[HeightColorIndex(v, minimum, maximum, HeightColorCount)];
      // The table keeps red in the low byte: 0x00FF8040 gives red 64, green 128 and blue 255.
      line[x] = qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    }
  }
  return image;
}

std::vector<float> ReadHeightWindow(GDALDataset& dataset, const RasterWindow& window) {
  GDALRasterBand* band = dataset.GetRasterBand(1);
  if (!band || Refused(window)) return {};
  std::vector<float> read(static_cast<size_t>(window.readWidth) * static_cast<size_t>(window.readHeight));
  // Nearest-neighbour: an averaging reader would mix the no-data value into the heights at the
  // grid's edges.
  if (band->RasterIO(GF_Read, window.column, window.row, window.width, window.height, read.data(),
                     window.readWidth, window.readHeight, GDT_Float32, 0, 0) != CE_None) {
    return {};
  }
  int hasNoData = FALSE;
  const double noData = band->GetNoDataValue(&hasNoData);
  if (hasNoData && noData != kNoDataHeight) {
    // The cells were read as float, so the no-data value is narrowed the same way; a double that
    // float cannot hold exactly would otherwise never match.
    const float noDataCell = static_cast<float>(noData);
    for (float& v : read) {
      // NaN is unequal even to itself, hence the separate test when the band marks no data with
      // NaN.
      if (v == noDataCell || (std::isnan(noData) && std::isnan(v))) v = kNoDataHeight;
    }
  }
  const std::vector<int> columns = SampleIndices(window.destinationX, window.destinationWidth, window.left,
                                                 window.scale, window.column, window.width, window.readWidth);
  const std::vector<int> rows = SampleIndices(window.destinationY, window.destinationHeight, window.top,
                                              window.scale, window.row, window.height, window.readHeight);
  std::vector<float> heights(static_cast<size_t>(window.destinationWidth) *
                             static_cast<size_t>(window.destinationHeight));
  float* out = heights.data();
  // Neighbouring entries of rows and columns may repeat when zoomed in; out still advances once
  // per window pixel and fills heights exactly.
  for (const int row : rows) {
    const float* line = read.data() + static_cast<size_t>(row) * static_cast<size_t>(window.readWidth);
    for (const int column : columns) *out++ = line[column];
  }
  return heights;
}

int PaintFalseColour(GDALDataset& dataset, QPainter& painter, const RasterWindow& window, double minimum,
                     double maximum, std::vector<float>& heights) {
  if (Refused(window)) return 0;
  // After a read error heights is empty, whereas the refusal above leaves the caller's earlier
  // contents in place.
  heights = ReadHeightWindow(dataset, window);
  if (heights.empty()) return 0;
  const QImage image =
      FalseColourImage(heights.data(), window.destinationWidth, window.destinationHeight, minimum, maximum);
  painter.drawImage(QPoint(window.destinationX, window.destinationY), image);
  return 1;
}

int PaintColourImage(GDALDataset& dataset, QPainter& painter, const RasterWindow& window) {
  if (Refused(window)) return 0;
  cv::Mat bgr(window.readHeight, window.readWidth, CV_8UC3);
  // The header shares bgr's pixel memory, so what the extraction writes to image appears in bgr;
  // bgr must outlive it.
  IplImage image = cvIplImage(bgr);
  const CvRect rect = cvRect(window.column, window.row, window.width, window.height);
  if (GDALExtractROI(&dataset, &image, &rect, kExtractColour8, nullptr) != 1) return 0;
  const std::vector<int> columns = SampleIndices(window.destinationX, window.destinationWidth, window.left,
                                                 window.scale, window.column, window.width, window.readWidth);
  const std::vector<int> rows = SampleIndices(window.destinationY, window.destinationHeight, window.top,
                                              window.scale, window.row, window.height, window.readHeight);
  QImage picture(window.destinationWidth, window.destinationHeight, QImage::Format_RGB32);
  for (int y = 0; y < window.destinationHeight; ++y) {
    const auto* source = bgr.ptr<cv::Vec3b>(rows[static_cast<size_t>(y)]);
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < window.destinationWidth; ++x) {
      const cv::Vec3b& pixel = source[columns[static_cast<size_t>(x)]];
      // The samples are stored blue, green, red, so the channels are swapped for qRgb.
      line[x] = qRgb(pixel[2], pixel[1], pixel[0]);
    }
  }
  painter.drawImage(QPoint(window.destinationX, window.destinationY), picture);
  return 1;
}
