// Tests of the membrane gap filler.
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <cmath>
#include <functional>
#include <limits>
#include <opencv2/core.hpp>

#include "platform/gridlib/CGridGaps.h"
#include "platform/photogrammetry/ImagePtr.h"

namespace {

// Builds synthetic height grids as OpenCV images, has CGridGaps::Process fill their gaps and
// checks the result cell by cell against what the membrane equation demands. MakeGrid and MakeMask
// turn a function of (x, y) into an image, and HarmonicCase feeds the parameterised test. The
// tests own their images through ImagePtr and pass raw pointers to Process, whose result goes into
// an ImagePtr of its own or is compared with null. Pixels are read through cv::Mat views that
// share the image's memory, so a view must not outlive its ImagePtr.
constexpr double kNoData = -9999.0;

ImagePtr MakeGrid(int width, int height, const std::function<float(int, int)>& value) {
  ImagePtr image(cvCreateImage(cvSize(width, height), IPL_DEPTH_32F, 1));
  // The view copies no pixels, so the writes below land in the image that is returned. at() takes
  // the row first, hence (y, x).
  cv::Mat view = cv::cvarrToMat(image.get());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) view.at<float>(y, x) = value(x, y);
  return image;
}

ImagePtr MakeMask(int width, int height, const std::function<bool(int, int)>& open) {
  ImagePtr image(cvCreateImage(cvSize(width, height), IPL_DEPTH_8U, 1));
  cv::Mat view = cv::cvarrToMat(image.get());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) view.at<unsigned char>(y, x) = open(x, y) ? 255 : 0;
  return image;
}

// The rim counts as inside: around (32, 32) with radius 12, (44, 32) gives 144 <= 144 and is in,
// (44, 33) gives 145 and is out.
bool InDisc(int x, int y, int cx, int cy, int radius) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// Surfaces that the membrane reproduces exactly: planes and the discrete-harmonic quadratics
// x^2 - y^2 and x y.
struct HarmonicCase {
  const char* name;
  int side;
  int holeRadius;
  std::function<double(int, int)> surface;
};

class GapFillHarmonic : public ::testing::TestWithParam<HarmonicCase> {};

TEST_P(GapFillHarmonic, FillsHoleWithTheSurfaceAroundItAndKeepsHeights) {
  const HarmonicCase& c = GetParam();
  const int centre = c.side / 2;
  ImagePtr grid = MakeGrid(c.side, c.side, [&](int x, int y) {
    return InDisc(x, y, centre, centre, c.holeRadius) ? static_cast<float>(kNoData)
                                                      : static_cast<float>(c.surface(x, y));
  });
  CGridGaps gaps;
  ImagePtr filled(gaps.Process(grid.get(), nullptr, kNoData, 0.1));
  ASSERT_NE(filled, nullptr);

  const cv::Mat in = cv::cvarrToMat(grid.get());
  const cv::Mat out = cv::cvarrToMat(filled.get());
  double worst = 0;
  for (int y = 0; y < c.side; ++y) {
    for (int x = 0; x < c.side; ++x) {
      // -9999 is exact in both float and double, so this comparison finds just the cells set to
      // kNoData above.
      if (in.at<float>(y, x) != kNoData) {
        ASSERT_EQ(out.at<float>(y, x), in.at<float>(y, x)) << x << "," << y;
      } else {
        worst = std::max(worst, std::fabs(out.at<float>(y, x) - c.surface(x, y)));
      }
    }
  }
  EXPECT_LT(worst, 0.05) << c.name;
}

// The generator at the end names the cases case0, case1 and case2, because GoogleTest allows only
// letters, digits and underscores there and some of the surfaces' own names hold blanks and
// commas.
INSTANTIATE_TEST_SUITE_P(
    Surfaces, GapFillHarmonic,
    ::testing::Values(HarmonicCase{"plane", 64, 12, [](int x, int y) { return 100.0 + 0.3 * x - 0.2 * y; }},
                      HarmonicCase{"tilted plane, wide hole", 400, 150,
                                   [](int x, int y) { return 50.0 + 0.05 * x + 0.08 * y; }},
                      HarmonicCase{"saddle", 160, 50,
                                   [](int x, int y) {
                                     // Measured from the hole's centre, side / 2 = 80. On the rim
                                     // the surface is 200 + 0.004 * 2500 = 210 at u = 50, v = 0
                                     // and 190 at u = 0, v = 50, so a flat fill would miss the
                                     // 0.05 bound.
                                     const double u = x - 80.0, v = y - 80.0;
                                     return 200.0 + 0.004 * (u * u - v * v) + 0.003 * u * v;
                                   }}),
    [](const ::testing::TestParamInfo<HarmonicCase>& info) { return "case" + std::to_string(info.index); });

