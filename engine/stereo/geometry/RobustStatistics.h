// Order statistics of the robust homography estimate.
#pragma once

#include <vector>

// The k-th smallest of the values, k counted from 1 (1 is the minimum, size() the maximum).
// Keeps the size() - k + 1 largest values seen so far in a min-heap, so the cost is about
// n log(n - k) and the input is not changed. A quiet NaN when k is 0 or above size().
double SelectKthSmallest(std::size_t k, const std::vector<double>& values);

// The median: 0.0 for no values; for an odd count the middle value; for an even count up to 100
// the mean of the two middle values; for an even count above 100 the lower middle value alone.
double MedianOf(const std::vector<double>& values);
