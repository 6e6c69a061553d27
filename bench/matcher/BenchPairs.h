// The stereo pairs of the matcher benchmark and how its results are scored against their truth.
#pragma once

#include <opencv2/core.hpp>
#include <string>

struct BenchPair {
  cv::Mat left;         // grey
  cv::Mat right;        // grey
  cv::Mat left_colour;  // 8-bit, three channels; empty where only grey is made
  cv::Mat right_colour;
  cv::Mat truth;        // CV_32F disparity of the left image, NaN where unknown
  int disparities = 0;  // the census matcher's and the peer's disparity count
};

// The pair of that name, made or loaded once per process: "tsukuba", "venus", "teddy", "cones"
// (Middlebury, grey and colour; empty when the data is missing), "synthetic2000x1500" (grey,
// 128 disparities of 30 .. 100 px) and "synthetic2000x1500colour" (colour, the same surface).
const BenchPair& Pair(const std::string& name);

struct Score {
  double bad2 = 0.0;      // % of matched pixels with known truth off by more than 2 px
  double bad2_all = 0.0;  // % of pixels with known truth either unmatched or off by more than 2 px
  double density = 0.0;   // % of pixels with known truth that got a disparity
};

Score Evaluate(const cv::Mat& disparity, const cv::Mat& truth);
