// Pair rectification from point matches on a synthetic two-camera scene with a known answer.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <random>
#include <thread>
#include <vector>

#include "engine/stereo/geometry/CPairRectification.h"
#include "engine/stereo/geometry/HomographyEstimate.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A left camera K[I|0] and a right camera K R [I | -C]. With C on the left camera's x axis the
// epipolar lines of the left image are its rows.
struct TwoCameraScene {
  double yawDegrees;
  double pitchDegrees;
  double rollDegrees;
  cv::Vec3d centre;       // of the right camera
  double relief;          // height of the bump on the plane, in scene units
  bool firstIsReference;  // which image the epipole distances make the reference
};

cv::Matx33d Rotation(double yaw, double pitch, double roll) {
  cv::Vec3d angles(pitch * CV_PI / 180.0, yaw * CV_PI / 180.0, roll * CV_PI / 180.0);
  cv::Matx33d R;
  cv::Rodrigues(angles, R);
  return R;
}

cv::Matx33d SceneRotation(const TwoCameraScene& scene) {
  return Rotation(scene.yawDegrees, scene.pitchDegrees, scene.rollDegrees);
}

const cv::Matx33d kCamera(800, 0, kWidth / 2.0, 0, 800, kHeight / 2.0, 0, 0, 1);

cv::Point2d Project(const cv::Matx33d& K, const cv::Matx33d& R, const cv::Vec3d& centre, const cv::Vec3d& X) {
  const cv::Vec3d p = K * (R * (X - centre));
  return {p[0] / p[2], p[1] / p[2]};
}

struct ProjectedScene {
  std::vector<cv::Point2d> left;
  std::vector<cv::Point2d> right;
};

// Points of a tilted plane with a smooth bump, seen by both cameras.
ProjectedScene Render(const TwoCameraScene& scene, int count, unsigned seed) {
  const cv::Matx33d& K = kCamera;
  const cv::Matx33d R = SceneRotation(scene);
  const cv::Vec3d& centre = scene.centre;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> across(-3.0, 3.0);
  ProjectedScene out;
  while (static_cast<int>(out.left.size()) < count) {
    const double x = across(random) * 1.3;
    const double y = across(random);
    const double z = 12.0 + 0.15 * x - scene.relief * std::exp(-(x * x + y * y) / 4.0);
    const cv::Vec3d X(x, y, z);
    const cv::Point2d l = Project(K, cv::Matx33d::eye(), cv::Vec3d(0, 0, 0), X);
    const cv::Point2d r = Project(K, R, centre, X);
    if (l.x < 0 || l.y < 0 || l.x > kWidth || l.y > kHeight || r.x < 0 || r.y < 0 || r.x > kWidth ||
        r.y > kHeight)
      continue;
    out.left.push_back(l);
    out.right.push_back(r);
  }
  return out;
}

// The exact F of the scene, right image first: (left, 1) F (right, 1)^T = 0.
CDoubleMatrix ExactFundamentalMatrix(const TwoCameraScene& scene) {
  const cv::Matx33d R = SceneRotation(scene);
  const cv::Vec3d t = -(R * scene.centre);
  const cv::Matx33d cross(0, -t[2], t[1], t[2], 0, -t[0], -t[1], t[0], 0);
  const cv::Matx33d rightToLeft = (kCamera.inv().t() * cross * R * kCamera.inv()).t();
  CDoubleMatrix record(3, 3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) record(i, j) = rightToLeft(i, j);
  return record;
}

// The callers' road: F from the right points to the left ones (least median of squares), the right
// window as the first image.
CDoubleMatrix FundamentalMatrix(const std::vector<cv::Point2d>& right, const std::vector<cv::Point2d>& left) {
  const cv::Mat F = cv::findFundamentalMat(right, left, cv::FM_LMEDS, 1.0, 0.99);
  CDoubleMatrix record(3, 3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) record(i, j) = F.at<double>(i, j);
  return record;
}

