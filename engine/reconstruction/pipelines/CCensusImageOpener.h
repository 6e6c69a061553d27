// How the tile loop of the census pipeline (algorithm 8) opens the area's images, and the state that
// its tiles share for the run.
//
// Images of up to 100 megapixels, and larger ones whose camera passport asks for an image
// correction, are decoded whole into 8-bit, 3-channel images (corrected by the passport when it
// asks for it) and cut into windows in memory; larger images are read window by window from their
// datasets. Images of multi-spectral cameras are read through the band chosen for reconstruction,
// which fills all three channels.
//
// The opener lives for one run of the loop, like the image cache that uses it, and so also holds
// the run's admission of census matchers (made at the first request, from the free memory then and
// the loop's thread count).
//
// Thread safety: as CPairImageOpener.h says (images are loaded by several threads at once, each
// through a dataset of its own); GetAdmission may be called by every tile thread.
#pragma once

#include <memory>
#include <mutex>

#include "engine/reconstruction/CGdalImageOpener.h"

class CMatcherAdmission;

class CCensusImageOpener : public CGdalImageOpener {
 public:
  // Images above this many megapixels are read window by window unless they need a correction.
  static constexpr double kMaxWholeMegapixels = 100.0;

  explicit CCensusImageOpener(const CArray<imageStruct*>& images);
  ~CCensusImageOpener() override;

  // Bytes of the decoded image (width x height x 3), or 0 for an image read window by window.
  size_t WholeImageBytes(int index) override;
  // The whole image decoded (and corrected), or null when the file cannot be opened or read.
  IplImage* LoadWholeImage(int index) override;

  // The run's admission of census matchers; the first call fixes it for `loopThreads` threads.
  CMatcherAdmission& GetAdmission(int loopThreads);
  CMatcherAdmission* MatcherAdmission(int loopThreads) override { return &GetAdmission(loopThreads); }

 private:
  std::once_flag m_AdmissionMade;
  std::unique_ptr<CMatcherAdmission> m_Admission;
};
