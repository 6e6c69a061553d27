/*
 * Smooths an image with a weighted median steered by a guide image, one channel at a time.
 * WeightedMedianFilter checks its inputs, splits the image, turns each channel into 32-bit integer
 * levels and the guide into feature indices with a table of pairwise weights, then hands the
 * channels to WeightedMedianCore in parallel and converts the levels back. During the parallel
 * loops the settings, weight table and mask are shared read-only, while a loop body writes its own
 * channel and level table. Standard exceptions are caught inside those loops and again in
 * WeightedMedianFilter, so the caller sees such failures as an empty Mat.
 */
#include "engine/stereo/matcher/WeightedMedianFilter.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <opencv2/core.hpp>
#include <utility>

namespace stereo_matching {
namespace {

constexpr double kStepTolerance = 1e-5;
constexpr int kMaxBisections = 256;  // ends the bisection on ranges too wide to narrow to 1e-5
// Must agree with the shifts by 2 in ColourKey, which keep 6 of 8 bits. Three channels give 18-bit
// keys, so the lookup in IndexColourGuide has 262144 entries.
constexpr int kColourBits = 6;
constexpr int kColourKeys = 1 << (3 * kColourBits);

enum class weight_kind { exp, iv1, iv2, cos, jac, off };

weight_kind ParseWeightKind(const std::string& name) {
  if (name == "exp") return weight_kind::exp;
  if (name == "iv1") return weight_kind::iv1;
  if (name == "iv2") return weight_kind::iv2;
  if (name == "cos") return weight_kind::cos;
  if (name == "jac") return weight_kind::jac;
  if (name == "off") return weight_kind::off;
  return weight_kind::exp;
}

// numerator / denominator, where 0 / 0 between a feature and itself is 1 and between two
// features 0.
double Ratio(double numerator, double denominator, bool same_feature) {
  if (denominator == 0.0) return same_feature ? 1.0 : 0.0;
  return numerator / denominator;
}

// With exp, sigma 25.5 and grey values 51 apart give exp(-2), about 0.135; with jac, 50 against
// 100 gives 0.5. cos shares the constant 1 with off, because the cosine between two positive
// single numbers is 1 whatever their size, so on a grey guide it amounts to the plain median.
double GreyWeight(weight_kind kind, int i, int j, double sigma) {
  const double d = std::abs(i - j);
  switch (kind) {
    case weight_kind::exp:
      return std::exp(-d * d / (2.0 * sigma * sigma));
    case weight_kind::iv1:
      return 1.0 / (d + sigma);
    case weight_kind::iv2:
      return 1.0 / (d * d + sigma * sigma);
    case weight_kind::jac:
      return Ratio(std::min(i, j), std::max(i, j), i == j);
    case weight_kind::cos:
    case weight_kind::off:
      break;
  }
  return 1.0;
}

// Gathers every sum in one pass, then picks what the kind needs: iv1 uses the sum of absolute
// differences, iv2 and exp the squared distance. For jac, (10, 20, 30) against (20, 20, 20) gives
// 50 / 70, about 0.71. The scale s has to be in the same 6-bit units as a and b.
double ColourWeight(weight_kind kind, const float* a, const float* b, bool same_feature, double s) {
  double squared = 0.0, manhattan = 0.0, dot = 0.0, length_a = 0.0, length_b = 0.0, lows = 0.0, highs = 0.0;
  for (int c = 0; c < 3; ++c) {
    const double difference = static_cast<double>(a[c]) - b[c];
    squared += difference * difference;
    manhattan += std::fabs(difference);
    dot += static_cast<double>(a[c]) * b[c];
    length_a += static_cast<double>(a[c]) * a[c];
    length_b += static_cast<double>(b[c]) * b[c];
    lows += std::min(a[c], b[c]);
    highs += std::max(a[c], b[c]);
  }
  switch (kind) {
    case weight_kind::exp:
      return std::exp(-squared / (2.0 * s * s));
    case weight_kind::iv1:
      return 1.0 / (manhattan + s);
    case weight_kind::iv2:
      return 1.0 / (squared + s * s);
    case weight_kind::cos:
      return Ratio(dot, std::sqrt(length_a) * std::sqrt(length_b), same_feature);
    case weight_kind::jac:
      return Ratio(lows, highs, same_feature);
    case weight_kind::off:
      break;
  }
  return 1.0;
}

// A grey value is its own feature index, so the table covers all 256 values whether or not they
// occur in the guide.
void IndexGreyGuide(cv::Mat& guide, float_table& weights, int& feature_count, float sigma, weight_kind kind) {
  feature_count = 256;
  weights = MakeFloatTable(256, 256);
  for (int i = 0; i < 256; ++i) {
    for (int j = 0; j < 256; ++j) weights[i][j] = static_cast<float>(GreyWeight(kind, i, j, sigma));
  }
  // The wider indices go into a separate Mat, and the assignment makes guide refer to it; the old
  // pixels are not overwritten.
  cv::Mat features;
  guide.convertTo(features, CV_32S);
  guide = features;
}

// Drops the low two bits of each channel and packs the rest, first channel highest: (255, 128, 4)
// becomes 63, 32, 1 and the key 63 * 4096 + 32 * 64 + 1 = 260097. Colours that differ in the
// dropped bits alone share a key, hence a feature.
int ColourKey(const std::uint8_t* pixel) {
  return ((pixel[0] >> 2) << (2 * kColourBits)) | ((pixel[1] >> 2) << kColourBits) | (pixel[2] >> 2);
}

// cv::kmeans seeds k-means++ from the thread's random sequence: a fixed seed makes the clusters
// of a guide the same on every call, and the caller's sequence is put back afterwards.
void ClusterColours(const cv::Mat& colours, int clusters, cv::Mat& labels, cv::Mat& centres) {
  cv::RNG& rng = cv::theRNG();
  const std::uint64_t saved = rng.state;
  rng.state = 0x12345678u;
  try {
    // Coordinates lie in 0 .. 63, so a centre can move by at most about 109, far less than the
    // tolerance of 10000. The movement test is therefore met as soon as it is made, and the
    // clusters stay close to their k-means++ seeding. cv::kmeans needs at least as many rows as
    // clusters, which the caller guarantees.
    cv::kmeans(colours, clusters, labels,
               cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 0, 10000.0), 1,
               cv::KMEANS_PP_CENTERS, centres);
  } catch (...) {
    // The caller's sequence has to come back on failure too; the exception then travels on to the
    // catch in WeightedMedianFilter.
    rng.state = saved;
    throw;
  }
  rng.state = saved;
}

// Clusters the distinct 6-bit colours rather than the pixels, so a colour's frequency has no
// influence on the clusters and the k-means input is at most 262144 rows however large the guide
// is.
void IndexColourGuide(cv::Mat& guide, float_table& weights, int& feature_count, float sigma,
                      weight_kind kind) {
  // Serves two purposes in turn: first -1 for an absent key and 0 for one that occurs, later the
  // cluster index of each key that occurs.
  std::vector<int> cluster_of(kColourKeys, -1);
  for (int y = 0; y < guide.rows; ++y) {
    const std::uint8_t* row = guide.ptr<std::uint8_t>(y);
    for (int x = 0; x < guide.cols; ++x) cluster_of[ColourKey(row + 3 * x)] = 0;
  }
  std::vector<int> present;
  for (int key = 0; key < kColourKeys; ++key) {
    if (cluster_of[key] == 0) present.push_back(key);
  }
  cv::Mat colours(static_cast<int>(present.size()), 3, CV_32F);
  for (int i = 0; i < colours.rows; ++i) {
    colours.at<float>(i, 0) = static_cast<float>(present[i] >> (2 * kColourBits));
    colours.at<float>(i, 1) = static_cast<float>((present[i] >> kColourBits) & ((1 << kColourBits) - 1));
    colours.at<float>(i, 2) = static_cast<float>(present[i] & ((1 << kColourBits) - 1));
  }
  // There cannot be more clusters than samples: a guide with three distinct keys gets three
  // features, not 512.
  feature_count = std::min(kMaxGuideFeatures, colours.rows);
  cv::Mat labels, centres;
  ClusterColours(colours, feature_count, labels, centres);
  // Each key found in the first scan receives its label here, so the second scan over the same
  // pixels never reads a -1.
  for (int i = 0; i < colours.rows; ++i) cluster_of[present[i]] = labels.at<int>(i);

  // sigma is given in 8-bit grey levels, but the centres are in 6-bit units, a quarter of that
  // scale: 25.5 becomes 6.375.
  const double s = sigma / 4.0;
  weights = MakeFloatTable(feature_count, feature_count);
  for (int a = 0; a < feature_count; ++a) {
    for (int b = 0; b < feature_count; ++b) {
      weights[a][b] =
          static_cast<float>(ColourWeight(kind, centres.ptr<float>(a), centres.ptr<float>(b), a == b, s));
    }
  }
  cv::Mat features(guide.size(), CV_32SC1);
  for (int y = 0; y < guide.rows; ++y) {
    const std::uint8_t* row = guide.ptr<std::uint8_t>(y);
    for (int x = 0; x < guide.cols; ++x) features.at<int>(y, x) = cluster_of[ColourKey(row + 3 * x)];
  }
  guide = features;
}

// The number of groups after the first that grouping the sorted values with step t starts,
// counted up to `limit`.
int CountNewGroups(const std::vector<float>& sorted, std::size_t count, double t, int limit) {
  // The first `count` values must be ascending and free of NaN. For 0, 1, 2, 5, 6 and t = 1, new
  // groups start at 2 and at 5, so the result is 2 for three groups in total.
  if (count == 0) return 0;
  double start = sorted[0];
  int groups = 0;
  for (std::size_t i = 1; i < count; ++i) {
    // The distance is taken from the group's start, not from the previous value, so a slow ramp
    // cannot chain into one wide group.
    if (sorted[i] > start + t) {
      if (++groups >= limit) return groups;
      start = sorted[i];
    }
  }
  return groups;
}

// The smallest step, to 1e-5, at which the values form at most `budget` groups.
double GroupingStep(const std::vector<float>& sorted, std::size_t count, int budget) {
  if (count == 0) return 0.0;
  double lower = 0.0;
  // This step is already wide enough: each new group starts more than t above the last, so fewer
  // than budget / 2 of them fit into the range. The bisection keeps upper at a step that fits and
  // returns it. For the values 0 .. 1023 and a budget of 512 it ends within 1e-5 above 1, which
  // pairs neighbours. The budget must be at least 1.
  double upper = 2.0 * (static_cast<double>(sorted[count - 1]) - sorted[0]) / budget;
  for (int i = 0; i < kMaxBisections && upper - lower > kStepTolerance; ++i) {
    const double middle = 0.5 * (lower + upper);
    // The count leaves out the first group, so reaching the budget here means budget + 1 groups,
    // one too many.
    if (CountNewGroups(sorted, count, middle, budget) >= budget) {
      lower = middle;
    } else {
      upper = middle;
    }
  }
  return upper;
}

// The (value, pixel index) pairs of a float channel, NaN last, otherwise by value, then by pixel.
std::vector<std::pair<float, int>> PixelsByValue(const cv::Mat& channel) {
  const std::size_t n = channel.total();
  std::vector<std::pair<float, int>> order(n);
  // A channel with padded rows is packed first, so that i is the flat pixel index y * cols + x
  // that QuantizeToLevels writes back through.
  const cv::Mat values = channel.isContinuous() ? channel : channel.clone();
  const float* pixels = values.ptr<float>();
  for (std::size_t i = 0; i < n; ++i) order[i] = {pixels[i], static_cast<int>(i)};
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    const bool a_nan = std::isnan(a.first), b_nan = std::isnan(b.first);
    // Comparing NaN with < would break the strict weak ordering std::sort requires, so NaN is
    // ranked explicitly after every number.
    if (a_nan != b_nan) return b_nan;
    if (!a_nan && a.first != b.first) return a.first < b.first;
    return a.second < b.second;
  });
  return order;
}

