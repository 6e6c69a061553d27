// Reading the windows of a stereo pair out of the tile loop's shared image cache.
//
// An image is held by the cache either whole in memory (cut with CopyImageRect) or as a GDAL
// dataset (read with GDALExtractROI in the 8-bit colour mode, under CriticalSections::GdalRead).
// Either way the window comes out as the same 8-bit, 3-channel image: the full-resolution rectangle
// resampled to the window's size (the mean of the covered pixels when reducing), with 0 where the
// rectangle leaves the image.
//
// A reader of ideal images shows images whose camera passport asks for a correction in their
// corrected (distortion-free) form, as the census pipeline's whole images are held: a window read
// from the dataset is then resampled from the raw pixels where its ideal pixels are seen, so that
// an image the cache could not hold whole gives the same window as one held whole.
//
// Thread safety: any number of tile threads read through one reader; each call looks its image up
// in the cache (which locks itself) and reads into the caller's own window.
#pragma once

#include <opencv2/core/types_c.h>

struct imageStruct;
class CPairImageCache;

class CPairWindowReader {
 public:
  // cache: borrowed, outlives the reader. chosenBands: read images of multi-spectral cameras
  // through their chosen band (the census pipeline); otherwise bands are taken in GDALExtractROI's
  // default order. idealImages: correct dataset windows by the camera passport (see above).
  CPairWindowReader(CPairImageCache* cache, bool chosenBands, bool idealImages = false)
      : m_Cache(cache), m_ChosenBands(chosenBands), m_IdealImages(idealImages) {}

  // Fills `window` (8-bit, 3 channels, made by the caller) with the rectangle `rect` (full-image
  // pixels) of the image whose position in the area is image.index. False when the image is not in
  // the cache, failed to open or load, or the read fails (the window's content is then undefined).
  bool Read(const imageStruct& image, const CvRect& rect, IplImage* window) const;

  // Adds the seconds of every read from a dataset, and of every cut from a whole image, to these
  // counters (either may be null); for a reader used by one thread.
  void SetTimers(double* datasetSeconds, double* wholeImageSeconds) {
    m_DatasetSeconds = datasetSeconds;
    m_WholeImageSeconds = wholeImageSeconds;
  }

 private:
  bool ReadFromCache(const imageStruct& image, const CvRect& rect, IplImage* window, bool& fromWhole) const;

  CPairImageCache* m_Cache;
  bool m_ChosenBands;
  bool m_IdealImages;
  double* m_DatasetSeconds = nullptr;
  double* m_WholeImageSeconds = nullptr;
};
