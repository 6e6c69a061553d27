// Rectification of the stereo pairs of one tile from the tile's reference-surface samples.
#include "engine/reconstruction/stages/CTilePairRectifier.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/stages/CPairWindowReader.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/reconstruction/stages/RectifiedPair.h"
#include "engine/stereo/geometry/CPairRectification.h"
#include "platform/photogrammetry/CPgon.h"
#include "platform/photogrammetry/RotateImage.h"

using quivane::CStatus;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHeadingLimit = 0.3490658503988659;  // 20 degrees
// Rectified images of method 0 between these shares of the window's area.
constexpr double kMinAreaShare = 0.25;
constexpr double kMaxAreaShare = 4.0;
// OpenCV's least-median-of-squares estimate of the fundamental matrix.
constexpr double kFundamentalThreshold = 1.0;
constexpr double kFundamentalConfidence = 0.99;
// Passed to stereoRectifyUncalibrated, which drops point pairs lying farther than this from their
// epipolar lines before it computes the homographies.
constexpr double kRectifyThreshold = 5.0;

// Releases whatever image a pointer holds when the scope ends (the pointer may be replaced meanwhile).
class CImageGuard {
 public:
  // Keeps a reference to the caller's pointer, not a copy. When TurnQuarter swaps the image, the
  // guard therefore frees the new one and does not free the old one twice. The pointer variable
  // must outlive the guard.
  explicit CImageGuard(IplImage*& image) : m_Image(image) {}
  ~CImageGuard() { cvReleaseImage(&m_Image); }
  CImageGuard(const CImageGuard&) = delete;
  CImageGuard& operator=(const CImageGuard&) = delete;

 private:
  IplImage*& m_Image;
};

// Folds an absolute angle difference of up to a full turn into 0 to pi: headings of 175 and -175
// degrees differ by 350, which becomes 10.
double WrapAngle(double d) { return d > kPi ? 2 * kPi - d : d; }

double Heading(const fenx::COrientation& orientation) {
  double x = 0.0, y = 0.0, z = 0.0;
  orientation.GetRotMat().ToEulerAnglesXYZ(x, y, z);
  return z;
}

// The last pixel index is included, hence width - 1 and height - 1. A NaN coordinate fails the
// comparisons, so such a projection counts as outside.
bool InsideRaster(const Wml::Point2<double>& p, int width, int height) {
  return p.X() >= 0.0 && p.X() <= width - 1 && p.Y() >= 0.0 && p.Y() <= height - 1;
}

// The overlap of two quadrilaterals in plan; false when they do not overlap. min/max: the bounds of
// the overlap's first contour.
bool QuadOverlap(const std::vector<cv::Point2d>& a, const std::vector<cv::Point2d>& b, cv::Point2d& min,
                 cv::Point2d& max) {
  // Exactly four corners are read from each vector, so both must hold at least four.
  Wml::Point2<double> va[4], vb[4];
  for (int i = 0; i < 4; ++i) {
    va[i] = Wml::Point2<double>(a[static_cast<size_t>(i)].x, a[static_cast<size_t>(i)].y);
    vb[i] = Wml::Point2<double>(b[static_cast<size_t>(i)].x, b[static_cast<size_t>(i)].y);
  }
  const CPgon overlap = CPgon(va, 4) & CPgon(vb, 4);
  const Wml::Point2<double>* vertices = nullptr;
  int count = 0;
  if (overlap.IsEmpty() || !overlap.GetContour(0, vertices, count) || count < 1) return false;
  min = max = cv::Point2d(vertices[0].X(), vertices[0].Y());
  for (int i = 1; i < count; ++i) {
    min.x = std::min(min.x, vertices[i].X());
    min.y = std::min(min.y, vertices[i].Y());
    max.x = std::max(max.x, vertices[i].X());
    max.y = std::max(max.y, vertices[i].Y());
  }
  return true;
}