std::vector<PointMatch> Matches(const std::vector<cv::Point2d>& right, const std::vector<cv::Point2d>& left) {
  std::vector<PointMatch> matches;
  for (std::size_t i = 0; i < right.size(); ++i)
    matches.push_back({right[i].x, right[i].y, left[i].x, left[i].y});
  return matches;
}

cv::Point2d Apply(const CDoubleMatrix& H, const cv::Point2d& p) {
  const double w = H(2, 0) * p.x + H(2, 1) * p.y + H(2, 2);
  return {(H(0, 0) * p.x + H(0, 1) * p.y + H(0, 2)) / w, (H(1, 0) * p.x + H(1, 1) * p.y + H(1, 2)) / w};
}

std::vector<cv::Point2d> WithNoise(std::vector<cv::Point2d> points, double sigma, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, sigma);
  for (cv::Point2d& p : points) p += cv::Point2d(noise(random), noise(random));
  return points;
}

class PairRectificationScene : public ::testing::TestWithParam<TwoCameraScene> {};

// The homography brings every right point onto the row of its left match, relief included, so a
// horizontal matcher finds it; the remaining column offset is the parallax of the relief.
TEST_P(PairRectificationScene, MatchedPointsShareRows) {
  const TwoCameraScene scene = GetParam();
  const ProjectedScene truth = Render(scene, 300, 7);
  // Matches a twentieth of a pixel off: the homography can be no better than the fundamental
  // matrix that the callers estimate from the same matches.
  const std::vector<cv::Point2d> right = WithNoise(truth.right, 0.05, 11);
  const std::vector<cv::Point2d> left = WithNoise(truth.left, 0.05, 13);
  const CDoubleMatrix F = FundamentalMatrix(right, left);
  const std::vector<PointMatch> matches = Matches(right, left);

  const CPairRectification rectification(kWidth, kHeight, kWidth, kHeight, &F, &matches);
  ASSERT_TRUE(rectification.IsValid());
  EXPECT_EQ(rectification.FirstIsReference(), scene.firstIsReference);
  const std::unique_ptr<CDoubleMatrix> H = rectification.GetHomography();
  ASSERT_NE(H, nullptr);
  ASSERT_EQ(H->Rows(), 3u);
  ASSERT_EQ(H->Columns(), 3u);

  const ProjectedScene check = Render(scene, 500, 99);
  double worstRow = 0.0;
  double worstColumn = 0.0;
  for (std::size_t i = 0; i < check.left.size(); ++i) {
    const cv::Point2d mapped = Apply(*H, check.right[i]);
    worstRow = std::max(worstRow, std::fabs(mapped.y - check.left[i].y));
    worstColumn = std::max(worstColumn, std::fabs(mapped.x - check.left[i].x));
  }
  EXPECT_LT(worstRow, 0.5);
  // The parallax of the relief between the plane and the bump, far below the image size.
  EXPECT_LT(worstColumn, 60.0);
}

INSTANTIATE_TEST_SUITE_P(Scenes, PairRectificationScene,
                         ::testing::Values(TwoCameraScene{3.0, 2.0, 4.0, {1.0, 0, 0}, 1.0, true},
                                           TwoCameraScene{-5.0, 1.0, -2.0, {1.5, 0, 0}, 2.0, false},
                                           TwoCameraScene{0.5, -3.0, 10.0, {0.8, 0, 0}, 0.5, true},
                                           TwoCameraScene{8.0, 4.0, 0.0, {-1.2, 0, 0}, 1.5, true}));

// On a plane every homography that fits the matches is the plane's, whichever road the estimate
// takes: compatible fits from the samples, or the least-squares homography of all matches when
// the epipole's component sum is negative (every fit fails) or when 20 exact matches leave every
// score undefined.
struct PlaneCase {
  const char* name;
  cv::Vec3d centre;
  int matchCount;
  bool negativeEpipoleSum;
};