bool IsImageDepthSupported(const cv::Mat& image) { return image.depth() == CV_32F || image.depth() == CV_8U; }

bool AreInputsSupported(const cv::Mat& image, const cv::Mat& guide, const cv::Mat& mask) {
  if (image.empty() || !IsImageDepthSupported(image)) return false;
  // As the image is not empty here, the size comparison also turns away an empty guide.
  if (guide.size() != image.size() || guide.depth() != CV_8U) return false;
  if (guide.channels() != 1 && guide.channels() != 3) return false;
  return mask.empty() || (mask.size() == image.size() && mask.type() == CV_8UC1);
}

// Runs body(i) for the channel indices 0 .. count - 1 in parallel (static schedule, one channel
// per chunk, up to omp_get_max_threads() threads); false when a body returned false or threw
// (nothing leaves the team).
template <typename Body>
bool ForEachChannel(int count, const Body& body) {
  // The lower bound of 1 matters for a count of 0, since num_threads needs a positive value.
  const int threads = std::max(1, std::min(omp_get_max_threads(), count));
  // Atomic because bodies on several threads may set it. A failure does not stop the loop: the
  // remaining channels still run.
  std::atomic<bool> failed{false};
#pragma omp parallel for schedule(static, 1) num_threads(threads)
  for (int i = 0; i < count; ++i) {
    // An exception may not leave an OpenMP loop body, so it has to be turned into the flag on the
    // thread that threw it.
    try {
      if (!body(i)) failed = true;
    } catch (const std::exception&) {  // cv::Exception and std::bad_alloc
      failed = true;
    }
  }
  return !failed;
}

}  // namespace

