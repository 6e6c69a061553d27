// Reading the windows of a stereo pair out of the tile loop's shared image cache.
#include "engine/reconstruction/stages/CPairWindowReader.h"

#include <gdal_priv.h>
#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CPairImageCache.h"
#include "engine/reconstruction/CopyImageRect.h"
#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/stages/MultispectralBands.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/photogrammetry/GDALExtractROI.h"

namespace {

// Cuts the rectangle out of a whole image held in memory, resampled to the window's size.
bool CutWindow(IplImage* whole, const CvRect& rect, IplImage* window) {
  if (whole->depth != window->depth || whole->nChannels != window->nChannels) return false;
  CvRect cut = rect;
  if (rect.width == window->width && rect.height == window->height)
    return CopyImageRect(whole, window, cut, 0.0) == 1;
  IplImage* full = cvCreateImage(cvSize(rect.width, rect.height), whole->depth, whole->nChannels);
  const bool copied = CopyImageRect(whole, full, cut, 0.0) == 1;
  if (copied) {
    cv::Mat target = cv::cvarrToMat(window);
    cv::resize(cv::cvarrToMat(full), target, target.size(), 0, 0, cv::INTER_AREA);
  }
  cvReleaseImage(&full);
  return copied;
}

// Reads the rectangle of the dataset into `window` through the chosen bands (or GDALExtractROI's
// default order when there are none).
bool ReadDatasetWindow(GDALDataset* dataset, const CvRect& rect, IplImage* window,
                       const std::vector<std::string>& bandNames,
                       const std::vector<std::string>& channelNames) {
  std::lock_guard<std::mutex> lock(CriticalSections::GdalRead);
  if (!bandNames.empty())
    return GDALExtractROI(dataset, window, &rect, kExtractColour8, bandNames, channelNames) == 1;
  return GDALExtractROI(dataset, window, &rect, kExtractColour8, nullptr) == 1;
}

// The raw pixels that the ideal rectangle `rect` is seen in, with `margin` pixels around them for
// the interpolation. Lens distortion moves positions monotonically along rows and columns, so the
// rectangle's border bounds the positions of its inside.
CvRect RawBounds(const CCameraPassport& passport, cv::Size imageSize, const CvRect& rect, int margin) {
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  const auto take = [&](double x, double y) {
    const Wml::Point2<double> raw = passport.IdealToRawImagePixel({x, y}, imageSize.width, imageSize.height);
    minX = std::min(minX, raw.X()), maxX = std::max(maxX, raw.X());
    minY = std::min(minY, raw.Y()), maxY = std::max(maxY, raw.Y());
  };
  const double left = rect.x - 0.5, right = rect.x + rect.width - 0.5;
  const double top = rect.y - 0.5, bottom = rect.y + rect.height - 0.5;
  for (int i = 0; i <= rect.width; ++i) take(left + i, top), take(left + i, bottom);
  for (int j = 0; j <= rect.height; ++j) take(left, top + j), take(right, top + j);
  const int x0 = static_cast<int>(std::floor(minX)) - margin,
            y0 = static_cast<int>(std::floor(minY)) - margin;
  const int x1 = static_cast<int>(std::ceil(maxX)) + margin, y1 = static_cast<int>(std::ceil(maxY)) + margin;
  return cvRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// Widens the raw span [start, start + length) so that, read reduced by a whole factor (1 / scale),
// its pixels fall on the same grid of full-size pixels as the window's, which starts at `origin`:
// a reduced pixel then averages the same full-size pixels in the raw and the ideal image, and
// a distortion-free position is a whole pixel of the reduced read. Other scales keep the span.
void SnapToWindowGrid(int origin, double scale, int& start, int& length) {
  const double factor = 1.0 / scale;
  const int whole = static_cast<int>(std::lround(factor));
  if (whole <= 1 || std::fabs(factor - whole) > 1e-9) return;
  const int end = start + length;
  start = origin - whole * static_cast<int>(std::ceil(static_cast<double>(origin - start) / whole));
  length = whole * static_cast<int>(std::ceil(static_cast<double>(end - start) / whole));
}

// Fills `window` with the ideal (corrected) image's rectangle `rect`: the raw pixels where it is
// seen are read at the window's scale and resampled bilinearly, in the fixed-point maps that the
// correction of whole images uses; positions seen outside the raw image become 0.
bool ReadIdealWindow(GDALDataset* dataset, const CCameraPassport& passport, const CvRect& rect,
                     IplImage* window, const std::vector<std::string>& bandNames,
                     const std::vector<std::string>& channelNames) {
  const cv::Mat target = cv::cvarrToMat(window);
  const double sx = static_cast<double>(target.cols) / rect.width;
  const double sy = static_cast<double>(target.rows) / rect.height;
  const cv::Size imageSize(dataset->GetRasterXSize(), dataset->GetRasterYSize());
  // Two raw pixels beyond the last position read, and one more reduced pixel's worth when reducing.
  const int margin = 2 + static_cast<int>(std::ceil(1.0 / std::min(std::min(sx, sy), 1.0)));
  CvRect bounds = RawBounds(passport, imageSize, rect, margin);
  SnapToWindowGrid(rect.x, sx, bounds.x, bounds.width);
  SnapToWindowGrid(rect.y, sy, bounds.y, bounds.height);
  const int rawWidth = std::max(1, static_cast<int>(std::ceil(bounds.width * sx)));
  const int rawHeight = std::max(1, static_cast<int>(std::ceil(bounds.height * sy)));
  cv::Mat raw(rawHeight, rawWidth, CV_8UC3);
  IplImage rawImage = cvIplImage(raw);
  if (!ReadDatasetWindow(dataset, bounds, &rawImage, bandNames, channelNames)) return false;

  const double rawScaleX = static_cast<double>(rawWidth) / bounds.width;
  const double rawScaleY = static_cast<double>(rawHeight) / bounds.height;
  // The corrected whole image has the raster's size: ideal pixels beyond it are 0 there, and so
  // here, although the camera may see some of them.
  const double lastX = imageSize.width - 0.5, lastY = imageSize.height - 0.5;
  constexpr float kOutside = -1e4f;
  cv::Mat mapX(target.size(), CV_32FC1), mapY(target.size(), CV_32FC1);
  for (int r = 0; r < target.rows; ++r) {
    float* outX = mapX.ptr<float>(r);
    float* outY = mapY.ptr<float>(r);
    const double y = rect.y + (r + 0.5) / sy - 0.5;
    for (int c = 0; c < target.cols; ++c) {
      const double x = rect.x + (c + 0.5) / sx - 0.5;
      if (x < -0.5 || x >= lastX || y < -0.5 || y >= lastY) {
        outX[c] = outY[c] = kOutside;
        continue;
      }
      const Wml::Point2<double> p = passport.IdealToRawImagePixel({x, y}, imageSize.width, imageSize.height);
      outX[c] = static_cast<float>((p.X() - bounds.x + 0.5) * rawScaleX - 0.5);
      outY[c] = static_cast<float>((p.Y() - bounds.y + 0.5) * rawScaleY - 0.5);
    }
  }
  cv::Mat fixedPositions, fractions;
  cv::convertMaps(mapX, mapY, fixedPositions, fractions, CV_16SC2);
  cv::Mat out = target;
  cv::remap(raw, out, fixedPositions, fractions, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  return true;
}

}  // namespace

bool CPairWindowReader::Read(const imageStruct& image, const CvRect& rect, IplImage* window) const {
  if (!m_DatasetSeconds && !m_WholeImageSeconds) {
    bool fromWhole = false;
    return ReadFromCache(image, rect, window, fromWhole);
  }
  const int64_t start = cv::getTickCount();
  bool fromWhole = false;
  const bool read = ReadFromCache(image, rect, window, fromWhole);
  double* timer = fromWhole ? m_WholeImageSeconds : m_DatasetSeconds;
  if (timer) *timer += static_cast<double>(cv::getTickCount() - start) / cv::getTickFrequency();
  return read;
}

bool CPairWindowReader::ReadFromCache(const imageStruct& image, const CvRect& rect, IplImage* window,
                                      bool& fromWhole) const {
  if (!m_Cache || !window || rect.width <= 0 || rect.height <= 0) return false;
  GDALDataset* dataset = nullptr;
  IplImage* whole = nullptr;
  if (!m_Cache->Lookup(image.index, &dataset, &whole)) return false;
  fromWhole = whole != nullptr;
  if (whole) return CutWindow(whole, rect, window);
  if (!dataset) return false;

  std::vector<std::string> bandNames, channelNames;
  const CCameraPassport* passport = image.pPassport;
  if (m_ChosenBands) passport = MultispectralBands(image.pPassport, bandNames, channelNames);
  if (m_IdealImages && passport && passport->NeedsImageCorrection()) {
    try {
      return ReadIdealWindow(dataset, *passport, rect, window, bandNames, channelNames);
    } catch (const cv::Exception&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  return ReadDatasetWindow(dataset, rect, window, bandNames, channelNames);
}