// The corner order matters: PerspectiveTransform pairs corners by index, so source and target must
// both start from this list.
std::vector<cv::Point2d> Corners(double width, double height) {
  return {{0, 0}, {width, 0}, {width, height}, {0, height}};
}

// The shift is added after the mapping, so it moves the result in the target image and does not
// alter the homography's own effect.
std::vector<cv::Point2d> Mapped(const cv::Matx33d& m, const std::vector<cv::Point2d>& points,
                                const cv::Point2d& shift = cv::Point2d()) {
  std::vector<cv::Point2d> result;
  for (const cv::Point2d& p : points) result.push_back(MapPoint(m, p) + shift);
  return result;
}

// getPerspectiveTransform accepts only single-precision points, so the double coordinates are
// narrowed here.
std::vector<cv::Point2f> AsFloat(const std::vector<cv::Point2d>& points) {
  return std::vector<cv::Point2f>(points.begin(), points.end());
}

// Solves the homography from exactly four point pairs; swapping the arguments gives the opposite
// direction.
cv::Matx33d PerspectiveTransform(const std::vector<cv::Point2d>& from, const std::vector<cv::Point2d>& to) {
  return cv::Matx33d(cv::getPerspectiveTransform(AsFloat(from), AsFloat(to)));
}

// A new image of `size` (depth and channels of `image`) with `image` warped by the homography
// (bilinear, 0 outside).
IplImage* Warped(IplImage* image, const cv::Matx33d& homography, const cv::Size& size) {
  IplImage* result = cvCreateImage(cvSize(size.width, size.height), image->depth, image->nChannels);
  // The header shares the pixels of result, and its size and type already match what
  // warpPerspective produces, so the warp writes straight into the image that is returned. The
  // caller owns that image.
  cv::Mat target = cv::cvarrToMat(result);
  cv::warpPerspective(cv::cvarrToMat(image), target, cv::Mat(homography), size, cv::INTER_LINEAR,
                      cv::BORDER_CONSTANT, cv::Scalar::all(0));
  return result;
}

// A quarter turn counter-clockwise of *image, which it replaces; the pixel maps go to forward and
// inverse.
bool TurnQuarter(IplImage*& image, cv::Matx33d& forward, cv::Matx33d& inverse) {
  // These headers point at the matrices' own storage, so RotateImage fills forward and inverse
  // directly, without a copy back.
  CvMat forwardHeader = cvMat(3, 3, CV_64FC1, forward.val);
  CvMat inverseHeader = cvMat(3, 3, CV_64FC1, inverse.val);
  IplImage* turned = RotateImage(image, -kPi / 2, &forwardHeader, &inverseHeader, 1);
  if (!turned) return false;
  // The old image is released only once the turned one exists; on failure the caller still holds
  // its original.
  cvReleaseImage(&image);
  image = turned;
  return true;
}

}  // namespace

// Sample pixels seen by both images: full-image pixels and reduced window pixels.
struct CTilePairRectifier::Correspondences {
  std::vector<cv::Point2d> left, right;  // full-image pixels
  cv::Point2d rightMin;                  // the right window starts here and takes the left window's size
  // All four vectors run in parallel: entry i of each belongs to the same sample. Code that drops
  // or reorders entries must do so in all of them.
  std::vector<cv::Point2d> leftWindow, rightWindow;  // window pixels (reduced, turned when turned)
};

CTilePairRectifier::CTilePairRectifier(const CArray<Wml::Point3<double>>& samples, int rasterFactor,
                                       RectificationAlgo algo, const CPairWindowReader& reader,
                                       PairRectifierOptions options)
    : m_Samples(samples),
      m_Factor(std::max(1, rasterFactor)),
      m_Algo(algo),
      m_Reader(reader),
      m_Options(options) {}

CTilePairRectifier::~CTilePairRectifier() { cvReleaseImage(&m_LeftWindowCache); }

