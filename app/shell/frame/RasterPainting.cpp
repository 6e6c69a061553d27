#include "app/shell/frame/RasterPainting.h"

#include <gdal_priv.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>

#include "app/shell/HeightColorTable.h"
#include "platform/photogrammetry/GDALExtractROI.h"

namespace {

constexpr float kNoData = -9999.0f;

bool Refused(const RasterWindow& window) {
  return window.x1 - window.x0 + 1 < 2 || window.y1 - window.y0 + 1 < 2 || window.destinationWidth < 1 ||
         window.destinationHeight < 1;
}

}  // namespace

bool ComputeRasterWindow(int l, int t, int r, int b, int left, int top, int width, int height, int rasterWidth,
                         int rasterHeight, RasterWindow& window) {
  if (rasterWidth < 1 || rasterHeight < 1 || width < 1 || height < 1) return false;
  if (r <= left || l >= left + width || b <= top || t >= top + height) return false;
  const double s = static_cast<double>(width) / rasterWidth;
  window.scale = s;
  window.x0 = static_cast<int>(-left / s);
  window.y0 = static_cast<int>(-top / s);
  window.x1 = static_cast<int>((r - l) / s + window.x0) + 1;
  window.y1 = static_cast<int>((b - t) / s + window.y0) + 1;
  const int cx0 = std::max(window.x0, 0), cy0 = std::max(window.y0, 0);
  const int cx1 = std::min(window.x1, rasterWidth - 1), cy1 = std::min(window.y1, rasterHeight - 1);
  if (cx0 > cx1 || cy0 > cy1) return false;
  window.column = cx0;
  window.row = cy0;
  window.width = cx1 - cx0 + 1;
  window.height = cy1 - cy0 + 1;
  window.destinationX = static_cast<int>(cx0 * s + left);
  window.destinationY = static_cast<int>(cy0 * s + top);
  window.destinationWidth = static_cast<int>(window.width * s);
  window.destinationHeight = static_cast<int>(window.height * s);
  return true;
}

int HeightColorIndex(double v, double m, double M, int count) {
  if (count < 1 || !std::isfinite(m) || !std::isfinite(M) || !(M > m) || std::isnan(v)) return 0;
  if (v <= m) return 0;
  if (v >= M) return count - 1;
  return std::clamp(static_cast<int>((v - m) / (M - m) * (count - 1)), 0, count - 1);
}

QImage FalseColourImage(const float* heights, int w, int h, double minimum, double maximum) {
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const float v = heights[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      if (v == kNoData || !HeightColorTable) {
        line[x] = qRgba(0, 0, 0, 0);
        continue;
      }
      const DWORD colour = HeightColorTable[HeightColorIndex(v, minimum, maximum, HeightColorCount)];
      line[x] = qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    }
  }
  return image;
}

std::vector<float> ReadHeightWindow(GDALDataset& dataset, const RasterWindow& window) {
  GDALRasterBand* band = dataset.GetRasterBand(1);
  if (!band) return {};
  std::vector<float> heights(static_cast<size_t>(window.destinationWidth) *
                             static_cast<size_t>(window.destinationHeight));
  // Nearest-neighbour: an averaging reader would mix the no-data value into the heights at the
  // grid's edges.
  if (band->RasterIO(GF_Read, window.column, window.row, window.width, window.height, heights.data(),
                     window.destinationWidth, window.destinationHeight, GDT_Float32, 0, 0) != CE_None) {
    return {};
  }
  int hasNoData = FALSE;
  const double noData = band->GetNoDataValue(&hasNoData);
  if (hasNoData && noData != kNoData) {
    const float noDataCell = static_cast<float>(noData);
    for (float& v : heights) {
      if (v == noDataCell || (std::isnan(noData) && std::isnan(v))) v = kNoData;
    }
  }
  return heights;
}

int PaintFalseColour(GDALDataset& dataset, QPainter& painter, const RasterWindow& window, double minimum,
                     double maximum, std::vector<float>& heights) {
  if (Refused(window)) return 0;
  heights = ReadHeightWindow(dataset, window);
  if (heights.empty()) return 0;
  const QImage image =
      FalseColourImage(heights.data(), window.destinationWidth, window.destinationHeight, minimum, maximum);
  painter.drawImage(QPoint(window.destinationX, window.destinationY), image);
  return 1;
}

int PaintColourImage(GDALDataset& dataset, QPainter& painter, const RasterWindow& window) {
  if (Refused(window)) return 0;
  cv::Mat bgr(window.destinationHeight, window.destinationWidth, CV_8UC3);
  IplImage image = cvIplImage(bgr);
  const CvRect rect = cvRect(window.column, window.row, window.width, window.height);
  if (GDALExtractROI(&dataset, &image, &rect, kExtractColour8, nullptr) != 1) return 0;
  const QImage picture(bgr.data, bgr.cols, bgr.rows, static_cast<int>(bgr.step), QImage::Format_RGB888);
  painter.drawImage(QPoint(window.destinationX, window.destinationY), picture.rgbSwapped());
  return 1;
}
