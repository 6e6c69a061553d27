/*
 * Checks that CompareDoubles, a comparator in the form qsort takes, gives an ascending order in
 * which NaN follows every number, infinity included. Fixed pairs pin the results, triples of
 * awkward values test the ordering laws, and a real qsort shows the outcome.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "engine/clouds/CompareDoubles.h"

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(CompareDoubles, OrdersAscendingWithNanLast) {
  struct Case {
    double a, b;
    int expected;
  };
  // Unequal pairs appear both ways round; zeros of either sign are equal, and so are two NaNs.
  const Case cases[] = {
      {1.0, 2.0, -1},   {2.0, 1.0, 1},   {1.0, 1.0, 0},   {0.0, -0.0, 0},   {-kInf, kInf, -1},
      {kInf, kNan, -1}, {kNan, kInf, 1}, {kNan, -5.0, 1}, {-5.0, kNan, -1}, {kNan, kNan, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareDoubles(&c.a, &c.b), c.expected) << c.a << " vs " << c.b;
}

// Irreflexive, antisymmetric and transitive, with "equal" an equivalence: what std::sort and every
// other sort need of a comparator.
TEST(CompareDoubles, IsAStrictWeakOrdering) {
  // The repeated NaN and 2.0 and the two zeros give equal values at different places, without
  // which the equality law would hardly be tested.
  const std::vector<double> values = {kNan, -kInf, -1.5, -0.0, 0.0, 1e-300, 2.0, 2.0, kInf, kNan};
  auto less = [](double a, double b) { return CompareDoubles(&a, &b) < 0; };
  auto equal = [](double a, double b) { return CompareDoubles(&a, &b) == 0; };
  for (double a : values) {
    EXPECT_FALSE(less(a, a));
    for (double b : values) {
      // Exact negation holds because the results are -1, 0 or 1.
      EXPECT_EQ(CompareDoubles(&a, &b), -CompareDoubles(&b, &a));
      for (double c : values) {
        if (less(a, b) && less(b, c)) {
          EXPECT_TRUE(less(a, c));
        }
        if (equal(a, b) && equal(b, c)) {
          EXPECT_TRUE(equal(a, c));
        }
      }
    }
  }
}

TEST(CompareDoubles, QsortGivesTheAscendingOrderWithNanAtTheEnd) {
  std::mt19937 generator(3);
  std::uniform_int_distribution<int> value(-20, 20);  // many equal values
  std::vector<double> samples(1000);
  for (double& sample : samples) sample = value(generator) * 0.5;
  samples[10] = samples[500] = kNan;
  std::qsort(samples.data(), samples.size(), sizeof(double), CompareDoubles);
  // The two NaNs are left out because operator< cannot order them.
  EXPECT_TRUE(std::is_sorted(samples.begin(), samples.end() - 2));
  EXPECT_TRUE(std::isnan(samples[998]) && std::isnan(samples[999]));
}

}  // namespace
