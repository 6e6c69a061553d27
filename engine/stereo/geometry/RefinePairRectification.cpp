// Rectification of a rational-polynomial image pair from its own content.
#include "engine/stereo/geometry/RefinePairRectification.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/stereo/geometry/CorrelationMatching.h"

namespace {

// First matching stage, around the caller's correspondences.
const cv::Size kTemplateSize(36, 36);
// In pixels of the scaled grey images. With the 36 x 36 template, the match can move about (108 -
// 36) / 2 = 36 columns and 18 rows either way from the expected position.
const cv::Size kSearchSize(108, 72);
constexpr double kThreshold = 0.5;
// Below this share of correspondences found, the coarse grid of the fall-back takes over.
constexpr double kFallbackShare = 0.3;
constexpr int kGridCells = 9;
const cv::Size kGridTemplateSize(64, 64);
// Reaches (320 - 64) / 2 = 128 pixels each way, so the coarse grid can find offsets well beyond
// the first stage.
const cv::Size kGridSearchSize(320, 320);
constexpr double kGridThreshold = 0.55;
constexpr std::size_t kMinimumGridMatches = 10;
// Once the coarse shift is taken out, about 48 columns and 24 rows each way are left to search.
constexpr int kWindowSearchWidth = 132;
constexpr int kWindowSearchHeight = 84;
// Fewer correspondences than this give no trustworthy fundamental matrix.
constexpr std::size_t kMinimumCorrespondences = 48;
// The eight-point minimum; also keeps the trimmed disparity indices inside the array.
constexpr std::size_t kMinimumInliers = 8;
constexpr double kMaximumSideRatio = 1.5;

// Parallel lists: entry i of both belongs to one correspondence, so they must grow together.
// Coordinates are in pixels of the unscaled images.
struct PointLists {
  std::vector<cv::Point2d> first;
  std::vector<cv::Point2d> second;
};

// Holds the whole result until nothing more can be refused. affine tells which matrices are
// filled: A21 and A12 when true, the four R matrices when false. disparities has one entry per
// inlier, first column minus second column after warping.
struct Refinement {
  bool affine = false;
  cv::Matx23f A21, A12;
  cv::Matx33f R1, R1inv, R2, R2inv;
  cv::Mat warpedFirst, warpedSecond;  // empty: that image stays
  std::vector<float> disparities;
};

// cvReleaseMat also nulls the caller's pointer, so a slot that is not filled later stays null
// instead of pointing at freed memory.
void ReleaseSlot(CvMat** slot) {
  if (slot != nullptr && *slot != nullptr) cvReleaseMat(slot);
}

bool ToMatx33(const CvMat* matrix, cv::Matx33d& out) {
  if (matrix == nullptr) return false;
  const cv::Mat m = cv::cvarrToMat(matrix);
  if (m.rows != 3 || m.cols != 3 || m.channels() != 1) return false;
  // The Matx constructor reads nine doubles in a row. The converted copy has that layout whatever
  // depth or row padding the caller's matrix has.
  cv::Mat asDouble;
  m.convertTo(asDouble, CV_64F);
  out = cv::Matx33d(asDouble.ptr<double>());
  return true;
}

cv::Point2d Apply(const cv::Matx33d& H, const cv::Point2d& p) {
  const cv::Vec3d q = H * cv::Vec3d(p.x, p.y, 1.0);
  return {q[0] / q[2], q[1] / q[2]};
}

// The result never shares pixels with the input. Sizes go through cvRound, which takes halves to
// the even number: 1001 columns at scale 0.5 become 500.
cv::Mat GreyCopy(const cv::Mat& image, double scale) {
  cv::Mat grey;
  switch (image.channels()) {
    case 3:
      cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
      break;
    case 4:
      cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
      break;
    default:
      grey = image.clone();
      break;
  }
  if (scale != 1.0) {
    const cv::Size size(cvRound(image.cols * scale), cvRound(image.rows * scale));
    cv::resize(grey, grey, size, 0, 0, cv::INTER_LINEAR);
  }
  return grey;
}

// Matching ran on the scaled images, so dividing by scale returns to full-size pixels: column 100
// at scale 0.5 becomes 200.
void AppendUnscaled(const std::vector<CorrelationPair>& pairs, double scale, PointLists& lists) {
  for (const CorrelationPair& pair : pairs) {
    lists.first.emplace_back(pair.first.x / scale, pair.first.y / scale);
    lists.second.emplace_back(pair.second.x / scale, pair.second.y / scale);
  }
}

// The content of `image` moved by `shift`; the uncovered border is 0.
cv::Mat Shifted(const cv::Mat& image, cv::Point shift) {
  cv::Mat moved = cv::Mat::zeros(image.size(), image.type());
  const cv::Rect bounds(0, 0, image.cols, image.rows);
  // With 100 columns and a shift of 10, columns 0 to 89 are copied to 10 to 99. A shift larger
  // than the image leaves an empty target and an all-zero result.
  const cv::Rect target = (bounds + shift) & bounds;
  if (target.area() > 0) image(target - shift).copyTo(moved(target));
  return moved;
}

// The shift of the first image that best aligns a coarse 9 x 9 grid of both images, from the
// median offset of the grid points found; false with fewer than 10 found.
bool GridShift(const cv::Mat grey[2], cv::Point& shift) {
  std::vector<CorrelationPair> grid;
  // Each image has its own cell size, so the two may differ in size. At 900 columns the step is
  // 100 and the points lie at columns 50, 150, up to 850.
  const double step[2][2] = {
      {grey[0].cols / static_cast<double>(kGridCells), grey[0].rows / static_cast<double>(kGridCells)},
      {grey[1].cols / static_cast<double>(kGridCells), grey[1].rows / static_cast<double>(kGridCells)}};
  for (int row = 0; row < kGridCells; ++row)
    for (int column = 0; column < kGridCells; ++column)
      grid.emplace_back(cv::Point2f(static_cast<float>((column + 0.5) * step[0][0]),
                                    static_cast<float>((row + 0.5) * step[0][1])),
                        cv::Point2f(static_cast<float>((column + 0.5) * step[1][0]),
                                    static_cast<float>((row + 0.5) * step[1][1])));
  std::vector<CorrelationPair> found;
  std::vector<unsigned char> status;
  MatchPointsByCorrelation(grey, grid, kGridTemplateSize, kGridSearchSize, kGridThreshold, found, &status);
  if (found.size() < kMinimumGridMatches) return false;

  std::vector<double> dx, dy;
  // found holds only the matched points, in grid order, while status covers all 81. next therefore
  // advances only on a set status, which keeps each match paired with its own grid point.
  std::size_t next = 0;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (!status[i]) continue;
    dx.push_back(found[next].first.x - grid[i].first.x);
    dy.push_back(found[next].first.y - grid[i].first.y);
    ++next;
  }
  std::sort(dx.begin(), dx.end());
  std::sort(dy.begin(), dy.end());
  // The medians keep a minority of wrong matches from steering the shift. The sign is reversed
  // because the content has to move back: if matches lie 40 columns right of their grid points,
  // the shift is -40 columns.
  shift = cv::Point(-cvRound(dx[dx.size() / 2]), -cvRound(dy[dy.size() / 2]));
  return true;
}