bool CTilePairRectifier::ChooseMethod(RectificationAlgo algo, const imageStruct& left,
                                      const imageStruct& right, int& method, bool& turned) {
  turned = false;
  // The plain choice is settled before the orientations are touched.
  if (algo == RECTIFICATION_PLAIN) {
    method = 0;
    return true;
  }
  if (algo != RECTIFICATION_AUTO && algo != RECTIFICATION_TURNED) return false;
  // Does the baseline run along both images' rows? Headings may differ by a half turn.
  const Wml::Point3<double> pi = left.pOrientation->GetN(), pj = right.pOrientation->GetN();
  const double azimuth = std::atan2(pj.Y() - pi.Y(), pj.X() - pi.X());
  const double kL = Heading(*left.pOrientation), kR = Heading(*right.pOrientation);
  // The two headings are compared without the half-turn allowance applied to d2 and d3, so cameras
  // facing opposite ways do not count as lying along the rows.
  const double d1 = WrapAngle(std::fabs(kL - kR));
  double d2 = WrapAngle(std::fabs(kL - azimuth)), d3 = WrapAngle(std::fabs(kR - azimuth));
  // A baseline has no preferred direction along the rows: a heading of 175 degrees against an
  // azimuth of 0 gives 175, which folds to 5 and passes the 20 degree limit.
  if (d2 > kHeadingLimit) d2 = std::fabs(kPi - d2);
  if (d3 > kHeadingLimit) d3 = std::fabs(kPi - d3);
  const bool alongRows = d1 <= kHeadingLimit && d2 <= kHeadingLimit && d3 <= kHeadingLimit;
  if (algo == RECTIFICATION_AUTO) {
    method = alongRows ? 1 : 0;
  } else {
    method = 1;
    turned = !alongRows;
  }
  return true;
}

// Example with factor 4 and bounds 1003.7 x 502.9: the width truncates to 1003 and drops to 1000,
// w is 250 and drops to 248, and Wf is set back to 992 so that it is exactly 4 times w. H stays
// 502 and h is 125.
void CTilePairRectifier::WindowSize(double leftWidth, double leftHeight, int factor, int& Wf, int& H, int& w,
                                    int& h) {
  const int wL = static_cast<int>(leftWidth);
  H = static_cast<int>(leftHeight);
  Wf = wL - wL % 4;
  w = Wf / factor;
  h = H / factor;
  if (factor != 1) {
    w -= w % 4;
    Wf = factor * w;
  }
}

bool CTilePairRectifier::PlaceWindows(const cv::Point2d& leftMin, const cv::Point2d& leftMax,
                                      const cv::Point2d& rightMin, int factor, RectifiedPair& pair) {
  pair.factor = factor;
  // The size comes from the left bounds alone; the right image contributes only its origin.
  WindowSize(leftMax.x - leftMin.x, leftMax.y - leftMin.y, factor, pair.Wf, pair.H, pair.w, pair.h);
  if (pair.w < 4 || pair.h < 4) return false;
  pair.x0L = static_cast<int>(leftMin.x);
  pair.y0L = static_cast<int>(leftMin.y);
  pair.x0R = static_cast<int>(rightMin.x);
  pair.y0R = static_cast<int>(rightMin.y);
  return true;
}

void CTilePairRectifier::ProjectLeft(const imageStruct& left) {
  // The projections are reused while the left index stays the same, so the samples and that
  // image's orientation must not change during the life of this object.
  if (m_ProjectedLeft == left.index) return;
  const fenx::COrientation& orientation = *left.pOrientation;
  const int width = orientation.GetRasterWidth(), height = orientation.GetRasterHeight();
  const INT_PTR count = m_Samples.GetSize();
  // One entry per sample, inside or not, so that FindCorrespondences can use the same index into
  // m_Samples.
  m_LeftInside.assign(static_cast<size_t>(count), 0);
  m_LeftPixels.assign(static_cast<size_t>(count), cv::Point2d());
  m_LeftInsideCount = 0;
  for (INT_PTR i = 0; i < count; ++i) {
    const Wml::Point2<double> pixel = orientation.Pt3dToPix(m_Samples[i]);
    if (!InsideRaster(pixel, width, height)) continue;
    const cv::Point2d p(pixel.X(), pixel.Y());
    m_LeftInside[static_cast<size_t>(i)] = 1;
    m_LeftPixels[static_cast<size_t>(i)] = p;
    // The first sample inside seeds the bounds; otherwise the minimum would keep the value of an
    // earlier left image. The bounds cover all samples the left image sees, whichever right image
    // follows, so the left window is the same for each of its pairs.
    if (m_LeftInsideCount++ == 0) m_LeftMin = m_LeftMax = p;
    m_LeftMin = cv::Point2d(std::min(m_LeftMin.x, p.x), std::min(m_LeftMin.y, p.y));
    m_LeftMax = cv::Point2d(std::max(m_LeftMax.x, p.x), std::max(m_LeftMax.y, p.y));
  }
  m_ProjectedLeft = left.index;
}