TEST(GapFill, MaskedCellsStayEmptyAndBlockTheFill) {
  // Left half heights of 10; a gap strip in the middle; a closed wall of mask 0 around a pocket on
  // the right, so that the pocket cannot be reached.
  const int w = 60, h = 40;
  auto isPocket = [](int x, int y) { return x >= 45 && x <= 55 && y >= 15 && y <= 25; };
  // The wall is two cells thick, columns 43-44 and 56-57 and rows 13-14 and 26-27, corners
  // included. A ring open at its corners would let the 8-connected fill in diagonally.
  auto isWall = [&](int x, int y) { return !isPocket(x, y) && x >= 43 && x <= 57 && y >= 13 && y <= 27; };
  ImagePtr grid = MakeGrid(w, h, [](int x, int) { return x < 20 ? 10.0f : static_cast<float>(kNoData); });
  ImagePtr mask = MakeMask(w, h, [&](int x, int y) { return !isWall(x, y); });
  CGridGaps gaps;
  ImagePtr filled(gaps.Process(grid.get(), mask.get(), kNoData, 0.1));
  ASSERT_NE(filled, nullptr);
  const cv::Mat out = cv::cvarrToMat(filled.get());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float v = out.at<float>(y, x);
      if (isWall(x, y) || isPocket(x, y))
        EXPECT_EQ(v, kNoData) << x << "," << y;
      else
        EXPECT_NEAR(v, 10.0f, 1e-4) << x << "," << y;
    }
  }
}

TEST(GapFill, EveryFilledCellIsTheMeanOfItsNeighboursAmongWalls) {
  // A wide gap crossed by long walls of mask 0 with narrow doors: rooms that reach the heights only
  // through other rooms. The fill must still settle to the membrane: every filled cell the weighted
  // mean (1 edge, 1/2 diagonal) of its neighbours that are not walls.
  const int side = 240;
  auto inGap = [&](int x, int y) { return InDisc(x, y, side / 2, side / 2, 100); };
  auto isWall = [&](int x, int y) {
    if (!inGap(x, y)) return false;
    // Walls run along the multiples of 30. On row 60, column 43 is a door (43 % 30 = 13) and
    // column 50 is wall (50 % 30 = 20).
    const bool doorInRow = x % 30 >= 12 && x % 30 <= 14;  // a door of 3 cells in every side of a room
    const bool doorInColumn = y % 30 >= 12 && y % 30 <= 14;
    return (y % 30 == 0 && !doorInRow) || (x % 30 == 0 && !doorInColumn);
  };
  ImagePtr grid = MakeGrid(side, side, [&](int x, int y) {
    return inGap(x, y) ? static_cast<float>(kNoData) : static_cast<float>(20.0 + 0.1 * x + 0.05 * y);
  });
  ImagePtr mask = MakeMask(side, side, [&](int x, int y) { return !isWall(x, y); });
  CGridGaps gaps;
  ImagePtr filled(gaps.Process(grid.get(), mask.get(), kNoData, 0.01));
  ASSERT_NE(filled, nullptr);
  const cv::Mat out = cv::cvarrToMat(filled.get());
  double worst = 0;
  // The outermost cells are left out so that x + dx and y + dy stay inside the grid; the disc
  // spans 20 to 220 and never reaches them.
  for (int y = 1; y < side - 1; ++y) {
    for (int x = 1; x < side - 1; ++x) {
      if (!inGap(x, y) || isWall(x, y)) continue;
      ASSERT_NE(out.at<float>(y, x), kNoData) << x << "," << y;
      double sum = 0, weights = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          // A wall neighbour drops out of both sum and weights, so it exerts no pull. A cell away
          // from walls has weights 4 * 1 + 4 * 0.5 = 6; one beside a straight wall keeps 3 + 2 *
          // 0.5 = 4.
          if ((dx == 0 && dy == 0) || isWall(x + dx, y + dy)) continue;
          const double w = dx != 0 && dy != 0 ? 0.5 : 1.0;
          sum += w * out.at<float>(y + dy, x + dx);
          weights += w;
        }
      }
      worst = std::max(worst, std::fabs(sum / weights - out.at<float>(y, x)));
    }
  }
  EXPECT_LT(worst, 1e-3);
}