// When too few correspondences were confirmed, matches a dense grid of windows after aligning
// the two images by a coarse shift, and replaces the results with those matches.
void GridFallback(const cv::Mat grey[2], double scale, PointLists& results) {
  cv::Point shift;
  // Without a coarse shift the few direct matches are kept. Past this point they are dropped, so
  // the two kinds of match are never mixed.
  if (!GridShift(grey, shift)) return;
  results = PointLists();
  if (grey[0].depth() != grey[1].depth()) return;
  const cv::Mat aligned[2] = {Shifted(grey[0], shift), grey[1]};
  std::vector<CorrelationWindowPair> windows;
  MatchWindowsByCorrelation(aligned, kTemplateSize, kThreshold, windows, kWindowSearchWidth,
                            kWindowSearchHeight);
  // Takes the shift out before the scale, as the shift was measured in scaled pixels. With a shift
  // of -40 and a scale of 0.5, a match at column 100 of the aligned image was at 140 in the grey
  // one and is at 280 in full size.
  for (const CorrelationWindowPair& w : windows) {
    results.first.emplace_back((w.first.x - shift.x) / scale, (w.first.y - shift.y) / scale);
    results.second.emplace_back(w.second.x / scale, w.second.y / scale);
  }
}

// H1 and H2 take the caller's points into the frames of the two images, and scale takes them on to
// the grey copies. These positions only seed the search; the returned points are the ones
// correlation found.
PointLists FindCorrespondences(const std::vector<RpcCorrespondence>& correspondences, const cv::Mat grey[2],
                               const cv::Matx33d& H1, const cv::Matx33d& H2, double scale) {
  std::vector<CorrelationPair> mapped;
  mapped.reserve(correspondences.size());
  for (const RpcCorrespondence& c : correspondences) {
    const cv::Point2d p1 = Apply(H1, cv::Point2d(c.first.X(), c.first.Y())) * scale;
    const cv::Point2d p2 = Apply(H2, cv::Point2d(c.second.X(), c.second.Y())) * scale;
    mapped.emplace_back(cv::Point2f(p1), cv::Point2f(p2));
  }
  std::vector<CorrelationPair> found;
  MatchPointsByCorrelation(grey, mapped, kTemplateSize, kSearchSize, kThreshold, found, nullptr);
  PointLists results;
  AppendUnscaled(found, scale, results);
  // 29 of 100 found starts the fall-back, 30 of 100 does not. The test for an empty list avoids 0
  // / 0, and without any correspondences the result is simply empty.
  if (!correspondences.empty() &&
      static_cast<double>(found.size()) / static_cast<double>(correspondences.size()) < kFallbackShare)
    GridFallback(grey, scale, results);
  return results;
}