// Keeps the samples that ProjectLeft found inside the left image and that also fall inside the
// right one; ProjectLeft must have run for the same pair's left image. When it returns false,
// found still holds the matches, whose number goes into the failure message.
bool CTilePairRectifier::FindCorrespondences(const imageStruct& right, Correspondences& found) const {
  const fenx::COrientation& orientation = *right.pOrientation;
  const int width = orientation.GetRasterWidth(), height = orientation.GetRasterHeight();
  for (size_t i = 0; i < m_LeftInside.size(); ++i) {
    if (!m_LeftInside[i]) continue;
    const Wml::Point2<double> pixel = orientation.Pt3dToPix(m_Samples[static_cast<INT_PTR>(i)]);
    if (!InsideRaster(pixel, width, height)) continue;
    const cv::Point2d p(pixel.X(), pixel.Y());
    // Only samples seen by both images move this minimum, unlike the left bounds.
    if (found.right.empty()) found.rightMin = p;
    found.rightMin = cv::Point2d(std::min(found.rightMin.x, p.x), std::min(found.rightMin.y, p.y));
    found.left.push_back(m_LeftPixels[i]);
    found.right.push_back(p);
  }
  return static_cast<int>(found.left.size()) >= kMinCorrespondences;
}

// The cache is looked up by image index alone, without comparing rect. That works because
// ProjectLeft gives one left image the same bounds for each pair and the factor is fixed.
bool CTilePairRectifier::ReadLeftWindow(const imageStruct& left, const CvRect& rect, RectifiedPair& pair) {
  pair.leftWindow = cvCreateImage(cvSize(pair.w, pair.h), IPL_DEPTH_8U, 3);
  if (left.index == m_RememberedLeft && m_LeftWindowCache) {
    // The pair gets its own copy, since RectifyOntoLeft may replace the pair's window by a turned
    // one.
    cvCopy(m_LeftWindowCache, pair.leftWindow);
    return true;
  }
  if (!m_Reader.Read(left, rect, pair.leftWindow)) return false;
  cvReleaseImage(&m_LeftWindowCache);
  // The clone is taken before any turning, so the cache holds the window as read. A failed read
  // returns earlier and leaves the previous cache in place.
  m_LeftWindowCache = cvCloneImage(pair.leftWindow);
  m_RememberedLeft = left.index;
  return true;
}

// Wraps RectifyPair so that its many early returns need no cleanup of their own: whatever the pair
// held before is released first, and whatever a failed attempt left in it is released afterwards.
CStatus CTilePairRectifier::Rectify(const imageStruct& left, const imageStruct& right, RectifiedPair& pair,
                                    CTileTrace& trace) {
  pair.Release();
  CStatus rectified = RectifyPair(left, right, pair, trace);
  if (!rectified) pair.Release();
  return rectified;
}

