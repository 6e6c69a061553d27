// Rectification of a rational-polynomial pair by image matching, on textured pairs whose
// correspondence field is known: a small homography and shift plus a relief parallax.
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "engine/stereo/geometry/CorrelationMatching.h"
#include "engine/stereo/geometry/RefinePairRectification.h"

namespace {

const cv::Size kSize(360, 300);

// Smooth random texture in 20..235 (scaled by 16 for 16-bit images), three channels.
cv::Mat Texture(cv::Size size, int depth, unsigned seed) {
  cv::Mat noise(size, CV_32FC3);
  cv::RNG random(seed);
  random.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), 1.5);
  cv::normalize(noise, noise, 20.0, 235.0, cv::NORM_MINMAX);
  cv::Mat texture;
  noise.convertTo(texture, CV_MAKETYPE(depth, 3), depth == CV_16U ? 16.0 : 1.0);
  return texture;
}

// Where the first image sees the second image's pixel p: a small rotation, scale and shift, then
// a horizontal parallax from a bump of relief (along the first image's rows).
struct PairGeometry {
  double rotationDegrees = 0.6;
  double scale = 1.004;
  cv::Point2d shift{7.0, 3.0};
  double relief = 9.0;  // parallax at the top of the bump, pixels
  // When set, the parallax points away from a point beside the window instead of along the rows,
  // as for a camera moving obliquely forwards: the epipole lies just outside the image.
  bool converging = false;

  cv::Point2d FirstOf(const cv::Point2d& p) const {
    const double a = rotationDegrees * CV_PI / 180.0;
    const cv::Point2d c(kSize.width / 2.0, kSize.height / 2.0);
    const cv::Point2d q = p - c;
    const cv::Point2d turned(scale * (std::cos(a) * q.x - std::sin(a) * q.y),
                             scale * (std::sin(a) * q.x + std::cos(a) * q.y));
    const double r2 = q.dot(q);
    const double bump = relief * std::exp(-r2 / (2.0 * 70.0 * 70.0));
    if (converging) {
      const cv::Point2d away = p - cv::Point2d(1.6 * kSize.width, 0.5 * kSize.height);
      return c + turned + shift + away * (bump / std::sqrt(away.dot(away)));
    }
    return c + turned + shift + cv::Point2d(bump, 0.0);
  }
};

cv::Mat SecondImage(const cv::Mat& first, const PairGeometry& geometry) {
  cv::Mat mapX(first.size(), CV_32F), mapY(first.size(), CV_32F);
  for (int y = 0; y < first.rows; ++y)
    for (int x = 0; x < first.cols; ++x) {
      const cv::Point2d p = geometry.FirstOf(cv::Point2d(x, y));
      mapX.at<float>(y, x) = static_cast<float>(p.x);
      mapY.at<float>(y, x) = static_cast<float>(p.y);
    }
  cv::Mat second;
  cv::remap(first, second, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REFLECT);
  return second;
}

IplImage* NewIplImage(const cv::Mat& image) {
  IplImage* ipl = cvCreateImage(cvSize(image.cols, image.rows),
                                image.depth() == CV_16U ? IPL_DEPTH_16U : IPL_DEPTH_8U, image.channels());
  image.copyTo(cv::cvarrToMat(ipl));
  return ipl;
}

// Correspondences on a grid of the second image, `margin` pixels from its border.
std::vector<RpcCorrespondence> GridCorrespondences(const PairGeometry& geometry, int columns, int rows,
                                                   int margin = 30) {
  std::vector<RpcCorrespondence> correspondences;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      const cv::Point2d p(margin + (kSize.width - 2.0 * margin) * i / std::max(1, columns - 1),
                          margin + (kSize.height - 2.0 * margin) * j / std::max(1, rows - 1));
      const cv::Point2d q = geometry.FirstOf(p);
      correspondences.emplace_back(Wml::Point2<double>(q.x, q.y), Wml::Point2<double>(p.x, p.y));
    }
  return correspondences;
}

