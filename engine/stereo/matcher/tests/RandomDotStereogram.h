// Synthetic rectified pairs with a known left disparity, for the matcher's tests and benchmark.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

namespace stereo_matching::testing {

struct Stereogram {
  cv::Mat left;       // CV_8UC1
  cv::Mat right;      // CV_8UC1
  cv::Mat disparity;  // CV_32FC1: true disparity of every left pixel (x_right = x_left - d)
};

// A smoothed random-dot texture T(u, y), linear along u, seen by the left image at u = x and by
// the right image at the u whose left disparity carries it to x_right = u - d(u, y). The
// disparity must grow by less than 1 px per column (no occlusions); it may be fractional.
inline Stereogram MakeStereogram(int width, int height,
                                 const std::function<double(double, double)>& disparity, unsigned seed) {
  double largest = 0.0;
  for (int y = 0; y < height; y += std::max(1, height / 16)) {
    for (int x = 0; x < width; x += std::max(1, width / 16)) largest = std::max(largest, disparity(x, y));
  }
  const int texture_width = width + static_cast<int>(std::ceil(largest)) + 8;
  cv::Mat texture(height, texture_width, CV_8UC1);
  cv::RNG rng(seed);
  rng.fill(texture, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(texture, texture, cv::Size(3, 3), 0.6);
  Stereogram pair{cv::Mat(height, width, CV_8UC1), cv::Mat(height, width, CV_8UC1, cv::Scalar(0)),
                  cv::Mat(height, width, CV_32FC1)};
  std::vector<double> right_of(width);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* t = texture.ptr<std::uint8_t>(y);
    for (int x = 0; x < width; ++x) {
      const double d = disparity(x, y);
      pair.left.at<std::uint8_t>(y, x) = t[x];
      pair.disparity.at<float>(y, x) = static_cast<float>(d);
      right_of[x] = x - d;
    }
    // Each right pixel takes the texture at the left position that maps onto it.
    int x = 0;
    for (int xr = 0; xr < width; ++xr) {
      while (x + 1 < width && right_of[x + 1] <= xr) ++x;
      if (right_of[x] > xr || x + 1 >= width) continue;  // no left pixel maps there
      const double u = x + (xr - right_of[x]) / (right_of[x + 1] - right_of[x]);
      const int u0 = static_cast<int>(std::floor(u));
      const double f = u - u0;
      pair.right.at<std::uint8_t>(y, xr) = cv::saturate_cast<std::uint8_t>((1.0 - f) * t[u0] + f * t[u0 + 1]);
    }
  }
  return pair;
}

// A colour pair (8-bit, three channels) of the same geometry: one stereogram per channel.
inline Stereogram MakeColourStereogram(int width, int height,
                                       const std::function<double(double, double)>& disparity,
                                       unsigned seed) {
  Stereogram channels[3];
  for (int c = 0; c < 3; ++c) channels[c] = MakeStereogram(width, height, disparity, seed + 101 * c);
  Stereogram pair;
  cv::merge(std::vector<cv::Mat>{channels[0].left, channels[1].left, channels[2].left}, pair.left);
  cv::merge(std::vector<cv::Mat>{channels[0].right, channels[1].right, channels[2].right}, pair.right);
  pair.disparity = channels[0].disparity;
  return pair;
}

// Share of the pixels of `region` whose matched disparity (NaN = none) is within `tolerance` of
// the truth.
inline double ShareWithin(const cv::Mat& matched, const cv::Mat& truth, const cv::Rect& region,
                          double tolerance) {
  long long good = 0;
  for (int y = region.y; y < region.y + region.height; ++y) {
    for (int x = region.x; x < region.x + region.width; ++x) {
      const float d = matched.at<float>(y, x);
      if (!std::isnan(d) && std::fabs(d - truth.at<float>(y, x)) <= tolerance) ++good;
    }
  }
  return static_cast<double>(good) / region.area();
}

}  // namespace stereo_matching::testing