CStatus CTilePairRectifier::RectifyPair(const imageStruct& left, const imageStruct& right,
                                        RectifiedPair& pair, CTileTrace& trace) {
  if (!left.pOrientation || !right.pOrientation) return CStatus::Failed("an image has no orientation");
  // An unknown choice is remembered here but reported only after the windows are read, so a pair
  // with too few samples or an unreadable window fails with that reason instead.
  const bool knownMethod = ChooseMethod(m_Algo, left, right, pair.method, pair.turned);

  ProjectLeft(left);
  Correspondences found;
  if (!FindCorrespondences(right, found))
    return CStatus::Failed("too few correspondences (" + std::to_string(found.left.size()) +
                           " reference samples seen by both images, " + std::to_string(kMinCorrespondences) +
                           " needed)");
  trace.Step("Overlap Defined");
  trace.Refresh();

  // PlaceWindows must stay first in the condition, because it sets the pair.w and pair.h that the
  // other tests compare.
  if (!PlaceWindows(m_LeftMin, m_LeftMax, found.rightMin, m_Factor, pair) ||
      pair.w < m_Options.minReducedWindow || pair.h < m_Options.minReducedWindow)
    return CStatus::Failed("the window is too small");
  pair.leftWidth = left.pOrientation->GetRasterWidth();
  pair.leftHeight = left.pOrientation->GetRasterHeight();
  pair.rightWidth = right.pOrientation->GetRasterWidth();
  pair.rightHeight = right.pOrientation->GetRasterHeight();

  // The right window always takes the left window's size.
  if (!ReadLeftWindow(left, cvRect(pair.x0L, pair.y0L, pair.Wf, pair.H), pair))
    return CStatus::Failed("the window of " + left.name.ToStdString() + " cannot be read");
  IplImage* rightWindow = cvCreateImage(cvSize(pair.w, pair.h), IPL_DEPTH_8U, 3);
  // Declared right after the image is made, so every later return frees it, also after
  // RectifyOntoLeft has swapped it for a turned one.
  const CImageGuard rightGuard(rightWindow);
  if (!m_Reader.Read(right, cvRect(pair.x0R, pair.y0R, pair.Wf, pair.H), rightWindow))
    return CStatus::Failed("the window of " + right.name.ToStdString() + " cannot be read");
  trace.Step("Images Loaded");
  trace.Refresh();
  if (!knownMethod) return CStatus::Failed("unknown rectification method");

  const double f = m_Factor;
  for (size_t i = 0; i < found.left.size(); ++i) {
    // Converts full-image pixels to reduced window pixels. With factor 4 and a window origin of
    // 1000, a sample at x = 1010.5 lands at 10.5 / 4 = 2.625.
    found.leftWindow.emplace_back((found.left[i].x - pair.x0L) / f, (found.left[i].y - pair.y0L) / f);
    found.rightWindow.emplace_back((found.right[i].x - pair.x0R) / f, (found.right[i].y - pair.y0R) / f);
  }

  bool ok = false;
  try {
    // The plain method takes the points as they are, while RectifyOntoLeft may turn the points and
    // the right window in place, so neither should be reused as unturned afterwards.
    ok =
        pair.method == 0 ? RectifyPlain(pair, found, rightWindow) : RectifyOntoLeft(pair, found, rightWindow);
  } catch (const cv::Exception&) {
    ok = false;  // OpenCV refused the geometry: the pair is skipped
  }
  if (!ok)
    return CStatus::Failed(
        "the rectification failed (no fundamental matrix, or the rectified windows do not fit)");
  trace.Step("Images Rectified");
  trace.Refresh();
  return CStatus::Ok();
}

bool CTilePairRectifier::RectifyPlain(RectifiedPair& pair, const Correspondences& found,
                                      IplImage* rightWindow) const {
  // The right transform is needed only while warping; the pair keeps its inverse, so this one is
  // dropped.
  cv::Matx33d MR;
  return RectifyWindows(found.leftWindow, found.rightWindow, rightWindow, pair, MR,
                        m_Options.reducedRectifySize);
}

