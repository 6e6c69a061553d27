// WeightedMedianCore: the joint-histogram pass of the weighted median filter.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <opencv2/core.hpp>
#include <vector>

#include "engine/stereo/matcher/WeightedMedianFilter.h"

namespace stereo_matching {
namespace {

// Sets of feature indices 0 .. F - 1 kept as dense arrays, so that a walk over a set reads
// consecutive memory: insertion appends, removal moves the last member into the gap. Several
// sets share the arrays, set k at offset k * F.
class CFeatureSets {
 public:
  CFeatureSets(int set_count, int F)
      : m_F(F),
        m_members(static_cast<std::size_t>(set_count) * F),
        m_slots(m_members.size()),
        m_sizes(set_count, 0) {}

  void Insert(int set, int feature) {
    const std::size_t base = Base(set);
    int& size = m_sizes[set];
    m_members[base + size] = feature;
    m_slots[base + feature] = size;
    ++size;
  }

  void Remove(int set, int feature) {
    const std::size_t base = Base(set);
    const int last = m_members[base + --m_sizes[set]];
    const int slot = m_slots[base + feature];
    m_members[base + slot] = last;
    m_slots[base + last] = slot;
  }

  const int* Members(int set) const { return m_members.data() + Base(set); }
  int Size(int set) const { return m_sizes[set]; }

 private:
  std::size_t Base(int set) const { return static_cast<std::size_t>(set) * m_F; }

  int m_F;
  std::vector<int> m_members;
  std::vector<int> m_slots;
  std::vector<int> m_sizes;
};

// The window of one column position: a joint histogram of (level, feature) counts, the balance
// of each feature (window pixels at or below the median level minus those above it), the
// features present at each level and the features whose balance is not 0, and the median level.
class CMedianTracker {
 public:
  CMedianTracker(const float_table& weights, int F, int K)
      : m_weights(weights),
        m_F(F),
        m_K(K),
        m_histogram(static_cast<std::size_t>(K) * F, 0),
        m_balance(F, 0),
        m_present(K, F),
        m_unbalanced(1, F) {}

  // Adds (sign +1) or removes (sign -1) one window pixel.
  void Update(int level, int feature, int sign) {
    int& count = m_histogram[static_cast<std::size_t>(level) * m_F + feature];
    if (sign > 0) {
      if (count++ == 0) m_present.Insert(level, feature);
    } else if (--count == 0) {
      m_present.Remove(level, feature);
    }
    ChangeBalance(feature, level <= m_median ? sign : -sign);
  }

  // The smallest level m with B(m) >= 0 for a centre pixel of feature `centre`, reached from the
  // previous median one level at a time.
  int Median(int centre) {
    const float* w = m_weights[centre];
    if (m_median < 0) MoveUp();  // a fresh column starts below level 0
    float balance = 0.0f;
    const int* unbalanced = m_unbalanced.Members(0);
    for (int k = 0, n = m_unbalanced.Size(0); k < n; ++k) {
      const int f = unbalanced[k];
      balance += w[f] * static_cast<float>(m_balance[f]);
    }
    if (balance < 0.0f) {
      while (balance < 0.0f && m_median < m_K - 1) {
        balance += 2.0f * LevelWeight(m_median + 1, w);
        MoveUp();
      }
    } else {
      while (m_median > 0) {
        const float below = balance - 2.0f * LevelWeight(m_median, w);
        if (below < 0.0f) break;
        balance = below;
        MoveDown();
      }
    }
    return m_median;
  }

  // After the window has been emptied: the median starts below level 0 again.
  void Restart() { m_median = -1; }

 private:
  void ChangeBalance(int feature, int delta) {
    int& balance = m_balance[feature];
    const bool was_zero = balance == 0;
    balance += delta;
    if (was_zero && balance != 0) {
      m_unbalanced.Insert(0, feature);
    } else if (!was_zero && balance == 0) {
      m_unbalanced.Remove(0, feature);
    }
  }

  float LevelWeight(int level, const float* w) const {
    float sum = 0.0f;
    const int* counts = &m_histogram[static_cast<std::size_t>(level) * m_F];
    const int* present = m_present.Members(level);
    for (int k = 0, n = m_present.Size(level); k < n; ++k) {
      const int f = present[k];
      sum += w[f] * static_cast<float>(counts[f]);
    }
    return sum;
  }