// The row pointers address the table's own block. Returning or moving a table keeps that block in
// place, but a copy's pointers would still lead into the original, so tables are passed by
// reference. The size_t casts keep the products from overflowing int.
float_table MakeFloatTable(int rows, int columns) {
  float_table table;
  table.values.assign(static_cast<std::size_t>(rows) * columns, 0.0f);
  table.rows.resize(rows);
  for (int r = 0; r < rows; ++r) table.rows[r] = table.values.data() + static_cast<std::size_t>(r) * columns;
  return table;
}

void QuantizeToLevels(cv::Mat& channel, int K, std::vector<float>& level_values) {
  const std::size_t n = channel.total();
  const std::vector<std::pair<float, int>> order = PixelsByValue(channel);
  std::vector<float> sorted(n);
  // Counts everything that is not NaN, infinities included. PixelsByValue puts NaN last, so these
  // values are the first `finite` entries of sorted.
  std::size_t finite = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sorted[i] = order[i].first;
    finite += !std::isnan(sorted[i]);
  }
  // One level is held back when NaN pixels exist: with K = 512 the numbers share 511.
  const int budget = std::max(1, finite < n ? K - 1 : K);
  const double t = GroupingStep(sorted, finite, budget);

  level_values.assign(K, 0.0f);
  cv::Mat levels(channel.size(), CV_32SC1);
  int* level_of = levels.ptr<int>();
  int group = 0;
  std::size_t first = 0;
  // Runs one step past the last number so that the final group is closed too; the test i == finite
  // comes first, which keeps that step from reading a value.
  for (std::size_t i = 0; i <= finite; ++i) {
    // Has to be the same comparison as in CountNewGroups, otherwise the groups formed here could
    // outnumber the budget and overrun level_values.
    const bool group_ends = i == finite || sorted[i] > sorted[first] + t;
    if (i > first && group_ends) {
      // For a group at positions 4 .. 7 this picks position 5, the lower of the two middle values,
      // so a level's value is one that occurs in the channel.
      level_values[group] = sorted[(first + i - 1) / 2];
      ++group;
      first = i;
    }
    if (i < finite) level_of[order[i].second] = group;
  }
  // group now equals the number of groups formed, so NaN pixels take the next free level, or level
  // 0 if the channel has no numbers.
  for (std::size_t i = finite; i < n; ++i) level_of[order[i].second] = group;
  if (finite < n) level_values[group] = std::numeric_limits<float>::quiet_NaN();
  channel = levels;
}

