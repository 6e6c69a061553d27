// OpenCV's StereoSGBM as the peer of the matcher's benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include "bench/matcher/BenchPairs.h"

// Runs OpenCV's semi-global block matcher with its usual settings for grey images (block 5,
// P1 = 8 * 25, P2 = 32 * 25, uniqueness 10 %, left-right tolerance 1 px, no speckle filter) on
// the pair's grey images: `count` disparities from `min_disparity` on, in `mode`
// (cv::StereoSGBM::MODE_*), on `threads` OpenCV threads. One untimed call, then the state's
// timing loop; returns the left disparity in pixels, NaN where unmatched.
cv::Mat TimeOpenCvSgbm(benchmark::State& state, const BenchPair& pair, int min_disparity, int count, int mode,
                       int threads);
