// Order statistics of the robust homography estimate.
#include "engine/stereo/geometry/RobustStatistics.h"

#include <algorithm>
#include <limits>

namespace {

// Moves the top of a min-heap stored in ascending-sorted layout down to its place.
void SinkTop(std::vector<double>& heap) {
  const std::size_t size = heap.size();
  std::size_t parent = 0;
  for (;;) {
    std::size_t child = 2 * parent + 1;
    if (child >= size) return;
    if (child + 1 < size && heap[child + 1] < heap[child]) ++child;
    if (!(heap[child] < heap[parent])) return;
    std::swap(heap[child], heap[parent]);
    parent = child;
  }
}

}  // namespace

double SelectKthSmallest(std::size_t k, const std::vector<double>& values) {
  const std::size_t n = values.size();
  if (k == 0 || k > n) return std::numeric_limits<double>::quiet_NaN();
  const std::size_t heapSize = n - k + 1;
  // An ascending array is already a valid min-heap.
  std::vector<double> heap(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(heapSize));
  std::sort(heap.begin(), heap.end());
  for (std::size_t i = heapSize; i < n; ++i) {
    if (values[i] > heap[0]) {
      heap[0] = values[i];
      SinkTop(heap);
    }
  }
  return heap[0];
}

double MedianOf(const std::vector<double>& values) {
  const std::size_t n = values.size();
  if (n == 0) return 0.0;
  if (n % 2 == 1) return SelectKthSmallest((n + 1) / 2, values);
  if (n <= 100) return 0.5 * (SelectKthSmallest(n / 2, values) + SelectKthSmallest(n / 2 + 1, values));
  return SelectKthSmallest(n / 2, values);
}