// Checks the inputs and turns OpenCV's exceptions into a plain false, so callers without a try
// block can use it. The work is done in RectifyWindowsPlain.
bool CTilePairRectifier::RectifyWindows(const std::vector<cv::Point2d>& leftPoints,
                                        const std::vector<cv::Point2d>& rightPoints, IplImage* rightWindow,
                                        RectifiedPair& pair, cv::Matx33d& MR, bool reducedRectifySize) {
  if (!pair.leftWindow || !rightWindow || leftPoints.size() != rightPoints.size()) return false;
  try {
    return RectifyWindowsPlain(leftPoints, rightPoints, rightWindow, pair, MR, reducedRectifySize);
  } catch (const cv::Exception&) {
    // A throw between the two warps would leave one rectified image without its partner, so both
    // are released; cvReleaseImage also resets the pointers to null.
    cvReleaseImage(&pair.rectLeft);
    cvReleaseImage(&pair.rectRight);
    return false;  // OpenCV refused the geometry
  }
}

bool CTilePairRectifier::RectifyWindowsPlain(const std::vector<cv::Point2d>& leftPoints,
                                             const std::vector<cv::Point2d>& rightPoints,
                                             IplImage* rightWindow, RectifiedPair& pair, cv::Matx33d& MR,
                                             bool reducedRectifySize) {
  std::vector<uchar> status;
  const cv::Mat F = cv::findFundamentalMat(AsFloat(leftPoints), AsFloat(rightPoints), cv::FM_LMEDS,
                                           kFundamentalThreshold, kFundamentalConfidence, status);
  // OpenCV returns an empty matrix when it finds no solution, and can stack several 3 x 3
  // solutions when given just seven points; both are refused.
  if (F.rows != 3 || F.cols != 3) return false;
  std::vector<cv::Point2f> leftInliers, rightInliers;
  // Only the pairs the median estimate accepted go on to the rectification, so stray samples do
  // not bend the homographies.
  for (size_t i = 0; i < status.size(); ++i) {
    if (!status[i]) continue;
    leftInliers.emplace_back(leftPoints[i]);
    rightInliers.emplace_back(rightPoints[i]);
  }
  cv::Mat H1, H2;
  const cv::Size size = reducedRectifySize ? cv::Size(pair.w, pair.h) : cv::Size(pair.Wf, pair.H);
  if (!cv::stereoRectifyUncalibrated(leftInliers, rightInliers, F, size, H1, H2, kRectifyThreshold))
    return false;
  const cv::Matx33d h1(H1), h2(H2);

  const double w = pair.w, h = pair.h;
  cv::Point2d min, max;
  // The overlap is taken between pixel centres, hence w - 1 and h - 1, while the transforms below
  // are built from the full w x h corners.
  if (!QuadOverlap(Mapped(h1, Corners(w - 1, h - 1)), Mapped(h2, Corners(w - 1, h - 1)), min, max))
    return false;
  const std::vector<cv::Point2d> source = Corners(w, h);
  // Both images are shifted by the same -min. This puts the overlap at the origin of the output
  // and keeps corresponding points on a common row; separate shifts would break that.
  const std::vector<cv::Point2d> rightTarget = Mapped(h2, source, -min);
  // The + 1 turns a distance between pixel centres into a pixel count: an overlap from 0 to 99 is
  // 100 pixels wide.
  const double width = std::nearbyint(max.x - min.x + 1), height = std::nearbyint(max.y - min.y + 1);
  // The negated comparisons also refuse a NaN area. A 400 x 300 window has 120000 pixels, so
  // rectified areas from 30000 to 480000 are accepted.
  if (!(width * height >= kMinAreaShare * w * h) || !(width * height <= kMaxAreaShare * w * h)) return false;
  pair.ML = PerspectiveTransform(source, Mapped(h1, source, -min));
  MR = PerspectiveTransform(source, rightTarget);
  // The inverse is solved from the same four corners with the roles swapped, not by inverting MR.
  pair.MRinv = PerspectiveTransform(rightTarget, source);
  const cv::Size rectified(static_cast<int>(width), static_cast<int>(height));
  // Both warps use one output size, so row r of the left image corresponds to row r of the right
  // one.
  pair.rectLeft = Warped(pair.leftWindow, pair.ML, rectified);
  pair.rectRight = Warped(rightWindow, MR, rectified);
  return true;
}

