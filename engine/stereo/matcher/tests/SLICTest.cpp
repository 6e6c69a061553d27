#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "engine/stereo/matcher/SLIC.h"

namespace {

struct Segmentation {
  std::vector<int> labels;
  int count = 0;
};

Segmentation Segment(const cv::Mat& image, int step) {
  cv::Mat copy = image.clone();
  IplImage header = cvIplImage(copy);
  Segmentation result;
  result.labels.assign(image.total(), -7);
  SLIC().segment(&header, result.labels.data(), result.count, step);
  return result;
}

// Patches of random colours, slightly noisy, so that the clusters have edges to follow.
cv::Mat Patchwork(cv::Size size, unsigned seed) {
  cv::Mat small(size.height / 12 + 1, size.width / 12 + 1, CV_8UC3);
  cv::RNG rng(seed);
  rng.fill(small, cv::RNG::UNIFORM, 0, 256);
  cv::Mat image;
  cv::resize(small, image, size, 0, 0, cv::INTER_NEAREST);
  cv::Mat noise(size, CV_8UC3);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 12);
  return image + noise;
}

// Labels 0 .. count - 1, every one used and forming one 4-connected region.
void ExpectConnectedLabels(const Segmentation& s, cv::Size size) {
  ASSERT_GT(s.count, 0);
  cv::Mat labels(size, CV_32SC1, const_cast<int*>(s.labels.data()));
  std::vector<int> regions(s.count, 0);
  cv::Mat seen(size, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const int label = labels.at<int>(y, x);
      ASSERT_GE(label, 0);
      ASSERT_LT(label, s.count);
      if (seen.at<uchar>(y, x)) continue;
      ++regions[label];
      // Flood the 4-connected region of this label.
      std::vector<cv::Point> stack{{x, y}};
      seen.at<uchar>(y, x) = 1;
      while (!stack.empty()) {
        const cv::Point p = stack.back();
        stack.pop_back();
        for (const cv::Point d : {cv::Point(1, 0), cv::Point(-1, 0), cv::Point(0, 1), cv::Point(0, -1)}) {
          const cv::Point q = p + d;
          if (q.x < 0 || q.y < 0 || q.x >= size.width || q.y >= size.height) continue;
          if (seen.at<uchar>(q) || labels.at<int>(q) != label) continue;
          seen.at<uchar>(q) = 1;
          stack.push_back(q);
        }
      }
    }
  }
  for (int label = 0; label < s.count; ++label) EXPECT_EQ(regions[label], 1) << "label " << label;
}

TEST(SLIC, SeedsLieOnTheGridCorrectedByTheRemainder) {
  const struct Case {
    int width, height, step;
    int columns, rows;
    int second_x, last_x;  // x of the second and the last seed of a row
  } cases[] = {
      {100, 100, 10, 10, 10, 15, 95},
      {105, 100, 10, 11, 10, 15, 105 - 4},  // -5 px spread: x * 10 + 5 + trunc(x * -5 / 11)
      {40, 30, 12, 3, 3, 19, 32},           // +4 px: trunc(x * 4 / 3)
  };
  for (const Case& c : cases) {
    cv::Mat image(c.height, c.width, CV_8UC3, cv::Scalar::all(90));
    IplImage header = cvIplImage(image);
    SLIC slic;
    slic.convert_to_lab(&header);
    const std::vector<SLIC::seed> seeds = slic.place_seeds(c.step, slic.detect_lab_edges(), true);
    ASSERT_EQ(seeds.size(), static_cast<std::size_t>(c.columns * c.rows)) << c.width;
    EXPECT_EQ(seeds[0].x, c.step / 2) << c.width;
    EXPECT_EQ(seeds[0].y, c.step / 2) << c.width;
    EXPECT_EQ(seeds[1].x, c.second_x) << c.width;
    EXPECT_EQ(seeds[c.columns - 1].x, c.last_x) << c.width;
  }
}

// Seeds move to the lowest edge of their 3 x 3 neighbourhood: not at all on a uniform image,
// off a colour edge otherwise.
TEST(SLIC, PerturbationMovesSeedsOffEdgesOnly) {
  cv::Mat image(20, 20, CV_8UC3, cv::Scalar::all(90));
  image.colRange(5, 20).setTo(cv::Scalar(10, 200, 30));
  IplImage header = cvIplImage(image);
  SLIC slic;
  slic.convert_to_lab(&header);
  const std::vector<double> edges = slic.detect_lab_edges();
  std::vector<SLIC::seed> seeds = slic.place_seeds(10, edges, false);
  ASSERT_EQ(seeds.size(), 4u);
  EXPECT_EQ(seeds[0].x, 5);  // on the edge between columns 4 and 5
  slic.perturb_seeds(seeds, edges);
  EXPECT_EQ(seeds[0].x, 6);  // the first neighbour (in the fixed order) off the edge
  EXPECT_EQ(seeds[1].x, 15);

  cv::Mat uniform(20, 20, CV_8UC3, cv::Scalar::all(90));
  IplImage uniform_header = cvIplImage(uniform);
  slic.convert_to_lab(&uniform_header);
  const std::vector<SLIC::seed> kept = slic.place_seeds(10, slic.detect_lab_edges(), true);
  for (const SLIC::seed& s : kept) EXPECT_TRUE((s.x == 5 || s.x == 15) && (s.y == 5 || s.y == 15));
}