// The correspondences that fit the least-median-of-squares fundamental matrix.
bool FundamentalInliers(const PointLists& all, cv::Mat& F, PointLists& inliers) {
  std::vector<unsigned char> mask;
  // When no model is found F comes back empty, which the size test below catches. The threshold of
  // 1.0 matters to RANSAC only; least median of squares derives its own from the residuals.
  F = cv::findFundamentalMat(all.first, all.second, cv::FM_LMEDS, 1.0, 0.99, mask);
  if (F.rows != 3 || F.cols != 3 || mask.size() != all.first.size()) return false;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (!mask[i]) continue;
    inliers.first.push_back(all.first[i]);
    inliers.second.push_back(all.second[i]);
  }
  return inliers.first.size() >= kMinimumInliers;
}

// Goes round the outline, so neighbours in the list share a side. RectificationTooDistorted
// measures sides on that basis, and RefinePerspective pairs these corners with the mapped ones by
// index.
std::vector<cv::Point2f> Corners(cv::Size size) {
  const float w = static_cast<float>(size.width);
  const float h = static_cast<float>(size.height);
  return {{0.f, 0.f}, {w, 0.f}, {w, h}, {0.f, h}};
}

std::vector<cv::Point2f> MappedCorners(const cv::Matx33d& H, cv::Size size) {
  std::vector<cv::Point2f> mapped;
  for (const cv::Point2f& c : Corners(size)) mapped.emplace_back(Apply(H, cv::Point2d(c)));
  return mapped;
}

// Computed in float with the same rounded matrix that the caller receives, so the disparities
// agree with it.
cv::Point2f AffineOf(const cv::Matx23f& A, const cv::Point2d& p) {
  const float x = static_cast<float>(p.x);
  const float y = static_cast<float>(p.y);
  return {A(0, 0) * x + A(0, 1) * y + A(0, 2), A(1, 0) * x + A(1, 1) * y + A(1, 2)};
}

float PerspectiveX(const cv::Matx33f& H, const cv::Point2d& p) {
  const float x = static_cast<float>(p.x);
  const float y = static_cast<float>(p.y);
  return (H(0, 0) * x + H(0, 1) * y + H(0, 2)) / (H(2, 0) * x + H(2, 1) * y + H(2, 2));
}

// The second image warped onto the first by a least-squares affine transform.
void RefineAffine(const PointLists& inliers, const cv::Mat& second, Refinement& r) {
  // A21 takes second-image points to the first image. A12 is a fit of its own in the other
  // direction, so on noisy points it is not the exact inverse of A21. The first image is not
  // warped here.
  r.affine = true;
  r.A21 = cv::Matx23f(FitAffineLeastSquares(inliers.second, inliers.first));
  r.A12 = cv::Matx23f(FitAffineLeastSquares(inliers.first, inliers.second));
  cv::warpAffine(second, r.warpedSecond, cv::Mat(r.A21), second.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                 cv::Scalar::all(0));
  // An inlier at column 120 in the first image whose partner lands on 117.5 gives a disparity of
  // 2.5.
  for (std::size_t i = 0; i < inliers.first.size(); ++i)
    r.disparities.push_back(static_cast<float>(inliers.first[i].x) - AffineOf(r.A21, inliers.second[i]).x);
}

