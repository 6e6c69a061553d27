// Joint weighted median filter: the 100+ times faster weighted median of 2014 (joint
// histogram of value levels and guide features, median tracking down each column).
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace stereo_matching {

constexpr int kMedianRadius = 10;       // window of 21 x 21 pixels, cut at the image border
constexpr int kMedianLevels = 512;      // value levels K of a float channel
constexpr int kMaxGuideFeatures = 512;  // clusters of a colour guide

// A rows x columns table of floats in one block, with a pointer to each row.
struct float_table {
  std::vector<float> values;
  std::vector<float*> rows;
  const float* operator[](int row) const { return rows[row]; }
  float* operator[](int row) { return rows[row]; }
};

float_table MakeFloatTable(int rows, int columns);

// Replaces every pixel of `image` (32-bit float or 8-bit unsigned, any number of channels, each
// filtered by itself) by the weighted median of the 21 x 21 window around it: the smallest
// value level m whose balance B(m) = sum over the window of weight(centre, neighbour) * (+1 when
// the neighbour's level is at most m, else -1) is not negative. A neighbour's weight depends on
// the guide features of the centre and of the neighbour:
//   guide      8-bit, one channel (features: grey values) or three channels (features: up to 512
//              k-means clusters of the 6-bit colours), the image's size; it is not changed;
//   sigma      the weight's scale, in grey levels;
//   weight_type "exp", "iv1", "iv2", "cos", "jac" or "off" (every weight 1, the plain median);
//              any other name counts as "exp";
//   mask       8-bit, one channel, the image's size: only pixels where it is nonzero contribute
//              to a window; an empty Mat counts as all ones.
// Float channels are first reduced to at most 512 levels (QuantizeToLevels), so the result of a
// float channel is one of its level values. Returns a new Mat of the image's size, type and
// channel count, or an empty Mat for inputs of other types or sizes (or when memory runs out).
// The channels are filtered in parallel on up to omp_get_max_threads() threads; a channel whose
// loop has threads to spare spreads its columns over them (the same result on any count).
cv::Mat WeightedMedianFilter(const cv::Mat& image, const cv::Mat& guide, float sigma,
                             const std::string& weight_type, const cv::Mat& mask);

// Replaces a float channel by its level image (32-bit signed, levels 0 .. L - 1, L <= K) and
// fills `level_values` (K entries) with each level's value: the sorted values are grouped by the
// smallest step t (bisected to 1e-5) at which at most K groups form, a value above the start of
// its group + t starting a new group; each group's value is the lower median of its values.
// NaN pixels, when present, take the last level, whose value is NaN.
void QuantizeToLevels(cv::Mat& channel, int K, std::vector<float>& level_values);

// Replaces the guide copy (8-bit, one or three channels) by its feature index image (32-bit
// signed), sets `feature_count` to the number of features (256 for a grey guide, the number of
// colour clusters for a colour guide) and fills `weights` (feature_count x feature_count,
// symmetric). A zero-by-zero weight ("jac" of two black grey values, "cos" or "jac" of a black
// cluster centre) is 1 between a feature and itself and 0 between two features. False, with no
// features, for another channel count or an empty guide. The k-means of a colour guide seeds its
// random sequence afresh, so equal guides get equal features.
bool IndexGuideFeatures(cv::Mat& guide, float_table& weights, int& feature_count, float sigma,
                        const std::string& weight_type);

// One pass of the filter over one channel: `levels` (32-bit signed, 0 .. K - 1) and `features`
// (32-bit signed, 0 .. F - 1) of one size, `weights` F x F, window radius r, optional mask as in
// WeightedMedianFilter. Returns the new level image.
cv::Mat WeightedMedianCore(const cv::Mat& levels, const cv::Mat& features, const float_table& weights, int r,
                           int F, int K, const cv::Mat& mask);

// A float channel whose pixel is level_values[level].
cv::Mat LevelsToValues(const cv::Mat& levels, const std::vector<float>& level_values);

// What every channel's pass shares, read-only.
struct median_filter_settings {
  cv::Mat features;  // feature index image; each pass holds its own reference
  const float_table* weights = nullptr;
  int feature_count = 0;
  int radius = kMedianRadius;
  int levels = kMedianLevels;
  cv::Mat mask;
};

// The filter loop: every channel (a level image) is replaced by its WeightedMedianCore pass, the
// channels in parallel (static schedule, one channel per chunk). False when a pass failed (its
// channel is then unchanged).
bool FilterChannelsInParallel(std::vector<cv::Mat>& channels, const median_filter_settings& settings);

// The back-conversion loop, in parallel over the channels: with a float source depth every
// channel goes through LevelsToValues with its own level table, which is then freed; with an
// 8-bit source every channel becomes 8-bit again (rounded and saturated to 0 .. 255); any other
// depth changes nothing. False when a conversion failed.
bool RestoreChannelsInParallel(std::vector<cv::Mat>& channels, std::vector<std::vector<float>>& level_tables,
                               int source_depth);

}  // namespace stereo_matching