  // The pixels of level median + 1 move below the median.
  void MoveUp() {
    const int level = ++m_median;
    const int* counts = &m_histogram[static_cast<std::size_t>(level) * m_F];
    const int* present = m_present.Members(level);
    for (int k = 0, n = m_present.Size(level); k < n; ++k) ChangeBalance(present[k], 2 * counts[present[k]]);
  }

  void MoveDown() {
    const int level = m_median--;
    const int* counts = &m_histogram[static_cast<std::size_t>(level) * m_F];
    const int* present = m_present.Members(level);
    for (int k = 0, n = m_present.Size(level); k < n; ++k) ChangeBalance(present[k], -2 * counts[present[k]]);
  }

  const float_table& m_weights;
  int m_F;
  int m_K;
  std::vector<int> m_histogram;  // K x F
  std::vector<int> m_balance;    // per feature
  CFeatureSets m_present;        // per level: features with a nonzero count
  CFeatureSets m_unbalanced;     // one set: features with a nonzero balance
  int m_median = -1;
};

class CColumnPass {
 public:
  CColumnPass(const cv::Mat& levels, const cv::Mat& features, const cv::Mat& mask, int r, cv::Mat& result)
      : m_levels(levels), m_features(features), m_mask(mask), m_r(r), m_result(result) {}

  // Filters the columns first .. end - 1 with one tracker, which every column leaves empty.
  void Run(CMedianTracker& tracker, int first, int end) const {
    const int height = m_levels.rows;
    for (int x = first; x < end; ++x) {
      const int left = std::max(0, x - m_r);
      const int right = std::min(m_levels.cols - 1, x + m_r);
      const int initial_bottom = std::min(m_r, height - 1);
      for (int y = 0; y <= initial_bottom; ++y) UpdateRow(tracker, y, left, right, 1);
      for (int y = 0; y < height; ++y) {
        m_result.at<int>(y, x) = tracker.Median(m_features.at<int>(y, x));
        if (y + m_r + 1 < height) UpdateRow(tracker, y + m_r + 1, left, right, 1);
        if (y - m_r >= 0) UpdateRow(tracker, y - m_r, left, right, -1);
      }
      // The window now holds the rows below the last one removed.
      for (int y = std::max(0, height - m_r); y < height; ++y) UpdateRow(tracker, y, left, right, -1);
      tracker.Restart();
    }
  }

 private:
  void UpdateRow(CMedianTracker& tracker, int y, int left, int right, int sign) const {
    const int* levels = m_levels.ptr<int>(y);
    const int* features = m_features.ptr<int>(y);
    const std::uint8_t* mask = m_mask.empty() ? nullptr : m_mask.ptr<std::uint8_t>(y);
    for (int x = left; x <= right; ++x) {
      if (!mask || mask[x]) tracker.Update(levels[x], features[x], sign);
    }
  }

  const cv::Mat& m_levels;
  const cv::Mat& m_features;
  const cv::Mat& m_mask;
  int m_r;
  cv::Mat& m_result;
};

// Column bands: one per thread when the caller's team leaves threads to spare. Columns start
// from an empty window, so the bands change nothing in the result.
int ColumnBands(int columns) {
  if (omp_in_parallel()) return 1;
  return std::max(1, std::min(omp_get_max_threads(), columns / 32));
}

}  // namespace

cv::Mat WeightedMedianCore(const cv::Mat& levels, const cv::Mat& features, const float_table& weights, int r,
                           int F, int K, const cv::Mat& mask) {
  cv::Mat result(levels.size(), CV_32SC1);
  const CColumnPass pass(levels, features, mask, r, result);
  const int bands = ColumnBands(levels.cols);
  std::atomic<bool> failed{false};
#pragma omp parallel for schedule(static, 1) num_threads(bands)
  for (int band = 0; band < bands; ++band) {
    try {
      CMedianTracker tracker(weights, F, K);
      pass.Run(tracker, levels.cols * band / bands, levels.cols * (band + 1) / bands);
    } catch (const std::exception&) {  // std::bad_alloc: nothing may leave the team
      failed = true;
    }
  }
  return failed ? cv::Mat() : result;
}

}  // namespace stereo_matching