// Both images warped into the frame of the uncalibrated rectification.
void RefinePerspective(const PointLists& inliers, const cv::Matx33d& Hr1, const cv::Matx33d& Hr2,
                       const cv::Mat& first, const cv::Mat& second, Refinement& r) {
  // Four corner pairs determine a homography, so refitting from them gives the same mapping with
  // its last element scaled to 1. Swapping the two corner sets gives the inverse mapping.
  const std::vector<cv::Point2f> corners1 = Corners(first.size());
  const std::vector<cv::Point2f> corners2 = Corners(second.size());
  const std::vector<cv::Point2f> mapped1 = MappedCorners(Hr1, first.size());
  const std::vector<cv::Point2f> mapped2 = MappedCorners(Hr2, second.size());
  r.R1 = cv::Matx33f(cv::getPerspectiveTransform(corners1, mapped1));
  r.R1inv = cv::Matx33f(cv::getPerspectiveTransform(mapped1, corners1));
  r.R2 = cv::Matx33f(cv::getPerspectiveTransform(corners2, mapped2));
  r.R2inv = cv::Matx33f(cv::getPerspectiveTransform(mapped2, corners2));
  // The output keeps the input's size and type, which lets the caller's pixels be overwritten in
  // place later.
  cv::warpPerspective(first, r.warpedFirst, cv::Mat(r.R1), first.size(), cv::INTER_LINEAR,
                      cv::BORDER_CONSTANT, cv::Scalar::all(0));
  cv::warpPerspective(second, r.warpedSecond, cv::Mat(r.R2), second.size(), cv::INTER_LINEAR,
                      cv::BORDER_CONSTANT, cv::Scalar::all(0));
  for (std::size_t i = 0; i < inliers.first.size(); ++i)
    r.disparities.push_back(PerspectiveX(r.R1, inliers.first[i]) - PerspectiveX(r.R2, inliers.second[i]));
}

// Everything up to the warped images and the inlier disparities; nothing of the caller changes.
bool ComputeRefinement(const std::vector<RpcCorrespondence>& correspondences, const cv::Mat images[2],
                       double scale, const cv::Matx33d& H1, const cv::Matx33d& H2, Refinement& r) {
  // The grey, scaled copies serve the matching only. The points come back in full-size pixels, so
  // the fundamental matrix, the rectification and the warps all work at full size on the original
  // channels.
  const cv::Mat grey[2] = {GreyCopy(images[0], scale), GreyCopy(images[1], scale)};
  const PointLists results = FindCorrespondences(correspondences, grey, H1, H2, scale);
  if (results.first.size() < kMinimumCorrespondences) return false;

  cv::Mat F;
  PointLists inliers;
  if (!FundamentalInliers(results, F, inliers)) return false;
  cv::Mat Hr1, Hr2;
  // The last argument leaves out pairs whose epipolar residual |p2^T F p1| exceeds 5 when the
  // rectifying transforms are computed.
  if (!cv::stereoRectifyUncalibrated(inliers.first, inliers.second, F, images[0].size(), Hr1, Hr2, 5.0))
    return false;
  const cv::Matx33d rectify1(Hr1), rectify2(Hr2);
  // One distorted transform is enough to give up both, because the two are only row-aligned as a
  // pair. The affine path then moves the second image alone.
  if (RectificationTooDistorted(rectify1, images[0].size()) ||
      RectificationTooDistorted(rectify2, images[1].size()))
    RefineAffine(inliers, images[1], r);
  else
    RefinePerspective(inliers, rectify1, rectify2, images[0], images[1], r);
  return true;
}

// The caller owns the new matrix. The header made by cvarrToMat has the same size and type as the
// values, so copyTo writes into the CvMat's own storage.
template <int Rows, int Columns>
CvMat* NewFloatMatrix(const cv::Matx<float, Rows, Columns>& values) {
  CvMat* matrix = cvCreateMat(Rows, Columns, CV_32FC1);
  cv::Mat(values).copyTo(cv::cvarrToMat(matrix));
  return matrix;
}

// Takes over ownership of matrix: it goes to the caller's slot or, when no slot was given, is
// released here.
void SetSlot(CvMat** slot, CvMat* matrix) {
  if (slot != nullptr)
    *slot = matrix;
  else
    cvReleaseMat(&matrix);
}

void SetIfGiven(double* out, double value) {
  if (out != nullptr) *out = value;
}

// With the n disparities sorted (n >= kMinimumInliers) and k = n / 100 rounded: low, high and
// median are the values at max(k, 3), min(n - 3, n - k) and n / 2, rounded to whole pixels.
void SetDisparityRange(std::vector<float>& d, double* low, double* high, double* median) {
  std::sort(d.begin(), d.end());
  const std::size_t n = d.size();
  const std::size_t k = static_cast<std::size_t>(cvRound(static_cast<double>(n) / 100.0));
  // With n = 1000, k is 10 and the indices are 10, 990 and 500. With n = 8, k is 0 and they are 3,
  // 5 and 4; the bound n - 3 then keeps the high index from becoming n, one past the end.
  SetIfGiven(low, std::nearbyint(d[std::max<std::size_t>(k, 3)]));
  SetIfGiven(high, std::nearbyint(d[std::min(n - 3, n - k)]));
  SetIfGiven(median, std::nearbyint(d[n / 2]));
}

}  // namespace

