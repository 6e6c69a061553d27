// Rectification of the stereo pair of a tile of rational polynomial images.
#include "engine/reconstruction/pipelines/CRpcPairRectifier.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <mutex>
#include <opencv2/core.hpp>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CPairImageCache.h"
#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/pipelines/CRpcTileModels.h"
#include "engine/reconstruction/stages/CPairWindowReader.h"
#include "engine/reconstruction/stages/CTilePairRectifier.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/reconstruction/stages/RectifiedPair.h"
#include "engine/stereo/geometry/RefinePairRectification.h"
#include "platform/photogrammetry/GDALExtractROI.h"

namespace {

constexpr int kWindowChannels = 3;
// The refinement correlates the rectified images themselves.
constexpr double kRefinementScale = 1.0;

// Both ends count as inside: with a width of 100, x may run from 0 to 99, and 99.5 is outside. A
// NaN coordinate fails the comparisons and is outside too.
bool InsideRaster(const Wml::Point2<double>& p, int width, int height) {
  return p.X() >= 0.0 && p.X() <= width - 1 && p.Y() >= 0.0 && p.Y() <= height - 1;
}

// The 3 x 3 form of a 2 x 3 (affine) or 3 x 3 float or double matrix.
cv::Matx33d Homogeneous(const CvMat* matrix) {
  // This header shares the matrix's data; convertTo then makes a copy in doubles, so the source
  // stays as it was. The result starts as the identity, so a 2 x 3 matrix gets the bottom row 0 0
  // 1.
  const cv::Mat m = cv::cvarrToMat(matrix);
  cv::Mat wide;
  m.convertTo(wide, CV_64F);
  cv::Matx33d result = cv::Matx33d::eye();
  for (int r = 0; r < wide.rows && r < 3; ++r)
    for (int c = 0; c < 3; ++c) result(r, c) = wide.at<double>(r, c);
  return result;
}

// The caller owns the new matrix and must release it with cvReleaseMat.
CvMat* NewMatrix(const cv::Matx33d& m) {
  CvMat* result = cvCreateMat(3, 3, CV_64FC1);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) cvmSet(result, r, c, m(r, c));
  return result;
}

// The six matrices of one refinement, released at the end of the pair.
struct RefinementMatrices {
  // The slots start as null, so releasing is harmless for those that the refinement did not fill.
  CvMat* slots[6] = {};  // right affine, its reverse, left forward, its reverse, right forward, its reverse
  ~RefinementMatrices() {
    for (CvMat*& slot : slots) cvReleaseMat(&slot);
  }
};

}  // namespace

// The marker value lets Measured tell a disparity that was never set from a real one, zero
// included.
RpcRefinement::RpcRefinement()
    : lowDisparity(kDisparityNotMeasured),
      highDisparity(kDisparityNotMeasured),
      medianDisparity(kDisparityNotMeasured) {}

bool RpcRefinement::Measured() const {
  // Both ends of the range are needed; the median is not looked at.
  return lowDisparity != kDisparityNotMeasured && highDisparity != kDisparityNotMeasured;
}

// A factor below 1 is raised to 1, because the window coordinates are later divided by it. The
// cache may be null: the window reads then fail, and the pair with them.
CRpcPairRectifier::CRpcPairRectifier(const CArray<Wml::Point3<double>>& samples, int rasterFactor,
                                     int windowDepth, RectificationAlgo algo, CRpcTileModels& models,
                                     CPairImageCache* cache)
    : m_Samples(samples),
      m_Factor(std::max(1, rasterFactor)),
      m_Depth(windowDepth),
      m_Algo(algo),
      m_Models(models),
      m_Cache(cache) {}

// Asks the cache first and follows what it holds: a whole image is cut in memory, a dataset is
// read through GDAL. An image the cache does not know, or has neither form of, counts as a failed
// read.
bool CRpcPairRectifier::ReadWindow(CPairImageCache* cache, const imageStruct& image, const CvRect& rect,
                                   IplImage* window) {
  GDALDataset* dataset = nullptr;
  IplImage* whole = nullptr;
  if (!cache || !cache->Lookup(image.index, &dataset, &whole)) return false;
  // A cache that holds images whole holds them in 8-bit colour: cut like the frame pipelines' windows.
  if (whole)
    return window->depth == IPL_DEPTH_8U && CPairWindowReader(cache, false).Read(image, rect, window);
  if (!dataset) return false;
  // The window's depth picks the mode: an 8-bit window takes the colour extraction, any other
  // depth the raw values.
  const double mode = window->depth == IPL_DEPTH_8U ? kExtractColour8 : kExtractRaw;
  std::lock_guard<std::mutex> lock(CriticalSections::GdalRead);
  return GDALExtractROI(dataset, window, &rect, mode, nullptr) == 1;
}

