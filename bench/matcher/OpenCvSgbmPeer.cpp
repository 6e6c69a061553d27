/*
 * Runs the matcher once untimed and then in the timing loop, and turns the last fixed-point result
 * into float pixels.
 */
#include "bench/matcher/OpenCvSgbmPeer.h"

#include <limits>
#include <opencv2/calib3d.hpp>

cv::Mat TimeOpenCvSgbm(benchmark::State& state, const BenchPair& pair, int min_disparity, int count, int mode,
                       int threads) {
  const int block = 5;
  cv::Ptr<cv::StereoSGBM> sgbm = cv::StereoSGBM::create(min_disparity, count, block, 8 * block * block,
                                                        32 * block * block, 1, 0, 10, 0, 0, mode);
  // OpenCV's thread count outlives this call, so it is put back for the runs that follow.
  const int previous_threads = cv::getNumThreads();
  cv::setNumThreads(threads);
  cv::Mat fixed;
  sgbm->compute(pair.left, pair.right, fixed);  // warm-up
  for (auto _ : state) sgbm->compute(pair.left, pair.right, fixed);
  cv::setNumThreads(previous_threads);
  cv::Mat disparity;
  // StereoSGBM's output has four fractional bits: 40 becomes 2.5 px.
  fixed.convertTo(disparity, CV_32F, 1.0 / 16.0);
  // StereoSGBM marks an unmatched pixel with (min_disparity - 1) * 16.
  disparity.setTo(std::numeric_limits<float>::quiet_NaN(),
                  fixed == static_cast<short>((min_disparity - 1) * 16));
  return disparity;
}