int RefinePairRectification(std::vector<RpcCorrespondence> correspondences, IplImage* images[2], double scale,
                            const CvMat* H1, const CvMat* H2, CvMat** A21, CvMat** A12, CvMat** R1,
                            CvMat** R1inv, CvMat** R2, CvMat** R2inv, double* low, double* high,
                            double* median) {
  // Outputs are reset before any check, so each return of 0 leaves the disparities marked as not
  // measured and the slots null.
  SetIfGiven(low, kDisparityNotMeasured);
  SetIfGiven(high, kDisparityNotMeasured);
  SetIfGiven(median, kDisparityNotMeasured);
  for (CvMat** slot : {A21, A12, R1, R1inv, R2, R2inv}) ReleaseSlot(slot);

  cv::Matx33d warp1, warp2;
  // Written as a negation so that a NaN scale is refused along with zero and negative ones.
  if (images == nullptr || images[0] == nullptr || images[1] == nullptr || !(scale > 0.0) ||
      !ToMatx33(H1, warp1) || !ToMatx33(H2, warp2))
    return 0;
  cv::Mat windows[2] = {cv::cvarrToMat(images[0]), cv::cvarrToMat(images[1])};

  Refinement r;
  try {
    // An OpenCV error at any stage counts as an ordinary failure. Up to here results went only
    // into r, so the images are still as they were given.
    if (!ComputeRefinement(correspondences, windows, scale, warp1, warp2, r)) return 0;
  } catch (const cv::Exception&) {
    return 0;
  }

  // Only now are the caller's images and slots changed. The headers share the images' pixels.
  if (!r.warpedFirst.empty()) r.warpedFirst.copyTo(windows[0]);
  if (!r.warpedSecond.empty()) r.warpedSecond.copyTo(windows[1]);
  // Only one family of slots is filled; the other stays null from the release above, which tells
  // the caller which model was used.
  if (r.affine) {
    SetSlot(A21, NewFloatMatrix(r.A21));
    SetSlot(A12, NewFloatMatrix(r.A12));
  } else {
    SetSlot(R1, NewFloatMatrix(r.R1));
    SetSlot(R1inv, NewFloatMatrix(r.R1inv));
    SetSlot(R2, NewFloatMatrix(r.R2));
    SetSlot(R2inv, NewFloatMatrix(r.R2inv));
  }
  SetDisparityRange(r.disparities, low, high, median);
  return 1;
}

cv::Mat FitAffineLeastSquares(const std::vector<cv::Point2d>& source,
                              const std::vector<cv::Point2d>& destination) {
  if (source.size() != destination.size()) return cv::Mat();
  // Normal equations: M sums p p^T over the source points p = (x, y, 1), and each output
  // coordinate has its own right-hand side. For (0,0), (1,0), (0,1) moved 5 columns right, bx is
  // (6, 5, 16) and the first row of A comes out as (1, 0, 5).
  cv::Matx33d M = cv::Matx33d::zeros();
  cv::Vec3d bx(0, 0, 0), by(0, 0, 0);
  for (std::size_t i = 0; i < source.size(); ++i) {
    const cv::Vec3d p(source[i].x, source[i].y, 1.0);
    M += p * p.t();
    bx += destination[i].x * p;
    by += destination[i].y * p;
  }
  const cv::Matx33d inverse = M.inv(cv::DECOMP_LU);
  const cv::Vec3d ax = inverse * bx;
  const cv::Vec3d ay = inverse * by;
  cv::Mat A(2, 3, CV_64F);
  for (int j = 0; j < 3; ++j) {
    A.at<double>(0, j) = ax[j];
    A.at<double>(1, j) = ay[j];
  }
  return A;
}

// Compares the sides of the mapped outline. The image's own shape counts towards the ratio: a 1200
// x 1000 image under the identity already has 1.2 of the permitted 1.5.
bool RectificationTooDistorted(const cv::Matx33d& H, cv::Size size) {
  const std::vector<cv::Point2f> corners = Corners(size);
  double shortest = 0.0, longest = 0.0;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const cv::Point2d a = Apply(H, cv::Point2d(corners[i]));
    // The modulo closes the outline, joining the last corner to the first.
    const cv::Point2d b = Apply(H, cv::Point2d(corners[(i + 1) % corners.size()]));
    const double side = cv::norm(b - a);
    shortest = i == 0 ? side : std::min(shortest, side);
    longest = i == 0 ? side : std::max(longest, side);
  }
  return !(longest / shortest <= kMaximumSideRatio);  // a degenerate side counts as too distorted
}