TEST(PairRectification, PlaneHomographyOnEveryRoad) {
  const std::vector<PlaneCase> cases = {
      {"compatible fits", {1.0, 1.0, 0.0}, 200, false},
      {"every fit fails", {1.0, 1.0, 0.5}, 200, true},
      {"exactly 20 matches", {1.0, 0.0, 0.0}, 20, false},
      {"20 matches, every fit fails", {1.0, 1.0, 0.5}, 20, true},
  };
  for (const PlaneCase& c : cases) {
    const TwoCameraScene scene{3.0, 2.0, 4.0, c.centre, 0.0, true};
    const CDoubleMatrix F = ExactFundamentalMatrix(scene);
    EpipoleVector e1{}, e2{};
    ASSERT_TRUE(ComputeEpipoles(F, e1, e2));
    EXPECT_EQ(e2[0] + e2[1] + e2[2] < 0.0, c.negativeEpipoleSum) << c.name;

    const ProjectedScene plane = Render(scene, c.matchCount, 21);
    const std::vector<PointMatch> matches = Matches(plane.right, plane.left);
    const CPairRectification rectification(kWidth, kHeight, kWidth, kHeight, &F, &matches);
    const std::unique_ptr<CDoubleMatrix> H = rectification.GetHomography();
    ASSERT_NE(H, nullptr) << c.name;
    const ProjectedScene check = Render(scene, 200, 5);
    double worst = 0.0;
    for (std::size_t i = 0; i < check.left.size(); ++i)
      worst = std::max(worst, cv::norm(Apply(*H, check.right[i]) - check.left[i]));
    EXPECT_LT(worst, 1e-4) << c.name;
  }
}

// Records built on several threads at once give exactly the serial result: the estimate keeps no
// shared state, so callers need no lock around it.
TEST(PairRectification, ConcurrentRecordsGiveTheSerialResult) {
  const TwoCameraScene scene{3.0, 2.0, 4.0, {1.0, 0, 0}, 1.0, true};
  const ProjectedScene truth = Render(scene, 300, 7);
  const std::vector<cv::Point2d> right = WithNoise(truth.right, 0.3, 11);
  const std::vector<cv::Point2d> left = WithNoise(truth.left, 0.3, 13);
  const CDoubleMatrix F = FundamentalMatrix(right, left);
  const std::vector<PointMatch> matches = Matches(right, left);
  const std::unique_ptr<CDoubleMatrix> serial =
      CPairRectification(kWidth, kHeight, kWidth, kHeight, &F, &matches).GetHomography();
  ASSERT_NE(serial, nullptr);

  constexpr int kThreads = 6;
  std::vector<std::vector<double>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int repeat = 0; repeat < 4; ++repeat) {
        const std::unique_ptr<CDoubleMatrix> H =
            CPairRectification(kWidth, kHeight, kWidth, kHeight, &F, &matches).GetHomography();
        if (H) results[static_cast<std::size_t>(t)].assign(H->Data(), H->Data() + H->Count());
      }
    });
  for (std::thread& thread : threads) thread.join();
  const std::vector<double> expected(serial->Data(), serial->Data() + serial->Count());
  for (const std::vector<double>& result : results) EXPECT_EQ(result, expected);
}

TEST(PairRectification, FewerThanTenMatchesGiveAnInvalidRecord) {
  const TwoCameraScene scene{3.0, 2.0, 4.0, {1.0, 0, 0}, 1.0, true};
  const ProjectedScene all = Render(scene, 10, 5);
  const CDoubleMatrix F = FundamentalMatrix(Render(scene, 100, 3).right, Render(scene, 100, 3).left);
  std::vector<PointMatch> matches = Matches(all.right, all.left);

  const CPairRectification accepted(kWidth, kHeight, kWidth, kHeight, &F, &matches);
  EXPECT_TRUE(accepted.IsValid());
  EXPECT_NE(accepted.GetHomography(), nullptr);

  matches.pop_back();
  const CPairRectification refused(kWidth, kHeight, kWidth, kHeight, &F, &matches);
  EXPECT_FALSE(refused.IsValid());
  EXPECT_EQ(refused.GetHomography(), nullptr);

  const CPairRectification noMatrix(kWidth, kHeight, kWidth, kHeight, nullptr, &matches);
  EXPECT_EQ(noMatrix.GetHomography(), nullptr);
}

}  // namespace