// The right window is taken by reference because turning replaces the image; the caller's guard
// then frees the new one.
bool CTilePairRectifier::RectifyOntoLeft(RectifiedPair& pair, Correspondences& found,
                                         IplImage*& rightWindow) const {
  if (pair.turned) {
    if (!TurnQuarter(pair.leftWindow, pair.leftTurn, pair.leftTurnInverse) ||
        !TurnQuarter(rightWindow, pair.rightTurn, pair.rightTurnInverse))
      return false;
    // The points must follow the pixels: after the turn, both the fundamental matrix and the
    // homography are worked out in turned window coordinates.
    for (cv::Point2d& p : found.leftWindow) p = MapPoint(pair.leftTurn, p);
    for (cv::Point2d& p : found.rightWindow) p = MapPoint(pair.rightTurn, p);
  }
  // The right points come first, so the matrix relates right to left. The matches and image sizes
  // handed to CPairRectification below keep that order; changing one of them alone would reverse
  // the mapping.
  const cv::Mat F = cv::findFundamentalMat(AsFloat(found.rightWindow), AsFloat(found.leftWindow),
                                           cv::FM_LMEDS, kFundamentalThreshold, kFundamentalConfidence);
  if (F.rows != 3 || F.cols != 3) return false;

  // The homography that carries the right window onto the left one (the right window is the first
  // image of the pair rectification).
  CDoubleMatrix fundamental(3, 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      fundamental(static_cast<size_t>(r), static_cast<size_t>(c)) = F.at<double>(r, c);
  std::vector<PointMatch> matches;
  // No inlier mask is requested above, so all correspondences are passed on here, unlike in method
  // 0.
  for (size_t i = 0; i < found.leftWindow.size(); ++i)
    matches.push_back(
        {found.rightWindow[i].x, found.rightWindow[i].y, found.leftWindow[i].x, found.leftWindow[i].y});
  // Sizes are read from the image and not from pair.w and pair.h, because a quarter turn swaps
  // width and height.
  const int width = pair.leftWindow->width, height = pair.leftWindow->height;
  std::unique_ptr<CDoubleMatrix> homography;
  {
    // Without a configured mutex this lock stays empty and locks nothing. The braces end the
    // locked section once the homography has been fetched, so the warping runs outside it.
    std::unique_lock<std::mutex> lock;
    if (m_Options.rectificationLock) lock = std::unique_lock<std::mutex>(*m_Options.rectificationLock);
    const CPairRectification rectification(rightWindow->width, rightWindow->height, width, height,
                                           &fundamental, &matches);
    homography = rectification.GetHomography();
  }
  if (!homography) return false;
  cv::Matx33d MR;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) MR(r, c) = (*homography)(static_cast<size_t>(r), static_cast<size_t>(c));
  // The scaling below divides by this element, and a NaN or infinite entry would spoil the warp,
  // so such homographies are refused first.
  if (MR(2, 2) == 0.0 || !cv::checkRange(cv::Mat(MR))) return false;
  // A homography is defined only up to scale; setting its last element to 1 fixes that scale
  // before the inverse is taken.
  MR *= 1.0 / MR(2, 2);
  pair.MRinv = MR.inv();

  cv::Point2d min, max;
  const std::vector<cv::Point2d> corners = Corners(width - 1, height - 1);
  // The overlap serves only as a test here: min and max are not used, since both results keep the
  // window's size and the left one its position.
  if (!QuadOverlap(corners, Mapped(MR, corners), min, max)) return false;
  // A clone, not the same pointer, so that the pair's window and its rectified image can each be
  // released on their own.
  pair.rectLeft = cvCloneImage(pair.leftWindow);
  // Right pixels mapped beyond the window are cut off, and places no right pixel reaches are 0.
  pair.rectRight = Warped(rightWindow, MR, cv::Size(rightWindow->width, rightWindow->height));
  return true;
}
