// Rectification of the stereo pairs of one tile from the tile's reference-surface samples.
//
// The correspondences that drive the rectification are not matched features: they are the tile's
// height samples (reference-surface points over the tile) projected into both images through
// their orientations. For each pair the rectifier finds where the samples fall in both images,
// reads the two windows that cover them (reduced by the raster factor while read), and resamples
// the windows so that corresponding points lie on one row:
//   - method 0: both windows by the homographies of OpenCV's uncalibrated rectification of the
//     fundamental matrix (least median of squares);
//   - method 1: the left window stays, the right one is mapped onto it by the homography of the
//     pair rectification consistent with the fundamental matrix; "turned" first turns both windows
//     a quarter counter-clockwise (for pairs whose baseline runs along the image columns).
// The rectification choice (RectificationAlgo) picks the method: 0 plain; 1 method 1, turned unless
// the baseline and both camera headings agree within 20 degrees; -1 method 1 when they agree, else
// method 0.
//
// A pair is skipped (Rectify fails with the reason, everything it made released) when fewer than 128
// samples are seen by both images, a window cannot be read, no fundamental matrix results, the
// rectified windows do not overlap, or (method 0) the rectified area is not within a quarter to
// four times the window's area.
//
// Per tile: the left window and the left projections are kept for the next pair with the same left
// image. Thread safety: one object per tile run, on the tile's thread.
#pragma once

#include <opencv2/core/types_c.h>

#include <mutex>
#include <opencv2/core/matx.hpp>
#include <opencv2/core/types.hpp>
#include <string>
#include <vector>

#include "engine/common/CStatus.h"
#include "engine/reconstruction/RectificationAlgo.h"
#include "platform/maths/WmlMath.h"
#include "platform/mfc/CArray.h"

struct imageStruct;
struct RectifiedPair;
class CPairWindowReader;
class CTileTrace;

// Differences of the variant pipelines' rectification (the defaults are the tile loops').
struct PairRectifierOptions {
  // Method 0 hands OpenCV's uncalibrated rectification the reduced window size (w x h) instead of
  // the full-resolution one (Wf x H); the two differ only at raster levels above 0.
  bool reducedRectifySize = false;
  // When set, the pair rectification of method 1 is built and queried under this lock (the library's
  // named section, for the variants that serialise it across tiles).
  std::mutex* rectificationLock = nullptr;
  // A pair whose reduced window is narrower or lower than this is skipped (the cloud pipelines
  // match nothing under 16 pixels).
  int minReducedWindow = 4;
};

class CTilePairRectifier {
 public:
  // Fewest samples seen by both images of a pair.
  static constexpr int kMinCorrespondences = 128;

  // samples: the tile's height samples (ground points, project coordinates), borrowed for the
  // tile. rasterFactor: f = 2 to the raster level (1 or more). reader: borrowed.
  CTilePairRectifier(const CArray<Wml::Point3<double>>& samples, int rasterFactor, RectificationAlgo algo,
                     const CPairWindowReader& reader, PairRectifierOptions options = PairRectifierOptions());
  ~CTilePairRectifier();
  CTilePairRectifier(const CTilePairRectifier&) = delete;
  CTilePairRectifier& operator=(const CTilePairRectifier&) = delete;

  // Rectifies the pair (left, right): both records carry their orientation and their position in
  // the area (index). Fills `pair` when done; a pair that is skipped fails with the reason for the
  // tile's log line. Writes the timing lines "Overlap Defined", "Images Loaded" and "Images
  // Rectified" as far as it gets, and refreshes the drawing between its steps on the reporting thread.
  quivane::CStatus Rectify(const imageStruct& left, const imageStruct& right, RectifiedPair& pair,
                           CTileTrace& trace);

  // The method for a pair under `algo` from the two projection centres and rotations: 0 or 1, and
  // whether method 1 turns the windows. False for an unknown algo.
  static bool ChooseMethod(RectificationAlgo algo, const imageStruct& left, const imageStruct& right,
                           int& method, bool& turned);

  // The window geometry of a pair from the bounds of its samples in the left and the right image:
  // the window width Wf (a multiple of 4, and of 4 f when reduced) and height H at full
  // resolution, and w x h after reduction by `factor`.
  static void WindowSize(double leftWidth, double leftHeight, int factor, int& Wf, int& H, int& w, int& h);

  // Places the pair's windows over the samples' pixel bounds in the left image (leftMin, leftMax)
  // and their smallest pixel in the right one: pair.factor, the window size (WindowSize) and the
  // origins (the bounds' minima, truncated). False when the reduced window is below 4 x 4.
  static bool PlaceWindows(const cv::Point2d& leftMin, const cv::Point2d& leftMax,
                           const cv::Point2d& rightMin, int factor, RectifiedPair& pair);

  // Method 0 on windows already read (any depth and channel count): from the correspondences in
  // window pixels (left and right, in order) rectifies pair.leftWindow and `rightWindow` (both
  // pair.w x pair.h) into pair.rectLeft and pair.rectRight of the windows' depth, and sets pair.ML
  // and pair.MRinv; MR receives the right window's rectifying transform. False (nothing set) when
  // no fundamental matrix results, the rectified windows do not overlap, or the rectified area is
  // not within a quarter to four times the window's area. Never throws.
  static bool RectifyWindows(const std::vector<cv::Point2d>& leftPoints,
                             const std::vector<cv::Point2d>& rightPoints, IplImage* rightWindow,
                             RectifiedPair& pair, cv::Matx33d& MR, bool reducedRectifySize = false);

 private:
  struct Correspondences;
  quivane::CStatus RectifyPair(const imageStruct& left, const imageStruct& right, RectifiedPair& pair,
                               CTileTrace& trace);
  void ProjectLeft(const imageStruct& left);
  bool FindCorrespondences(const imageStruct& right, Correspondences& found) const;
  bool ReadLeftWindow(const imageStruct& left, const CvRect& rect, RectifiedPair& pair);
  bool RectifyPlain(RectifiedPair& pair, const Correspondences& found, IplImage* rightWindow) const;
  static bool RectifyWindowsPlain(const std::vector<cv::Point2d>& leftPoints,
                                  const std::vector<cv::Point2d>& rightPoints, IplImage* rightWindow,
                                  RectifiedPair& pair, cv::Matx33d& MR, bool reducedRectifySize);
  bool RectifyOntoLeft(RectifiedPair& pair, Correspondences& found, IplImage*& rightWindow) const;

  const CArray<Wml::Point3<double>>& m_Samples;
  int m_Factor;
  RectificationAlgo m_Algo;
  const CPairWindowReader& m_Reader;
  PairRectifierOptions m_Options;

  // Projections of the samples into the last left image.
  int m_ProjectedLeft = -1;
  std::vector<char> m_LeftInside;
  std::vector<cv::Point2d> m_LeftPixels;
  cv::Point2d m_LeftMin, m_LeftMax;
  int m_LeftInsideCount = 0;

  // The last left window read successfully, for the next pair with the same left image.
  int m_RememberedLeft = -1;
  IplImage* m_LeftWindowCache = nullptr;
};
