/*
 * Decides one cell's height from the values offered for it, by three independent rules. One drops
 * outliers until the rest agree, one takes the median of the fullest height interval, and one
 * averages after a single outlier pass. When a rule returns false it leaves `height` untouched, so
 * callers must test the result. The first two alter their input vector, which has to be refilled
 * for the next cell.
 */
#include "engine/clouds/DSMCellFusion.h"

#include <cmath>
#include <cstdlib>

#include "engine/clouds/CompareDoubles.h"

namespace quivane::clouds {

namespace {

constexpr int kMinHistogramSamples = 4;
constexpr int kMinIntervalSamples = 3;
constexpr double kMaxIntervals = 10000;

double WeightedMean(const FusionCandidate& a, const FusionCandidate& b) {
  const double weights = a.weight + b.weight;
  if (!(weights > 0)) return (a.height + b.height) / 2;
  return (a.weight * a.height + b.weight * b.height) / weights;
}

}  // namespace

bool FuseRobust(std::vector<FusionCandidate>& candidates, double spreadLimit, double& height) {
  for (;;) {
    const size_t n = candidates.size();
    if (n == 0) return false;
    if (n == 1) {
      height = candidates[0].height;
      return true;
    }
    if (n == 2) {
      // Written as a negated <= so that a NaN difference also yields no height.
      if (!(std::fabs(candidates[0].height - candidates[1].height) <= spreadLimit)) return false;
      height = WeightedMean(candidates[0], candidates[1]);
      return true;
    }
    double mean = 0;
    for (const FusionCandidate& c : candidates) mean += c.height;
    mean /= static_cast<double>(n);
    double squares = 0;
    for (const FusionCandidate& c : candidates) squares += (c.height - mean) * (c.height - mean);
    const double sigma = std::sqrt(squares / static_cast<double>(n));

    if (sigma <= spreadLimit) {
      double weights = 0, weighted = 0;
      for (const FusionCandidate& c : candidates) {
        if (std::fabs(c.height - mean) > 2 * sigma) continue;
        weights += c.weight;
        weighted += c.weight * c.height;
      }
      // When the weights do not sum above 0, control falls through to the thinning below instead
      // of dividing.
      if (weights > 0) {
        height = weighted / weights;
        return true;
      }
    }
    // Every pass removes at least one candidate, so the loop ends. For 10, 10, 40 with limit 1, s
    // is 14.1 and nothing lies beyond 2 s, so the farthest, 40, is erased and the two 10s give 10.
    size_t kept = 0;
    size_t farthest = 0;
    for (size_t i = 0; i < n; ++i) {
      const double deviation = std::fabs(candidates[i].height - mean);
      if (deviation > std::fabs(candidates[farthest].height - mean)) farthest = i;
      // Compaction may overwrite the entry at `farthest`, but only after a candidate was dropped,
      // and then `farthest` is not used.
      if (deviation <= 2 * sigma) candidates[kept++] = candidates[i];
    }
    if (kept == n)
      candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(farthest));
    else
      candidates.resize(kept);
  }
}

bool FuseByHistogram(std::vector<double>& samples, double cellSize, double& height) {
  if (samples.size() < kMinHistogramSamples) return false;
  std::qsort(samples.data(), samples.size(), sizeof(double), CompareDoubles);
  const double lowest = samples.front();
  const double range = samples.back() - lowest;
  for (double width = cellSize; width < 4 * cellSize; width *= 2) {
    // Too many intervals moves on to the doubled width: a range of 6000 at cell size 0.5 needs
    // 12001, then 6001 at width 1.
    if (!(std::ceil(range / width) + 1 <= kMaxIntervals)) continue;
    // The samples are sorted, so each interval's samples form one run.
    size_t bestStart = 0, bestCount = 0;
    for (size_t start = 0; start < samples.size();) {
      const double interval = std::floor((samples[start] - lowest) / width);
      size_t end = start + 1;
      while (end < samples.size() && std::floor((samples[end] - lowest) / width) == interval) ++end;
      if (end - start > bestCount) {
        bestStart = start;
        bestCount = end - start;
      }
      start = end;
    }
    if (bestCount < kMinIntervalSamples) continue;
    // For 1.0, 1.2, 1.4, 3.0 and width 0.5 the intervals are 0, 0, 0, 4; the run of three starts
    // at 0, so index 1 gives 1.2.
    height = samples[bestStart + bestCount / 2];
    return true;
  }
  return false;
}

bool FuseSingleValues(const std::vector<double>& values, double spreadLimit, double& height) {
  const size_t n = values.size();
  if (n == 0) return false;
  if (n == 1) {
    height = values[0];
    return true;
  }
  if (n == 2) {
    if (!(std::fabs(values[0] - values[1]) <= spreadLimit)) return false;
    height = (values[0] + values[1]) / 2;
    return true;
  }
  double mean = 0;
  for (double v : values) mean += v;
  mean /= static_cast<double>(n);
  double squares = 0;
  for (double v : values) squares += (v - mean) * (v - mean);
  // This bound is tighter than a standard deviation: 10, 10, 10, 14 has mean 11 and spread 0.87,
  // so 14 is left out and the result is 10.
  const double spread = std::sqrt(squares) / static_cast<double>(n);
  double sum = 0;
  int count = 0;
  for (double v : values) {
    if (std::fabs(v - mean) > 2 * spread) continue;
    sum += v;
    ++count;
  }
  // Two even groups can exclude everything: three 0s and three 10s lie 5 from the mean, while 2 *
  // spread is 4.08.
  if (count == 0) return false;
  height = sum / count;
  return true;
}

}  // namespace quivane::clouds
