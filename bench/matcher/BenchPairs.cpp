/*
 * Supplies stereo pairs by name, together with the true disparity of the left image, and scores a
 * matcher's disparity image against it. Pair loads or generates an entry on its first request and
 * keeps it for later ones. NaN links the two halves: the loaders put it where the truth is
 * unknown, and Evaluate leaves those pixels out of its counts.
 */
#include "bench/matcher/BenchPairs.h"

#include <cmath>
#include <limits>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/stereo/matcher/tests/RandomDotStereogram.h"
#include "testing/TestData.h"

namespace {

BenchPair LoadMiddlebury(const std::string& name, const char* left, const char* right, const char* truth,
                         double scale, int disparities) {
  BenchPair pair;
  const auto folder = quivane::testing::DataPath("stereo/" + name);
  if (folder.empty()) return pair;
  pair.left_colour = cv::imread((folder / left).string(), cv::IMREAD_COLOR);
  pair.right_colour = cv::imread((folder / right).string(), cv::IMREAD_COLOR);
  if (pair.left_colour.empty() || pair.right_colour.empty()) return BenchPair();
  cv::cvtColor(pair.left_colour, pair.left, cv::COLOR_BGR2GRAY);
  cv::cvtColor(pair.right_colour, pair.right, cv::COLOR_BGR2GRAY);
  const cv::Mat stored = cv::imread((folder / truth).string(), cv::IMREAD_GRAYSCALE);
  // The files hold disparity times scale: a stored 80 with scale 16 means 5 px.
  stored.convertTo(pair.truth, CV_32F, 1.0 / scale);
  // A stored 0 marks an unknown disparity; as NaN it is skipped by Evaluate instead of counting as
  // a true 0.
  pair.truth.setTo(std::numeric_limits<float>::quiet_NaN(), stored == 0);
  pair.disparities = disparities;
  return pair;
}

double Surface(double x, double y) {
  return 30.0 + 0.02 * x + 0.015 * y + 8.0 * std::sin(x / 90.0) * std::cos(y / 70.0);
}

// 2000 x 1500, 128 disparities: a sloping, undulating surface of 30 .. 100 px.
BenchPair MakeLargeSynthetic(bool colour) {
  const stereo_matching::testing::Stereogram stereogram =
      colour ? stereo_matching::testing::MakeColourStereogram(2000, 1500, Surface, 1)
             : stereo_matching::testing::MakeStereogram(2000, 1500, Surface, 1);
  BenchPair pair;
  if (colour) {
    pair.left_colour = stereogram.left;
    pair.right_colour = stereogram.right;
    cv::cvtColor(pair.left_colour, pair.left, cv::COLOR_BGR2GRAY);
    cv::cvtColor(pair.right_colour, pair.right, cv::COLOR_BGR2GRAY);
  } else {
    pair.left = stereogram.left;
    pair.right = stereogram.right;
  }
  // The clone gives the pair its own pixels, so blanking the left columns below does not write
  // into the stereogram's.
  pair.truth = stereogram.disparity.clone();
  pair.disparities = 128;
  // No pixel left of the largest disparity can be matched by any matcher.
  pair.truth.colRange(0, pair.disparities).setTo(std::numeric_limits<float>::quiet_NaN());
  return pair;
}

}  // namespace

const BenchPair& Pair(const std::string& name) {
  static std::map<std::string, BenchPair> pairs;  // loaded once per process
  auto found = pairs.find(name);
  if (found != pairs.end()) return found->second;
  BenchPair pair;
  if (name == "tsukuba") pair = LoadMiddlebury(name, "im3.png", "im4.png", "disp3.pgm", 16.0, 16);
  if (name == "venus") pair = LoadMiddlebury(name, "im2.png", "im6.png", "disp2.pgm", 8.0, 32);
  if (name == "teddy") pair = LoadMiddlebury(name, "im2.png", "im6.png", "disp2.png", 4.0, 64);
  if (name == "cones") pair = LoadMiddlebury(name, "im2.png", "im6.png", "disp2.png", 4.0, 64);
  if (name == "synthetic2000x1500") pair = MakeLargeSynthetic(false);
  if (name == "synthetic2000x1500colour") pair = MakeLargeSynthetic(true);
  // A failed load or an unknown name is kept too, as an empty pair, so callers test left.empty().
  // References stay valid because a map does not move its entries.
  return pairs.emplace(name, std::move(pair)).first->second;
}

Score Evaluate(const cv::Mat& disparity, const cv::Mat& truth) {
  long long known = 0, matched = 0, bad = 0;
  for (int y = 0; y < truth.rows; ++y) {
    for (int x = 0; x < truth.cols; ++x) {
      const float t = truth.at<float>(y, x);
      if (std::isnan(t)) continue;
      ++known;
      const float d = disparity.at<float>(y, x);
      if (std::isnan(d)) continue;
      ++matched;
      bad += std::fabs(d - t) > 2.0f;
    }
  }
  // With 10 known pixels, 8 matched and 2 of those bad, the scores are 25, 40 and 80. Without any
  // match or known pixel the fallbacks avoid a division by zero and give the worst score.
  return {matched ? 100.0 * bad / matched : 100.0, known ? 100.0 * (known - matched + bad) / known : 100.0,
          known ? 100.0 * matched / known : 0.0};
}