TEST(GapFill, StaysWithinTheHeightsAroundAGap) {
  // A gap between a low and a high plateau: the fill runs between them, never beyond.
  const int w = 80, h = 30;
  ImagePtr grid = MakeGrid(w, h, [](int x, int) {
    if (x < 20) return 5.0f;
    if (x >= 60) return 25.0f;
    return static_cast<float>(kNoData);
  });
  CGridGaps gaps;
  ImagePtr filled(gaps.Process(grid.get(), nullptr, kNoData, 0.01));
  ASSERT_NE(filled, nullptr);
  const cv::Mat out = cv::cvarrToMat(filled.get());
  for (int y = 0; y < h; ++y) {
    float previous = 5.0f;
    for (int x = 20; x < 60; ++x) {
      const float v = out.at<float>(y, x);
      EXPECT_GT(v, 5.0f);
      EXPECT_LT(v, 25.0f);
      EXPECT_GE(v, previous - 1e-3f) << "the fill rises monotonically from low to high";
      previous = v;
    }
    // The gap covers columns 20 to 59, so 39 and 40 mirror each other about its middle, 39.5. The
    // exact ramp climbs 20 / 41 a column and gives about 14.76 and 15.24, in sum 5 + 25 = 30.
    EXPECT_NEAR(out.at<float>(y, 39) + out.at<float>(y, 40), 30.0f, 0.2f) << "symmetric about the middle";
  }
}

TEST(GapFill, NonFiniteCellsAreGapsToo) {
  ImagePtr grid = MakeGrid(20, 20, [](int x, int y) {
    if (x == 10 && y == 10) return std::numeric_limits<float>::quiet_NaN();
    if (x == 5 && y == 5) return std::numeric_limits<float>::infinity();
    return 3.0f;
  });
  CGridGaps gaps;
  ImagePtr filled(gaps.Process(grid.get(), nullptr, kNoData, 0.1));
  ASSERT_NE(filled, nullptr);
  // EXPECT_NEAR also fails on NaN, so a cell left as it was does not pass.
  EXPECT_NEAR(cv::cvarrToMat(filled.get()).at<float>(10, 10), 3.0f, 1e-5);
  EXPECT_NEAR(cv::cvarrToMat(filled.get()).at<float>(5, 5), 3.0f, 1e-5);
}

TEST(GapFill, ReturnsNullWhenNothingCanBeFilledOrArgumentsDoNotFit) {
  CGridGaps gaps;
  ImagePtr full = MakeGrid(16, 16, [](int, int) { return 1.0f; });
  EXPECT_EQ(gaps.Process(full.get(), nullptr, kNoData, 0.1), nullptr) << "no gap";

  ImagePtr empty = MakeGrid(16, 16, [](int, int) { return static_cast<float>(kNoData); });
  EXPECT_EQ(gaps.Process(empty.get(), nullptr, kNoData, 0.1), nullptr) << "no height to fill from";

  ImagePtr holed = MakeGrid(16, 16, [](int x, int) { return x < 8 ? 1.0f : static_cast<float>(kNoData); });
  ImagePtr closed = MakeMask(16, 16, [](int, int) { return false; });
  EXPECT_EQ(gaps.Process(holed.get(), closed.get(), kNoData, 0.1), nullptr) << "every gap masked";

  // All open, and holed does have gaps, so the size is the one thing that can refuse this call.
  ImagePtr smallMask = MakeMask(8, 8, [](int, int) { return true; });
  EXPECT_EQ(gaps.Process(holed.get(), smallMask.get(), kNoData, 0.1), nullptr) << "mask of another size";
  EXPECT_EQ(gaps.Process(nullptr, nullptr, kNoData, 0.1), nullptr);
  ImagePtr bytes(cvCreateImage(cvSize(16, 16), IPL_DEPTH_8U, 1));
  EXPECT_EQ(gaps.Process(bytes.get(), nullptr, kNoData, 0.1), nullptr) << "not a float grid";
}

}  // namespace
