// How the shared image cache of a tile loop opens, loads and releases the images of the area.
//
// Images are identified by their index in the area's image list. The cache calls these methods
// from whichever tile thread registers a tile: WholeImageBytes, ReleaseWholeImage and CloseDataset
// inside CriticalSections::ImageOpening, never from two threads at once; OpenDataset and
// LoadWholeImage outside it, possibly from several threads at once for different images.
#pragma once

#include <opencv2/core/types_c.h>

#include <cstddef>

class CMatcherAdmission;
class GDALDataset;

class CPairImageOpener {
 public:
  virtual ~CPairImageOpener() = default;

  // Bytes that the image would take held whole in memory, or 0 when it is only ever read window
  // by window from its dataset.
  virtual size_t WholeImageBytes(int index) = 0;

  // The whole image decoded in memory (owned by the cache until released), or null on failure.
  virtual IplImage* LoadWholeImage(int index) = 0;

  // The image's dataset opened read-only (owned by the cache until closed), or null on failure.
  virtual GDALDataset* OpenDataset(int index) = 0;

  virtual void ReleaseWholeImage(IplImage* image);
  virtual void CloseDataset(GDALDataset* dataset);

  // The run's admission of matchers when this opener holds one (the census loop's), made for
  // `loopThreads` threads by the first call; null otherwise. Any tile thread may call it.
  virtual CMatcherAdmission* MatcherAdmission(int /*loopThreads*/) { return nullptr; }
};