// Column 10 lies 5 px from both seeds of a uniform 20 x 10 image: it goes to the first.
TEST(SLIC, TiesGoToTheFirstSeed) {
  cv::Mat image(10, 20, CV_8UC3, cv::Scalar::all(60));
  IplImage header = cvIplImage(image);
  SLIC slic;
  slic.convert_to_lab(&header);
  std::vector<SLIC::seed> seeds = slic.place_seeds(10, slic.detect_lab_edges(), true);
  ASSERT_EQ(seeds.size(), 2u);
  std::vector<int> labels(200, -1);
  slic.cluster(seeds, labels.data(), 10, 1);
  EXPECT_EQ(labels[3 * 20 + 9], 0);
  EXPECT_EQ(labels[3 * 20 + 10], 0);
  EXPECT_EQ(labels[3 * 20 + 11], 1);
}

TEST(SLIC, SegmentsAreConnectedAndNumberedWithoutGaps) {
  for (const int step : {7, 16, 40}) {
    const cv::Size size(130, 90);
    const Segmentation s = Segment(Patchwork(size, 21), step);
    ExpectConnectedLabels(s, size);
    EXPECT_GE(s.count, size.area() / (4 * step * step)) << step;
  }
}

// A step below 1 counts as 1; an image on which no seed fits is one segment.
TEST(SLIC, DegenerateStepsAndSmallImages) {
  const struct Case {
    int width, height, step;
    int count;  // 0 = any
  } cases[] = {
      {12, 9, 0, 0},                    // step 1: every pixel a seed
      {12, 9, -3, 0}, {10, 10, 20, 1},  // fewer pixels than S * S
      {4, 50, 10, 1},                   // narrower than S / 2: no seed column
      {5, 40, 10, 0},                   // a seed column that the remainder would push past the edge
      {1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    const cv::Size size(c.width, c.height);
    const Segmentation s = Segment(Patchwork(size, 5), c.step);
    ExpectConnectedLabels(s, size);
    if (c.count) {
      EXPECT_EQ(s.count, c.count) << c.width << "x" << c.height << " step " << c.step;
    }
  }
}

enum class Pattern { kColumns, kRows, kCheckers };

const char* Name(Pattern pattern) {
  return pattern == Pattern::kColumns ? "columns" : pattern == Pattern::kRows ? "rows" : "checkers";
}

// Two saturated colours alternating every `cell` pixels.
cv::Mat TwoColours(cv::Size size, Pattern pattern, int cell) {
  cv::Mat image(size, CV_8UC3);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const int across = pattern == Pattern::kRows ? 0 : x / cell;
      const int down = pattern == Pattern::kColumns ? 0 : y / cell;
      image.at<cv::Vec3b>(y, x) = (across + down) % 2 ? cv::Vec3b(250, 30, 30) : cv::Vec3b(20, 40, 220);
    }
  }
  return image;
}

// Fine stripes and checkers cut the image into segments that are all below the merge size:
// each merges into label 0 (the first has no neighbour to merge into), and that label counts.
TEST(SLIC, FineStripesAndCheckersKeepAtLeastOneLabel) {
  const struct Case {
    int width, height;
    Pattern pattern;
    int cell, step;
  } cases[] = {
      {10, 10, Pattern::kCheckers, 1, 6},
      {10, 10, Pattern::kColumns, 1, 5},
      {10, 10, Pattern::kRows, 1, 6},
      {8, 8, Pattern::kColumns, 2, 5},
      {12, 12, Pattern::kCheckers, 2, 6},
      {16, 16, Pattern::kCheckers, 2, 6},
      {20, 20, Pattern::kRows, 1, 5},
      {20, 20, Pattern::kCheckers, 1, 3},
      // At the step the full pipeline segments with (its coarse disparity upscaled).
      {240, 180, Pattern::kRows, 8, 120},
      {240, 180, Pattern::kCheckers, 60, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " " << Name(c.pattern) << " of "
                                      << c.cell << " px, step " << c.step);
    const cv::Size size(c.width, c.height);
    ExpectConnectedLabels(Segment(TwoColours(size, c.pattern, c.cell), c.step), size);
  }
}

TEST(SLIC, RefusesOtherFormats) {
  cv::Mat grey(20, 20, CV_8UC1, cv::Scalar(9));
  IplImage header = cvIplImage(grey);
  std::vector<int> labels(400, -7);
  int count = 5;
  SLIC().segment(&header, labels.data(), count, 5);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(labels[0], -7);
}

}  // namespace