bool IndexGuideFeatures(cv::Mat& guide, float_table& weights, int& feature_count, float sigma,
                        const std::string& weight_type) {
  const weight_kind kind = ParseWeightKind(weight_type);
  if (guide.empty() || guide.depth() != CV_8U) return false;
  if (guide.channels() == 1) {
    IndexGreyGuide(guide, weights, feature_count, sigma, kind);
    return true;
  }
  if (guide.channels() == 3) {
    IndexColourGuide(guide, weights, feature_count, sigma, kind);
    return true;
  }
  feature_count = 0;
  return false;
}

// Every level must be a valid index into level_values; it is not checked here.
cv::Mat LevelsToValues(const cv::Mat& levels, const std::vector<float>& level_values) {
  cv::Mat values(levels.size(), CV_32FC1);
  for (int y = 0; y < levels.rows; ++y) {
    const int* level = levels.ptr<int>(y);
    float* value = values.ptr<float>(y);
    for (int x = 0; x < levels.cols; ++x) value[x] = level_values[level[x]];
  }
  return values;
}

bool FilterChannelsInParallel(std::vector<cv::Mat>& channels, const median_filter_settings& settings) {
  return ForEachChannel(static_cast<int>(channels.size()), [&](int i) {
    const cv::Mat features = settings.features;  // this pass's own reference
    cv::Mat result = WeightedMedianCore(channels[i], features, *settings.weights, settings.radius,
                                        settings.feature_count, settings.levels, settings.mask);
    if (result.empty()) return false;
    // Assigning the Mat hands over the result's pixels without copying them, and i is this body's
    // own entry, so no lock is needed.
    if (result.data != channels[i].data) channels[i] = result;
    return true;
  });
}