// Changes the two matrices so that they include the refinement. It is applied after the
// rectification, so it multiplies the left matrix from the left, and its inverse multiplies MRinv
// from the right, since the inverse of A * R is R^-1 * A^-1. On the right side one correction is
// used: the affine one if there is one, else the forward one.
void CRpcPairRectifier::FoldRefinement(const CvMat* leftForward, const CvMat* rightAffineInverse,
                                       const CvMat* rightInverse, cv::Matx33d& ML, cv::Matx33d& MRinv) {
  if (leftForward) ML = Homogeneous(leftForward) * ML;
  if (rightAffineInverse)
    MRinv = MRinv * Homogeneous(rightAffineInverse);
  else if (rightInverse)
    MRinv = MRinv * Homogeneous(rightInverse);
}

quivane::CStatus CRpcPairRectifier::Rectify(const imageStruct& left, const imageStruct& right,
                                            RectifiedPair& pair, RpcRefinement& refinement,
                                            CTileTrace& trace) {
  // Cleared first, so that on failure the caller finds neither an earlier pair's images nor its
  // disparities.
  pair.Release();
  refinement = RpcRefinement();
  const bool rectified = RectifyPair(left, right, pair, refinement, trace);
  if (!rectified) pair.Release();
  // The point lists serve a single pair. They must be empty at the next call, because RectifyPair
  // appends to them and takes an empty m_Right as the sign that rightMin has no value yet.
  m_Left.clear();
  m_Right.clear();
  m_LeftWindow.clear();
  m_RightWindow.clear();
  if (rectified) return quivane::CStatus::Ok();
  return quivane::CStatus::Failed(
      "the rectification failed (too few correspondences, a window that cannot be read, or no geometry)");
}

