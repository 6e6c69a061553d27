#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/clouds/CompareDoubles.h"

namespace {

TEST(CompareDoubles, SortsAscendingWithQsortAndNeverSaysEqual) {
  const double one = 1.0, two = 2.0;
  EXPECT_EQ(CompareDoubles(&one, &two), -1);
  EXPECT_EQ(CompareDoubles(&two, &one), 1);
  EXPECT_EQ(CompareDoubles(&one, &one), 1);

  std::mt19937 generator(3);
  std::uniform_int_distribution<int> value(-20, 20);  // many equal values
  std::vector<double> samples(1000);
  for (double& sample : samples) sample = value(generator) * 0.5;
  std::vector<double> expected = samples;
  std::sort(expected.begin(), expected.end());
  std::qsort(samples.data(), samples.size(), sizeof(double), CompareDoubles);
  EXPECT_EQ(samples, expected);
}

}  // namespace