bool RestoreChannelsInParallel(std::vector<cv::Mat>& channels, std::vector<std::vector<float>>& level_tables,
                               int source_depth) {
  return ForEachChannel(static_cast<int>(channels.size()), [&](int i) {
    if (source_depth == CV_32F) {
      channels[i] = LevelsToValues(channels[i], level_tables[i]);
      // Swapping with an empty vector gives the memory back at once, whereas clear() would keep
      // the capacity.
      std::vector<float>().swap(level_tables[i]);
    } else if (source_depth == CV_8U) {
      channels[i].convertTo(channels[i], CV_8U, 1.0, 0.0);
    }
    return true;
  });
}

cv::Mat WeightedMedianFilter(const cv::Mat& image, const cv::Mat& guide, float sigma,
                             const std::string& weight_type, const cv::Mat& mask) {
  if (!AreInputsSupported(image, guide, mask)) return cv::Mat();
  try {
    median_filter_settings settings;
    // IndexGuideFeatures replaces the Mat it is given, so it works on a copy.
    settings.features = guide.clone();
    settings.mask = mask;
    std::vector<cv::Mat> channels;
    cv::split(image, channels);
    std::vector<std::vector<float>> level_tables(channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
      if (image.depth() == CV_32F) {
        QuantizeToLevels(channels[i], kMedianLevels, level_tables[i]);
      } else {
        // 8-bit values already are levels 0 .. 255, below the 512 the pass allows, so they need no
        // level table.
        channels[i].convertTo(channels[i], CV_32S);
      }
    }
    float_table weights;
    if (!IndexGuideFeatures(settings.features, weights, settings.feature_count, sigma, weight_type))
      return cv::Mat();
    // The settings hold a bare pointer, so the table must stay alive and filled until the passes
    // are done.
    settings.weights = &weights;
    if (!FilterChannelsInParallel(channels, settings)) return cv::Mat();
    // Frees the weight table before the result is built; RestoreChannelsInParallel does not use
    // it.
    weights = float_table();
    if (!RestoreChannelsInParallel(channels, level_tables, image.depth())) return cv::Mat();
    cv::Mat result;
    cv::merge(channels, result);
    return result;
  } catch (const std::exception&) {
    return cv::Mat();
  }
}

}  // namespace stereo_matching