bool CRpcPairRectifier::RectifyPair(const imageStruct& left, const imageStruct& right, RectifiedPair& pair,
                                    RpcRefinement& refinement, CTileTrace& trace) {
  // Only the plain rectification suits these images; the turned ones are refused at once.
  if (m_Algo == RECTIFICATION_AUTO || m_Algo == RECTIFICATION_TURNED) return false;

  // The right window starts at rightMin and takes the left window's size.
  cv::Point2d leftMin, leftMax, rightMin;
  int leftInside = 0;
  std::vector<Wml::Point2<double>> leftPixels(static_cast<size_t>(m_Samples.GetSize()));
  // Marks the samples that fall inside the left image, so that the second pass tries just these in
  // the right one.
  std::vector<char> inLeft(leftPixels.size(), 0);
  for (INT_PTR i = 0; i < m_Samples.GetSize(); ++i) {
    Wml::Point2<double>& p = leftPixels[static_cast<size_t>(i)];
    // Model 0 belongs to the left image and model 1, used in the second pass, to the right.
    if (!m_Models.GroundToImage(0, m_Samples[i], p) || !InsideRaster(p, left.width, left.height)) continue;
    inLeft[static_cast<size_t>(i)] = 1;
    const cv::Point2d q(p.X(), p.Y());
    // The first point inside sets both corners; starting from (0, 0) would stretch the window to
    // the image's corner. The corners cover each sample the left image sees, whether or not the
    // right one sees it.
    if (leftInside++ == 0) leftMin = leftMax = q;
    leftMin = cv::Point2d(std::min(leftMin.x, q.x), std::min(leftMin.y, q.y));
    leftMax = cv::Point2d(std::max(leftMax.x, q.x), std::max(leftMax.y, q.y));
  }
  for (INT_PTR i = 0; i < m_Samples.GetSize(); ++i) {
    Wml::Point2<double> p;
    if (!inLeft[static_cast<size_t>(i)] || !m_Models.GroundToImage(1, m_Samples[i], p) ||
        !InsideRaster(p, right.width, right.height))
      continue;
    const cv::Point2d q(p.X(), p.Y());
    if (m_Right.empty()) rightMin = q;
    rightMin = cv::Point2d(std::min(rightMin.x, q.x), std::min(rightMin.y, q.y));
    const Wml::Point2<double>& l = leftPixels[static_cast<size_t>(i)];
    // Both lists grow together, so equal positions in m_Left and m_Right belong to the same ground
    // sample.
    m_Left.emplace_back(l.X(), l.Y());
    m_Right.push_back(q);
  }
  // Tested before any window is placed or allocated, so that a poor overlap costs no image reads.
  if (static_cast<int>(m_Left.size()) < kMinCorrespondences) return false;
  trace.Step("Overlap Defined");
  trace.Refresh();

  pair.method = 0;
  if (!CTilePairRectifier::PlaceWindows(leftMin, leftMax, rightMin, m_Factor, pair)) return false;
  pair.leftWidth = left.width;
  pair.leftHeight = left.height;
  pair.rightWidth = right.width;
  pair.rightHeight = right.height;

  // The right window always takes the left window's size.
  pair.leftWindow = cvCreateImage(cvSize(pair.w, pair.h), m_Depth, kWindowChannels);
  IplImage* rightWindow = cvCreateImage(cvSize(pair.w, pair.h), m_Depth, kWindowChannels);
  // The rectangles are in full-resolution pixels, while the images they fill have the reduced size
  // w x h. The right window is not read when the left one fails.
  const bool read = ReadWindow(m_Cache, left, cvRect(pair.x0L, pair.y0L, pair.Wf, pair.H), pair.leftWindow) &&
                    ReadWindow(m_Cache, right, cvRect(pair.x0R, pair.y0R, pair.Wf, pair.H), rightWindow);
  if (read) {
    trace.Step("Images Loaded");
    trace.Refresh();
  }
  bool rectified = false;
  // The turned algorithms were refused at the top; any other value that is not the plain one ends
  // here without a rectification.
  if (read && m_Algo == RECTIFICATION_PLAIN) {
    const double f = m_Factor;
    for (size_t i = 0; i < m_Left.size(); ++i) {
      // From full-resolution pixels to window pixels: with a factor of 4 and a window that starts
      // at x = 1000, a point at x = 1200 lands at 50.
      m_LeftWindow.emplace_back((m_Left[i].x - pair.x0L) / f, (m_Left[i].y - pair.y0L) / f);
      m_RightWindow.emplace_back((m_Right[i].x - pair.x0R) / f, (m_Right[i].y - pair.y0R) / f);
    }
    cv::Matx33d MR;
    rectified = CTilePairRectifier::RectifyWindows(m_LeftWindow, m_RightWindow, rightWindow, pair, MR);
    // The outcome of the refinement does not decide the pair's: when it fails, the plain
    // rectification stands.
    if (rectified) Refine(pair, MR, refinement);
  }
  // Released whether or not the rectification worked. The left window belongs to the pair and
  // stays with it, or goes when Rectify releases a failed pair.
  cvReleaseImage(&rightWindow);
  if (!rectified) return false;
  trace.Step("Images Rectified");
  trace.Refresh();
  return true;
}

// Measures how well the two rectified images line up and folds the correction into the pair's
// matrices. The images keep their places in the pair; the refinement gets their pointers through a
// local array.
void CRpcPairRectifier::Refine(RectifiedPair& pair, const cv::Matx33d& MR, RpcRefinement& refinement) const {
  std::vector<RpcCorrespondence> correspondences;
  correspondences.reserve(m_LeftWindow.size());
  for (size_t i = 0; i < m_LeftWindow.size(); ++i)
    correspondences.emplace_back(Wml::Point2<double>(m_LeftWindow[i].x, m_LeftWindow[i].y),
                                 Wml::Point2<double>(m_RightWindow[i].x, m_RightWindow[i].y));
  IplImage* images[2] = {pair.rectLeft, pair.rectRight};
  // The C interface takes CvMat, so it works on copies; the pair's own matrices change in
  // FoldRefinement alone.
  CvMat* ML = NewMatrix(pair.ML);
  CvMat* MRm = NewMatrix(MR);
  RefinementMatrices m;
  refinement.refined =
      RefinePairRectification(correspondences, images, kRefinementScale, ML, MRm, &m.slots[0], &m.slots[1],
                              &m.slots[2], &m.slots[3], &m.slots[4], &m.slots[5], &refinement.lowDisparity,
                              &refinement.highDisparity, &refinement.medianDisparity) != 0;
  cvReleaseMat(&ML);
  cvReleaseMat(&MRm);
  // Slot 2 is the left forward matrix, slot 1 the reverse of the right affine one and slot 5 the
  // reverse of the right forward one. They are folded before m goes out of scope and releases
  // them.
  if (refinement.refined) FoldRefinement(m.slots[2], m.slots[1], m.slots[5], pair.ML, pair.MRinv);
}
