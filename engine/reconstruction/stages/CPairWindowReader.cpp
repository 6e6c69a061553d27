// Reading the windows of a stereo pair out of the tile loop's shared image cache.
#include "engine/reconstruction/stages/CPairWindowReader.h"

#include <opencv2/core/core_c.h>

#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CPairImageCache.h"
#include "engine/reconstruction/CopyImageRect.h"
#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/stages/MultispectralBands.h"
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

}  // namespace

bool CPairWindowReader::Read(const imageStruct& image, const CvRect& rect, IplImage* window) const {
  if (!m_Cache || !window || rect.width <= 0 || rect.height <= 0) return false;
  GDALDataset* dataset = nullptr;
  IplImage* whole = nullptr;
  if (!m_Cache->Lookup(image.index, &dataset, &whole)) return false;
  if (whole) return CutWindow(whole, rect, window);
  if (!dataset) return false;

  std::vector<std::string> bandNames, channelNames;
  if (m_ChosenBands) MultispectralBands(image.pPassport, bandNames, channelNames);
  std::lock_guard<std::mutex> lock(CriticalSections::GdalRead);
  if (!bandNames.empty())
    return GDALExtractROI(dataset, window, &rect, kExtractColour8, bandNames, channelNames) == 1;
  return GDALExtractROI(dataset, window, &rect, kExtractColour8, nullptr) == 1;
}
