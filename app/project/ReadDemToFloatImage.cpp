/*
 * Reads a height band, reduced if it is large, and renders it as a grey picture in two passes over
 * the cells. ReducedReadSize fixes the size, ReadHeights collects the heights and widens the
 * range, and GreyPicture needs that finished range before it can scale a cell. Cells without a
 * height carry kNoDataHeight from the first pass to the second, where IsNoHeight drops them again.
 */
#include "app/project/ReadDemToFloatImage.h"

#include <gdal_priv.h>
#include <opencv2/core/core_c.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <opencv2/core.hpp>

#include "engine/common/NoDataHeight.h"
#include "platform/photogrammetry/GDALExtractROI.h"
#include "platform/photogrammetry/ImagePtr.h"

namespace {

constexpr double kMaxPictureCells = 16777216.0;

// Compared as the float the raster holds, so that a Float32 band's no-data value matches.
bool IsNoHeight(double value, double noData) {
  const float v = static_cast<float>(value);
  // kNoDataHeight counts as missing even when the band declares another value, because ReadHeights
  // fills its gaps with it.
  return v == static_cast<float>(noData) || v == kNoDataHeight;
}

// Band 1's heights read at width x height cells (-9999 where there is none), with their range
// widened into low and high; an empty matrix when the band cannot be read.
cv::Mat ReadHeights(GDALDataset* dataset, GDALDataType type, double noData, int width, int height,
                    double& low, double& high) {
  // The image takes the depth of the band's type, and the at<> calls below must match it or they
  // would misread the pixels.
  const ImagePtr raw(cvCreateImage(cvSize(width, height), GetCVDepth(type), 1));
  if (GDALExtractROI(dataset, raw.get(), nullptr, kExtractRaw, nullptr) != 1) return cv::Mat();
  cv::Mat heights(height, width, CV_32FC1, cv::Scalar(kNoDataHeight));
  const cv::Mat values = cv::cvarrToMat(raw.get());
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const double value = type == GDT_Int16    ? values.at<short>(row, column)
                           : type == GDT_UInt16 ? values.at<unsigned short>(row, column)
                                                : values.at<float>(row, column);
      // Skipping leaves the fill value in place and keeps missing cells from stretching the range.
      if (IsNoHeight(value, noData)) continue;
      heights.at<float>(row, column) = static_cast<float>(value);
      low = std::min(low, value);
      high = std::max(high, value);
    }
  }
  return heights;
}

// The heights as grey levels, black at low to white at high, on three 8-bit bands; cells without
// a height stay black.
IplImage* GreyPicture(const cv::Mat& heights, double noData, double low, double high) {
  IplImage* picture = cvCreateImage(cvSize(heights.cols, heights.rows), IPL_DEPTH_8U, 3);
  // This matrix is a header over the picture's own pixels, so writing to grey fills the returned
  // image.
  cv::Mat grey = cv::cvarrToMat(picture);
  grey.setTo(cv::Scalar::all(0));
  for (int row = 0; row < heights.rows; ++row) {
    for (int column = 0; column < heights.cols; ++column) {
      const double value = heights.at<float>(row, column);
      if (IsNoHeight(value, noData)) continue;
      // In a range of 100 to 300, a height of 200 gives 0.5 * 256 = 128. On flat ground low equals
      // high and the first case applies, so the division by zero is not reached.
      const int level = value <= low    ? 0
                        : value >= high ? 255
                                        : static_cast<int>((value - low) / (high - low) * 256.0);
      // A height just under high can round to a quotient of 1 and so to 256, which would wrap to
      // black in 8 bits.
      const uchar g = static_cast<uchar>(std::min(level, 255));
      grey.at<cv::Vec3b>(row, column) = cv::Vec3b(g, g, g);
    }
  }
  return picture;
}

}  // namespace

void ReducedReadSize(int width, int height, double maxCells, int& readWidth, int& readHeight) {
  const double cells = static_cast<double>(static_cast<int64_t>(width) * height);
  // For 8192 x 8192 cells and a limit of 16,777,216 the ratio is 1/4, so the factor is 0.5 and the
  // size 4096 x 4096.
  const double scale = cells > maxCells ? std::sqrt(maxCells / cells) : 1.0;
  readWidth = static_cast<int>(width * scale);
  readHeight = static_cast<int>(height * scale);
}

IplImage* ReadDemToFloatImage(GDALDataset* dataset, double* minimum, double* maximum) {
  if (!dataset || dataset->GetRasterCount() < 1) return nullptr;
  int width = 0, height = 0;
  ReducedReadSize(dataset->GetRasterXSize(), dataset->GetRasterYSize(), kMaxPictureCells, width, height);
  double low = DBL_MAX, high = -DBL_MAX;
  // Set before the returns below, so that they leave an empty range; the return above leaves both
  // outputs untouched.
  if (minimum) *minimum = low;
  if (maximum) *maximum = high;
  // A long, thin raster can lose a side: 40,000,000 x 1 cells scale by about 0.65, and the height
  // truncates to 0.
  if (width < 1 || height < 1) return nullptr;
  GDALRasterBand* band = dataset->GetRasterBand(1);
  const GDALDataType type = band->GetRasterDataType();
  if (type != GDT_Int16 && type != GDT_UInt16 && type != GDT_Float32) return nullptr;
  const double noData = band->GetNoDataValue();
  const cv::Mat heights = ReadHeights(dataset, type, noData, width, height, low, high);
  if (minimum) *minimum = low;
  if (maximum) *maximum = high;
  if (heights.empty()) return nullptr;
  return GreyPicture(heights, noData, low, high);
}
