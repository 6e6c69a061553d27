// The sample loop of the pair stages on a hand-made pair: which samples become points, with which
// colour, and in which order when the rows are dealt to a team.
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>
#include <vtkPoints.h>
#include <vtkUnsignedCharArray.h>

#include <vector>

#include "engine/reconstruction/TileFootprint.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/reconstruction/stages/PairDisparity.h"
#include "engine/reconstruction/stages/PairRaster.h"
#include "engine/reconstruction/stages/RectifiedPair.h"

namespace {

constexpr int kSide = 20;

// A 20 x 20 window whose rectified frame is the window moved by (shift, shift), with disparity 0
// everywhere in a search range of -8 .. 7, and a right image that sees every sample 20 pixels
// further right and down. The rays give the left pixel as ground, so a point tells its sample.
struct HandPair {
  explicit HandPair(double shift) {
    pair.factor = 1;
    pair.Wf = pair.H = pair.w = pair.h = kSide;
    pair.x0R = pair.y0R = 20;
    pair.rightWidth = pair.rightHeight = 100;
    pair.ML = cv::Matx33d(1, 0, shift, 0, 1, shift, 0, 0, 1);
    pair.leftWindow = cvCreateImage(cvSize(kSide, kSide), IPL_DEPTH_8U, 3);
    cvSet(pair.leftWindow, cvScalar(1, 2, 3));
    disparity.minDisparity = -8;
    disparity.numDisparities = 16;
    disparity.greyLeft = cvCreateImage(cvSize(kSide, kSide), IPL_DEPTH_8U, 1);
    disparity.greyRight = cvCreateImage(cvSize(kSide, kSide), IPL_DEPTH_8U, 1);
    disparity.disparity = cvCreateImage(cvSize(kSide, kSide), IPL_DEPTH_32F, 1);
    disparity.scaled = cvCreateImage(cvSize(kSide, kSide), IPL_DEPTH_8U, 1);
    cvSet(disparity.greyLeft, cvScalar(9));
    cvSet(disparity.greyRight, cvScalar(9));
    cvSet(disparity.disparity, cvScalar(0.0));
    cvSet(disparity.scaled, cvScalar(1));
  }
  void SetDisparity(int x, int y, float value) {
    reinterpret_cast<float*>(disparity.disparity->imageData + y * disparity.disparity->widthStep)[x] = value;
  }
  int64_t Count(const PairRasterSettings& settings) {
    PairPoints points;
    Intersect(settings, false, points);
    return points.points->GetNumberOfPoints();
  }
  void Intersect(const PairRasterSettings& settings, bool colours, PairPoints& points) {
    const PairRayIntersection rays = [](const Wml::Point2<double>& l, const Wml::Point2<double>&,
                                        Wml::Point3<double>& ground) {
      ground = Wml::Point3<double>(l.X(), l.Y(), 0.0);
      return true;
    };
    const CTileTrace trace(nullptr, 0, false, nullptr, 0);
    IntersectPairSamples(rays, pair, disparity, footprint, settings, nullptr, colours, trace, points);
  }

  RectifiedPair pair;
  PairDisparity disparity;
  TileFootprint footprint;
};

// Samples at 3 .. 16 in both directions: 196 positions.
constexpr int64_t kPositions = 14 * 14;

}  // namespace

// A sample whose bilinear disparity takes in a pixel without disparity is dropped, however small
// that pixel's weight (here 1e-4, which would leave the sample inside the search range).
TEST(PairSamples, ABilinearSampleTouchingNoDataIsDropped) {
  for (float noData : {-9999.0f, NAN}) {
    HandPair hand(0.49);
    PairRasterSettings settings;
    EXPECT_EQ(hand.Count(settings), kPositions);
    hand.SetDisparity(10, 10, noData);
    // The samples 9 and 10 read the pixels 9 .. 11 in each direction.
    EXPECT_EQ(hand.Count(settings), kPositions - 4) << noData;
  }
}

// With the nearest-pixel test a sample whose rounded pixel lies outside the search range is
// dropped even though its bilinear disparity lies inside it.
TEST(PairSamples, NearestPixelTest) {
  HandPair hand(0.3);
  hand.SetDisparity(12, 12, 9.0f);  // the sample 11 reads 0.64 x 9: 5.76, inside; rounds to 12, outside
  PairRasterSettings settings;
  const int64_t bilinearOnly = hand.Count(settings);
  settings.nearestDisparityTest = true;
  EXPECT_EQ(hand.Count(settings), bilinearOnly - 1);
}

// On a team of threads the rows are dealt in turn, and the points are those of one thread in the
// same order; the colours are the left window's red, green and blue.
TEST(PairSamples, RowTeamDealsRowsAndKeepsThePoints) {
  HandPair hand(0.0);
  PairRasterSettings settings;
  PairPoints alone, team;
  hand.Intersect(settings, true, alone);
  settings.rowThreads = 4;
  hand.Intersect(settings, true, team);
  ASSERT_EQ(alone.points->GetNumberOfPoints(), kPositions);
  ASSERT_EQ(team.points->GetNumberOfPoints(), kPositions);
  std::vector<int> rows;
  for (int y = 3; y < 17; ++y) rows.push_back(y);
  const std::vector<int> dealt = DealSampleRows(rows, 4);
  EXPECT_EQ(dealt, (std::vector<int>{3, 7, 11, 15, 4, 8, 12, 16, 5, 9, 13, 6, 10, 14}));
  for (vtkIdType i = 0; i < kPositions; ++i) {
    const int row = static_cast<int>(i / 14), column = static_cast<int>(i % 14);
    EXPECT_EQ(team.points->GetPoint(i)[0], 3 + column + 0.5);
    EXPECT_EQ(team.points->GetPoint(i)[1], rows[static_cast<size_t>(row)] + 0.5);
  }
  ASSERT_TRUE(team.colours);
  unsigned char rgb[3];
  team.colours->GetTypedTuple(0, rgb);
  EXPECT_EQ(rgb[0], 3);
  EXPECT_EQ(rgb[1], 2);
  EXPECT_EQ(rgb[2], 1);
}

TEST(PairSamples, DealtRowsOfOneThreadKeepTheirOrder) {
  const std::vector<int> rows{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(DealSampleRows(rows, 1), rows);
  EXPECT_EQ(DealSampleRows(rows, 4), (std::vector<int>{0, 4, 8, 1, 5, 9, 2, 6, 3, 7}));
}
