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

// Doubly linked lists of feature indices 0 .. F - 1 with O(1) insertion and removal; index F of
// each list is its head. Several lists share one pair of arrays, list k at offset k * (F + 1).
class CFeatureLists {
 public:
  CFeatureLists(int list_count, int F)
      : m_stride(F + 1), m_next(static_cast<std::size_t>(list_count) * m_stride), m_prev(m_next.size()) {
    for (int k = 0; k < list_count; ++k) {
      const std::size_t head = Base(k) + F;
      m_next[head] = F;
      m_prev[head] = F;
    }
  }

  void Insert(int list, int feature) {
    const std::size_t base = Base(list);
    const int head = m_stride - 1;
    const int first = m_next[base + head];
    m_next[base + feature] = first;
    m_prev[base + feature] = head;
    m_prev[base + first] = feature;
    m_next[base + head] = feature;
  }

  void Remove(int list, int feature) {
    const std::size_t base = Base(list);
    const int next = m_next[base + feature];
    const int prev = m_prev[base + feature];
    m_next[base + prev] = next;
    m_prev[base + next] = prev;
  }

  int First(int list) const { return m_next[Base(list) + m_stride - 1]; }
  int Next(int list, int feature) const { return m_next[Base(list) + feature]; }
  int End() const { return m_stride - 1; }

 private:
  std::size_t Base(int list) const { return static_cast<std::size_t>(list) * m_stride; }

  int m_stride;
  std::vector<int> m_next;
  std::vector<int> m_prev;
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
    for (int f = m_unbalanced.First(0); f != m_unbalanced.End(); f = m_unbalanced.Next(0, f)) {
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
    for (int f = m_present.First(level); f != m_present.End(); f = m_present.Next(level, f)) {
      sum += w[f] * static_cast<float>(counts[f]);
    }
    return sum;
  }

  // The pixels of level median + 1 move below the median.
  void MoveUp() {
    const int level = ++m_median;
    const int* counts = &m_histogram[static_cast<std::size_t>(level) * m_F];
    for (int f = m_present.First(level); f != m_present.End(); f = m_present.Next(level, f)) {
      ChangeBalance(f, 2 * counts[f]);
    }
  }

  void MoveDown() {
    const int level = m_median--;
    const int* counts = &m_histogram[static_cast<std::size_t>(level) * m_F];
    for (int f = m_present.First(level); f != m_present.End(); f = m_present.Next(level, f)) {
      ChangeBalance(f, -2 * counts[f]);
    }
  }

  const float_table& m_weights;
  int m_F;
  int m_K;
  std::vector<int> m_histogram;  // K x F
  std::vector<int> m_balance;    // per feature
  CFeatureLists m_present;       // per level: features with a nonzero count
  CFeatureLists m_unbalanced;    // one list: features with a nonzero balance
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