// The two windows, identity warps and the output slots of one call.
struct RefinementCall {
  IplImage* images[2] = {nullptr, nullptr};
  CvMat* H1 = nullptr;
  CvMat* H2 = nullptr;
  CvMat* slots[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  double low = 0.0, high = 0.0, median = 0.0;

  RefinementCall(const cv::Mat& first, const cv::Mat& second) {
    images[0] = NewIplImage(first);
    images[1] = NewIplImage(second);
    H1 = cvCreateMat(3, 3, CV_32FC1);
    H2 = cvCreateMat(3, 3, CV_32FC1);
    cvSetIdentity(H1);
    cvSetIdentity(H2);
  }
  ~RefinementCall() {
    for (IplImage*& image : images) cvReleaseImage(&image);
    cvReleaseMat(&H1);
    cvReleaseMat(&H2);
    for (CvMat*& slot : slots) cvReleaseMat(&slot);
  }
  int Run(const std::vector<RpcCorrespondence>& correspondences) {
    return RefinePairRectification(correspondences, images, 1.0, H1, H2, &slots[0], &slots[1], &slots[2],
                                   &slots[3], &slots[4], &slots[5], &low, &high, &median);
  }
  cv::Mat Image(int i) const { return cv::cvarrToMat(images[i]); }
};

bool SameImage(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

cv::Point2d Perspective(const CvMat* H, const cv::Point2d& p) {
  const cv::Matx33f m(cv::cvarrToMat(H));
  const cv::Vec3f q = m * cv::Vec3f(static_cast<float>(p.x), static_cast<float>(p.y), 1.f);
  return {q[0] / q[2], q[1] / q[2]};
}

cv::Point2d Affine(const CvMat* A, const cv::Point2d& p) {
  const cv::Matx23f m(cv::cvarrToMat(A));
  const cv::Vec2f q = m * cv::Vec3f(static_cast<float>(p.x), static_cast<float>(p.y), 1.f);
  return {q[0], q[1]};
}

// The true correspondences of a grid taken through the refinement's matrices.
struct RectifiedTruth {
  std::vector<double> disparities;  // first x minus second x
  double worstRow = 0.0;            // largest row difference
};

RectifiedTruth RectifiedCorrespondences(const RefinementCall& call, const PairGeometry& geometry) {
  const bool perspective = call.slots[2] != nullptr;
  RectifiedTruth truth;
  for (const RpcCorrespondence& c : GridCorrespondences(geometry, 20, 16, 40)) {
    const cv::Point2d p1(c.first.X(), c.first.Y()), p2(c.second.X(), c.second.Y());
    const cv::Point2d r1 = perspective ? Perspective(call.slots[2], p1) : p1;
    const cv::Point2d r2 = perspective ? Perspective(call.slots[4], p2) : Affine(call.slots[0], p2);
    truth.worstRow = std::max(truth.worstRow, std::fabs(r1.y - r2.y));
    truth.disparities.push_back(r1.x - r2.x);
  }
  return truth;
}

// The measured bounds are whole pixels, ordered, inside the true range (they trim a few extreme
// matches) and span most of it.
void ExpectBoundsBracket(const RefinementCall& call, const std::vector<double>& disparities) {
  const auto [lowest, highest] = std::minmax_element(disparities.begin(), disparities.end());
  EXPECT_LE(call.low, call.median);
  EXPECT_LE(call.median, call.high);
  EXPECT_GE(call.low, std::floor(*lowest) - 1.0);
  EXPECT_LE(call.high, std::ceil(*highest) + 1.0);
  EXPECT_GE(call.high - call.low, 0.6 * (*highest - *lowest)) << "the relief's range is seen";
  for (double d : {call.low, call.high, call.median}) EXPECT_EQ(d, std::nearbyint(d)) << "whole pixels";
}

class RefinePairRectificationDepth : public ::testing::TestWithParam<int> {};

// Success on the pipelines' 8-bit and 16-bit windows: both images rectified in place, the matched
// points on common rows, and disparity bounds that bracket the true disparities.
TEST_P(RefinePairRectificationDepth, RectifiesAndMeasuresTheDisparityRange) {
  const PairGeometry geometry;
  const cv::Mat first = Texture(kSize, GetParam(), 3);
  const cv::Mat second = SecondImage(first, geometry);
  RefinementCall call(first, second);
  ASSERT_EQ(call.Run(GridCorrespondences(geometry, 12, 10)), 1);

  // A mild pair: the perspective set, and both images warped.
  for (int i = 0; i < 6; ++i) ASSERT_EQ(call.slots[i] != nullptr, i >= 2) << i;
  EXPECT_FALSE(SameImage(call.Image(0), first));
  EXPECT_FALSE(SameImage(call.Image(1), second));

  const RectifiedTruth truth = RectifiedCorrespondences(call, geometry);
  EXPECT_LT(truth.worstRow, 0.75);
  ExpectBoundsBracket(call, truth.disparities);
}

INSTANTIATE_TEST_SUITE_P(Depths, RefinePairRectificationDepth, ::testing::Values(CV_8U, CV_16U));

// With the epipole near the windows the uncalibrated rectification would stretch the images too
// much: the second image alone is mapped onto the first by an affine transform.
TEST(RefinePairRectification, StrongDistortionTakesTheAffineBranch) {
  PairGeometry geometry;
  geometry.converging = true;
  geometry.relief = 12.0;
  const cv::Mat first = Texture(kSize, CV_8U, 5);
  const cv::Mat second = SecondImage(first, geometry);
  RefinementCall call(first, second);
  ASSERT_EQ(call.Run(GridCorrespondences(geometry, 12, 10)), 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(call.slots[i] != nullptr, i < 2) << i;
  EXPECT_TRUE(SameImage(call.Image(0), first)) << "the first image stays";
  EXPECT_FALSE(SameImage(call.Image(1), second));
  ExpectBoundsBracket(call, RectifiedCorrespondences(call, geometry).disparities);
}

// 48 confirmed correspondences are enough for the fundamental matrix; 47 are not, and a failure
// leaves the images, the slots and the bounds as a failure must: images untouched, slots released
// and null, bounds not measured.
TEST(RefinePairRectification, FortyEightCorrespondencesAreTheMinimum) {
  const PairGeometry geometry;
  const cv::Mat first = Texture(kSize, CV_8U, 11);
  const cv::Mat second = SecondImage(first, geometry);
  std::vector<RpcCorrespondence> correspondences = GridCorrespondences(geometry, 8, 6);
  ASSERT_EQ(correspondences.size(), 48u);

  RefinementCall accepted(first, second);
  EXPECT_EQ(accepted.Run(correspondences), 1);

  correspondences.pop_back();
  RefinementCall refused(first, second);
  refused.slots[0] = cvCreateMat(2, 3, CV_32FC1);  // left from an earlier pair
  refused.slots[3] = cvCreateMat(3, 3, CV_32FC1);
  EXPECT_EQ(refused.Run(correspondences), 0);
  for (CvMat* slot : refused.slots) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(refused.low, kDisparityNotMeasured);
  EXPECT_EQ(refused.high, kDisparityNotMeasured);
  EXPECT_EQ(refused.median, kDisparityNotMeasured);
  EXPECT_TRUE(SameImage(refused.Image(0), first));
  EXPECT_TRUE(SameImage(refused.Image(1), second));
}

// When fewer than 30 % of the correspondences are confirmed, a grid of windows over the whole
// images replaces them. With 30 of 100 confirmed there is no grid and 30 are too few; with 29 the
// grid finds plenty.
TEST(RefinePairRectification, GridFallBackBelowThirtyPercent) {
  const PairGeometry geometry;
  const cv::Mat first = Texture(kSize, CV_8U, 13);
  const cv::Mat second = SecondImage(first, geometry);
  const std::vector<RpcCorrespondence> good = GridCorrespondences(geometry, 10, 10);
  // A second point at the border: its template does not fit in the image, so it is never found.
  const RpcCorrespondence unusable(Wml::Point2<double>(5.0, 5.0), Wml::Point2<double>(5.0, 5.0));
  for (const auto& [confirmed, expected] : {std::pair<int, int>{30, 0}, std::pair<int, int>{29, 1}}) {
    std::vector<RpcCorrespondence> correspondences(good.begin(), good.begin() + confirmed);
    correspondences.resize(100, unusable);
    RefinementCall call(first, second);
    EXPECT_EQ(call.Run(correspondences), expected) << confirmed << " of 100 confirmed";
  }
}

TEST(RefinePairRectification, InvalidArgumentsFail) {
  const cv::Mat first = Texture(kSize, CV_8U, 17);
  RefinementCall call(first, first);
  const std::vector<RpcCorrespondence> none;
  EXPECT_EQ(call.Run(none), 0) << "no correspondences, no grid";
  EXPECT_EQ(RefinePairRectification(none, nullptr, 1.0, call.H1, call.H2, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  double low = 0.0;
  EXPECT_EQ(RefinePairRectification(none, call.images, 1.0, nullptr, call.H2, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, &low, nullptr, nullptr),
            0);
  EXPECT_EQ(low, kDisparityNotMeasured);
}

TEST(RectificationTooDistorted, SideRatioAboveOneAndAHalf) {
  struct Case {
    const char* name;
    cv::Matx33d H;
    bool tooDistorted;
  };
  const Case cases[] = {
      {"identity", cv::Matx33d::eye(), false},
      {"exactly 1.5", cv::Matx33d(1.5, 0, 0, 0, 1, 0, 0, 0, 1), false},
      {"just above 1.5", cv::Matx33d(1.5 + 1e-9, 0, 0, 0, 1, 0, 0, 0, 1), true},
      {"shear within 1.5", cv::Matx33d(1, 0.5, 3, 0, 1, -2, 0, 0, 1), false},
      {"perspective within 1.5", cv::Matx33d(1, 0, 0, 0, 1, 0, 0.004, 0, 1), false},
      {"perspective beyond 1.5", cv::Matx33d(1, 0, 0, 0, 1, 0, 0.006, 0, 1), true},
      {"collapsed side", cv::Matx33d(1, 0, 0, 0, 0, 0, 0, 0, 1), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RectificationTooDistorted(c.H, cv::Size(100, 100)), c.tooDistorted) << c.name;
}

TEST(FitAffineLeastSquares, RecoversAnAffineMapAndRefusesUnequalLists) {
  const cv::Matx23d truth(1.02, -0.03, 5.5, 0.01, 0.98, -2.25);
  std::vector<cv::Point2d> source, destination;
  for (int i = 0; i < 12; ++i) {
    const cv::Point2d p((17 * i) % 53, (29 * i) % 41);
    source.push_back(p);
    destination.emplace_back(truth * cv::Vec3d(p.x, p.y, 1.0));
  }
  const cv::Mat A = FitAffineLeastSquares(source, destination);
  ASSERT_EQ(A.rows, 2);
  ASSERT_EQ(A.cols, 3);
  EXPECT_LT(cv::norm(A, cv::Mat(truth), cv::NORM_INF), 1e-9);
  destination.pop_back();
  EXPECT_TRUE(FitAffineLeastSquares(source, destination).empty());
}

// Windows narrower or lower than 26 pixels give no grid step: nothing is appended (and the grid
// does not loop forever).
TEST(MatchWindowsByCorrelation, ImagesBelowTwentySixPixelsGiveNothing) {
  for (const cv::Size size : {cv::Size(25, 200), cv::Size(200, 25)}) {
    const cv::Mat image = Texture(size, CV_8U, 19);
    const cv::Mat pair[2] = {image, image};
    std::vector<CorrelationWindowPair> found;
    MatchWindowsByCorrelation(pair, cv::Size(8, 8), 0.5, found, 40, 40);
    EXPECT_TRUE(found.empty()) << size;
  }
  const cv::Mat image = Texture(cv::Size(60, 60), CV_8U, 19);
  const cv::Mat pair[2] = {image, image};
  std::vector<CorrelationWindowPair> found;
  MatchWindowsByCorrelation(pair, cv::Size(16, 16), 0.5, found, 40, 40);
  ASSERT_FALSE(found.empty());
  for (const CorrelationWindowPair& p : found)
    EXPECT_EQ(p.first, p.second) << "an image matches itself in place";
}

}  // namespace
