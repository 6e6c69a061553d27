#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "engine/stereo/matcher/CpuFeatures.h"
#include "engine/stereo/matcher/MatcherKernels.h"
#include "engine/stereo/matcher/MatchingCost.h"
#include "engine/stereo/matcher/PathAggregation.h"
#include "engine/stereo/matcher/PathAggregationState.h"

namespace stereo_matching {
namespace {

int Sat(long long v) { return static_cast<int>(std::clamp<long long>(v, 0, 65535)); }

// A direct transcription of the aggregation rules with whole path-cost arrays per sweep, as the
// oracle of the kernels. `pixels` is the whole image; the matcher covers rows first_row ..
// first_row + height - 1 of it.
template <typename Pixel>
std::vector<std::uint16_t> NaiveAggregate(const std::vector<std::uint16_t>& cost,
                                          const std::vector<Pixel>& pixels, int first_row, int image_height,
                                          int width, int height, int count, const sgm_params& params) {
  const int mode = params.path_mode;
  std::vector<int> total(static_cast<std::size_t>(width) * height * count, 0);
  auto C = [&](int x, int y, int d) {
    return static_cast<int>(cost[(static_cast<std::size_t>(y) * width + x) * count + d]);
  };
  auto Cp = [&](int x, int y, int d) {
    return C(x, y, d) == 255 ? static_cast<int>(params.no_match_cost) : C(x, y, d);
  };
  auto I = [&](int x, int y) {
    return static_cast<int>(pixels[static_cast<std::size_t>(first_row + y) * width + x]);
  };
  auto IntensityOf = [&](int qx, int qy, int own) {
    const long long position = static_cast<long long>(first_row + qy) * width + qx;
    if (position < 0 || position >= static_cast<long long>(image_height) * width) return own;
    return static_cast<int>(pixels[position]);
  };
  auto P2 = [&](int a, int b) {
    const float v =
        static_cast<float>(params.p2_base) - static_cast<float>(std::abs(a - b)) * params.p2_slope;
    return std::max(static_cast<int>(v), static_cast<int>(params.p2_floor));
  };
  // Path arrays: 0 horizontal, 1 diagonal, 2 vertical, 3 anti-diagonal.
  const bool uses[4] = {mode == 0 || mode == 8, mode == 1 || mode == 8, mode == 2 || mode == 8,
                        mode == 3 || mode == 8};
  for (int sweep = 0; sweep < params.pass_count; ++sweep) {
    const int dir = sweep == 0 ? 1 : -1;
    std::vector<std::vector<int>> L(4, std::vector<int>(total.size(), 0));
    std::vector<std::vector<int>> M(4, std::vector<int>(static_cast<std::size_t>(width) * height, 0));
    auto at = [&](int x, int y) { return static_cast<std::size_t>(y) * width + x; };
    auto Step = [&](int path, int x, int y, int qx, int qy, int p2, bool restart) {
      long long m_new = 65535;
      const bool outside = qx < 0 || qx >= width;
      const int mq = restart || outside ? 0 : M[path][at(qx, qy)];
      for (int d = 0; d < count; ++d) {
        auto Lq = [&](int e) {
          if (e < 0 || e >= count) return 65535;
          if (restart) return 0;
          if (outside) return 65535;
          return L[path][at(qx, qy) * count + e];
        };
        const int best = std::min({Lq(d), Sat(static_cast<long long>(Lq(d - 1)) + params.p1),
                                   Sat(static_cast<long long>(Lq(d + 1)) + params.p1),
                                   Sat(static_cast<long long>(mq) + p2)});
        const int v = Sat(C(x, y, d) + std::max(best - mq, 0));
        L[path][at(x, y) * count + d] = v;
        m_new = std::min<long long>(m_new, v);
      }
      M[path][at(x, y)] = static_cast<int>(m_new);
    };
    const int y0 = dir > 0 ? 0 : height - 1;
    for (int i = 0; i < width; ++i) {
      const int x = dir > 0 ? i : width - 1 - i;
      int start_min = 65535;
      for (int d = 0; d < count; ++d) start_min = std::min(start_min, Cp(x, y0, d));
      for (int path = 1; path < 4; ++path) {
        for (int d = 0; d < count; ++d) L[path][at(x, y0) * count + d] = Cp(x, y0, d);
        M[path][at(x, y0)] = start_min;
      }
      if (i == 0) {
        for (int d = 0; d < count; ++d) L[0][at(x, y0) * count + d] = Cp(x, y0, d);
        M[0][at(x, y0)] = start_min;
      } else {
        const int qx = x - dir;
        const int mq = M[0][at(qx, y0)];
        const int p2 = P2(I(x, y0), I(qx, y0));
        int m_new = 65535;
        for (int d = 0; d < count; ++d) {
          auto Lq = [&](int e) { return (e < 0 || e >= count) ? 65535 : L[0][at(qx, y0) * count + e]; };
          const int best = std::min({Lq(d), Lq(d - 1) + params.p1, Lq(d + 1) + params.p1, mq + p2});
          const int v = Sat(Cp(x, y0, d) + best - mq);
          L[0][at(x, y0) * count + d] = v;
          m_new = std::min(m_new, v);
        }
        M[0][at(x, y0)] = m_new;
      }
      for (int d = 0; d < count; ++d) {
        int& t = total[at(x, y0) * count + d];
        t = Sat(static_cast<long long>(t) + L[0][at(x, y0) * count + d]);
      }
    }
    for (int k = 1; k < height; ++k) {
      const int y = y0 + dir * k;
      const int qy = y - dir;
      for (int i = 0; i < width; ++i) {
        const int x = dir > 0 ? i : width - 1 - i;
        const int own = I(x, y);
        if (uses[0]) Step(0, x, y, x - dir, y, P2(own, i == 0 ? own : I(x - dir, y)), i == 0);
        if (uses[1]) Step(1, x, y, x - dir, qy, P2(own, IntensityOf(x - dir, qy, own)), false);
        if (uses[2]) Step(2, x, y, x, qy, P2(own, I(x, qy)), false);
        if (uses[3]) Step(3, x, y, x + dir, qy, P2(own, IntensityOf(x + dir, qy, own)), false);
        for (int d = 0; d < count; ++d) {
          long long sum = 0;
          for (int path = 0; path < 4; ++path) {
            if (uses[path]) sum = Sat(sum + L[path][at(x, y) * count + d]);
          }
          int& t = total[at(x, y) * count + d];
          t = Sat(static_cast<long long>(t) + sum);
        }
      }
    }
  }
  return std::vector<std::uint16_t>(total.begin(), total.end());
}

struct Fixture {
  int width;
  int height;
  int count;
  int first_row;
  int image_height;
};

template <typename Pixel>
std::vector<Pixel> RandomPixels(std::mt19937& random, std::size_t n) {
  std::vector<Pixel> pixels(n);
  // A range around the adaptive penalty's knee (differences up to ~330) so that P2 varies.
  for (auto& p : pixels)
    p = static_cast<Pixel>(static_cast<int>(random() % 330) - (std::is_signed_v<Pixel> ? 165 : 0));
  return pixels;
}

std::vector<std::uint16_t> RandomCosts(std::mt19937& random, std::size_t n) {
  std::vector<std::uint16_t> cost(n);
  for (auto& c : cost) c = random() % 10 == 0 ? 255 : static_cast<std::uint16_t>(random() % 45);
  return cost;
}

void PrepareMatcher(sgm_matcher& matcher, const Fixture& f, const sgm_params& params) {
  ASSERT_TRUE(init_sgm_matcher(matcher, f.width, f.height, f.count - 1, params, kernel_isa::scalar));
  matcher.first_image_row = f.first_row;
  matcher.image_height = f.image_height;
}

// Collects the rows a kernel hands over into one buffer.
class RowCollector : public CRowSink {
 public:
  RowCollector(std::size_t row_size, int rows)
      : m_row_size(row_size), m_costs(row_size * rows, 0), m_seen(rows, 0) {}
  void Row(int y, const std::uint16_t* costs) override {
    std::copy(costs, costs + m_row_size, m_costs.begin() + m_row_size * y);
    ++m_seen[y];
  }
  const std::vector<std::uint16_t>& Costs() const { return m_costs; }
  int TimesSeen(int y) const { return m_seen[y]; }
  bool EveryRowOnce() const {
    return std::all_of(m_seen.begin(), m_seen.end(), [](int n) { return n == 1; });
  }

 private:
  std::size_t m_row_size;
  std::vector<std::uint16_t> m_costs;
  std::vector<int> m_seen;
};

// The aggregation by one twin; `pixels` start at the matcher's first row.
template <typename Pixel>
void AggregateWith(kernel_isa twin, sgm_matcher& matcher, const sgm_cost_source& source, const Pixel* pixels,
                   int path_mode, CRowSink* sink) {
  std::uint16_t* aggregated = matcher.aggregated.Data();
  if (twin == kernel_isa::scalar) {
    aggregate_paths_scalar(matcher, source, pixels, aggregated, path_mode, sink);
  } else if (twin == kernel_isa::sse41) {
    aggregate_paths_sse41(matcher, source, pixels, aggregated, path_mode, sink);
  } else {
    aggregate_paths_avx2(matcher, source, pixels, aggregated, path_mode, sink);
  }
}

// The vector twins this processor runs for this disparity count.
std::vector<kernel_isa> VectorTwins(int count) {
  std::vector<kernel_isa> twins;
  if (cpu_supports_sse41()) twins.push_back(kernel_isa::sse41);
  if (cpu_supports_avx2() && count % 16 == 0) twins.push_back(kernel_isa::avx2);
  return twins;
}

template <typename Pixel>
std::vector<std::uint16_t> RunKernel(kernel_isa isa, const Fixture& f, const sgm_params& params,
                                     const sgm_cost_source& source, const std::vector<Pixel>& pixels,
                                     bool through_sink = false) {
  sgm_matcher matcher;
  PrepareMatcher(matcher, f, params);
  const Pixel* matcher_pixels = pixels.data() + static_cast<std::size_t>(f.first_row) * f.width;
  RowCollector collector(static_cast<std::size_t>(f.width) * f.count, f.height);
  AggregateWith(isa, matcher, source, matcher_pixels, params.path_mode, through_sink ? &collector : nullptr);
  if (through_sink) {
    EXPECT_TRUE(collector.EveryRowOnce());
    return collector.Costs();
  }
  const std::uint16_t* aggregated = matcher.aggregated.Data();
  return std::vector<std::uint16_t>(aggregated, aggregated + matcher.aggregated.Size());
}

// The costs in the aligned buffer the kernels read.
void FillVolume(const std::vector<std::uint16_t>& costs, CAlignedBuffer<std::uint16_t>& volume) {
  ASSERT_TRUE(volume.Allocate(costs.size()));
  std::copy(costs.begin(), costs.end(), volume.Data());
}

// Random costs of the fixture's matcher rows in the aligned buffer the kernels read.
void RandomVolume(std::mt19937& random, const Fixture& f, CAlignedBuffer<std::uint16_t>& volume) {
  FillVolume(RandomCosts(random, static_cast<std::size_t>(f.width) * f.height * f.count), volume);
}

// The same on a cost volume given as values.
template <typename Pixel>
std::vector<std::uint16_t> RunKernel(kernel_isa isa, const Fixture& f, const sgm_params& params,
                                     const std::vector<std::uint16_t>& costs,
                                     const std::vector<Pixel>& pixels, bool through_sink = false) {
  CAlignedBuffer<std::uint16_t> volume;
  EXPECT_NO_FATAL_FAILURE(FillVolume(costs, volume));
  return RunKernel(isa, f, params, volume_source(volume.Data()), pixels, through_sink);
}

// Every twin, with and without handing rows over, gives what the scalar kernel gives.
template <typename Pixel, typename Costs>
void ExpectTwinsAgree(const Fixture& f, const sgm_params& params, const Costs& costs,
                      const std::vector<Pixel>& pixels, const std::vector<std::uint16_t>& scalar) {
  ASSERT_EQ(RunKernel(kernel_isa::scalar, f, params, costs, pixels, true), scalar) << "rows handed over";
  for (kernel_isa twin : VectorTwins(f.count)) {
    const int id = static_cast<int>(twin);
    ASSERT_EQ(RunKernel(twin, f, params, costs, pixels), scalar)
        << "twin " << id << ", mode " << params.path_mode << ", passes " << params.pass_count;
    ASSERT_EQ(RunKernel(twin, f, params, costs, pixels, true), scalar)
        << "twin " << id << ", rows handed over";
  }
}

template <typename Pixel>
void CompareWithOracle(const Fixture& f, int seed) {
  std::mt19937 random(seed);
  const auto pixels = RandomPixels<Pixel>(random, static_cast<std::size_t>(f.width) * f.image_height);
  const auto costs = RandomCosts(random, static_cast<std::size_t>(f.width) * f.height * f.count);
  for (int mode : {0, 1, 2, 3, 8}) {
    for (int passes : {1, 2}) {
      sgm_params params;
      params.path_mode = static_cast<std::uint16_t>(mode);
      params.pass_count = static_cast<std::uint16_t>(passes);
      const auto expected =
          NaiveAggregate(costs, pixels, f.first_row, f.image_height, f.width, f.height, f.count, params);
      const auto scalar = RunKernel(kernel_isa::scalar, f, params, costs, pixels);
      ASSERT_EQ(scalar, expected) << "mode " << mode << " passes " << passes << " size " << f.width << "x"
                                  << f.height;
      ExpectTwinsAgree(f, params, costs, pixels, scalar);
    }
  }
}

// Whole images, one-row and one-column matchers, and strips in the middle, at the top and at the
// bottom of a taller image (the diagonal restart reads neighbouring rows or the pixel itself).
const Fixture kFixtures[] = {
    {13, 7, 32, 0, 7}, {1, 5, 16, 0, 5},   {9, 1, 16, 0, 1},  {11, 5, 16, 3, 12},
    {11, 5, 8, 0, 12}, {11, 5, 48, 7, 12}, {10, 6, 24, 0, 6},
};

TEST(PathAggregation, ScalarKernelFollowsThePathRulesAndVectorKernelsMatchIt) {
  int seed = 1;
  for (const Fixture& f : kFixtures) {
    CompareWithOracle<std::uint8_t>(f, seed++);
    CompareWithOracle<std::uint16_t>(f, seed++);
    CompareWithOracle<std::int16_t>(f, seed++);
  }
}

TEST(PathAggregation, VectorKernelsMatchScalarOnLargerRandomInput) {
  const Fixture f{37, 19, 48, 5, 30};
  std::mt19937 random(11);
  const auto pixels = RandomPixels<std::uint8_t>(random, static_cast<std::size_t>(f.width) * f.image_height);
  const auto costs = RandomCosts(random, static_cast<std::size_t>(f.width) * f.height * f.count);
  for (int mode : {0, 1, 2, 3, 8}) {
    sgm_params params;
    params.path_mode = static_cast<std::uint16_t>(mode);
    ExpectTwinsAgree(f, params, costs, pixels, RunKernel(kernel_isa::scalar, f, params, costs, pixels));
  }
}

// Costs computed from census planes on the way equal those of the cost volume, in every twin,
// for matchers that touch the image's marker rows and for inner strips.
TEST(PathAggregation, CostsFromCensusPlanesEqualTheVolume) {
  std::mt19937_64 random(31);
  const int width = 41;
  const int image_height = 20;
  std::vector<std::uint64_t> left(static_cast<std::size_t>(width) * image_height);
  std::vector<std::uint64_t> right(left.size());
  for (auto& w : left) w = random() & ((std::uint64_t{1} << 44) - 1);
  for (auto& w : right) w = random() & ((std::uint64_t{1} << 44) - 1);
  std::mt19937 pixel_random(3);
  const auto pixels = RandomPixels<std::uint8_t>(pixel_random, left.size());
  for (const Fixture f :
       {Fixture{width, 20, 32, 0, 20}, Fixture{width, 9, 48, 6, 20}, Fixture{width, 7, 24, 13, 20}}) {
    std::vector<std::uint16_t> volume(left.size() * f.count);
    compute_cost_volume(left.data(), right.data(), image_height, width, f.count, volume.data(), 1);
    const std::vector<std::uint16_t> matcher_volume(
        volume.begin() + static_cast<std::size_t>(f.first_row) * width * f.count,
        volume.begin() + static_cast<std::size_t>(f.first_row + f.height) * width * f.count);
    sgm_cost_source census;
    census.left_census = left.data() + static_cast<std::size_t>(f.first_row) * width;
    census.right_census = right.data() + static_cast<std::size_t>(f.first_row) * width;
    const sgm_params params;
    const auto expected = RunKernel(kernel_isa::scalar, f, params, matcher_volume, pixels);
    ASSERT_EQ(RunKernel(kernel_isa::scalar, f, params, census, pixels), expected) << "rows " << f.first_row;
    ExpectTwinsAgree(f, params, census, pixels, expected);
  }
}

// A matcher that wants some of its rows only hands over the rows of its selection band, each
// with the costs the whole matcher gives it, in every twin and for one and two sweeps.
TEST(PathAggregation, SelectionBandRowsEqualThoseOfTheWholeMatcher) {
  const Fixture f{23, 14, 32, 3, 20};
  std::mt19937 random(17);
  const auto pixels = RandomPixels<std::uint8_t>(random, static_cast<std::size_t>(f.width) * f.image_height);
  CAlignedBuffer<std::uint16_t> volume;
  ASSERT_NO_FATAL_FAILURE(RandomVolume(random, f, volume));
  const sgm_cost_source source = volume_source(volume.Data());
  const std::size_t row_size = static_cast<std::size_t>(f.width) * f.count;
  const sgm_row_band outputs[] = {{0, 13}, {5, 8}, {0, 0}, {13, 13}, {2, 11}, {1, 12}, {6, 6}};
  for (int passes : {1, 2}) {
    sgm_params params;
    params.pass_count = static_cast<std::uint16_t>(passes);
    const auto whole = RunKernel(kernel_isa::scalar, f, params, source, pixels);
    std::vector<kernel_isa> twins = VectorTwins(f.count);
    twins.push_back(kernel_isa::scalar);
    for (const sgm_row_band output : outputs) {
      for (const kernel_isa twin : twins) {
        sgm_matcher matcher;
        ASSERT_TRUE(init_sgm_matcher_for_rows(matcher, f.width, f.height, f.count - 1, params, output,
                                              kernel_isa::scalar));
        matcher.first_image_row = f.first_row;
        matcher.image_height = f.image_height;
        const sgm_row_band band = selection_rows(matcher);
        ASSERT_EQ(band.first, std::max(output.first - 2, 0));
        ASSERT_EQ(band.last, std::min(output.last + 2, f.height - 1));
        RowCollector collector(row_size, f.height);
        const std::uint8_t* matcher_pixels = pixels.data() + static_cast<std::size_t>(f.first_row) * f.width;
        AggregateWith(twin, matcher, source, matcher_pixels, 8, &collector);
        for (int y = 0; y < f.height; ++y) {
          const auto begin = static_cast<std::ptrdiff_t>(row_size * y);
          const std::vector<std::uint16_t> handed(collector.Costs().begin() + begin,
                                                  collector.Costs().begin() + begin + row_size);
          if (y < band.first || y > band.last) {
            EXPECT_EQ(collector.TimesSeen(y), 0) << "row " << y << " outside the band";
            continue;
          }
          ASSERT_EQ(collector.TimesSeen(y), 1) << "row " << y;
          ASSERT_EQ(handed,
                    std::vector<std::uint16_t>(whole.begin() + begin, whole.begin() + begin + row_size))
              << "twin " << static_cast<int>(twin) << ", passes " << passes << ", output " << output.first
              << ".." << output.last << ", row " << y;
        }
      }
    }
  }
}

// Counts the rows a kernel hands over; at row number `stop_after` another thread raises the
// cancel flag, as a Cancel button would while the sweep runs, and the row ends once it has.
class CancelFromAnotherThread : public CRowSink {
 public:
  CancelFromAnotherThread(int* cancel, int stop_after) : m_cancel(cancel), m_stop_after(stop_after) {}
  void Row(int, const std::uint16_t*) override {
    if (++m_rows != m_stop_after) return;
    std::thread canceller([this] { __atomic_store_n(m_cancel, 1, __ATOMIC_RELAXED); });
    canceller.join();
  }
  int Rows() const { return m_rows; }

 private:
  int* m_cancel;
  int m_stop_after;
  int m_rows = 0;
};

// A cancel raised while a sweep runs ends the aggregation before its next row, in every twin,
// in a single sweep and in the backward sweep after the forward one.
TEST(PathAggregation, CancelFromAnotherThreadEndsTheSweepsBeforeTheNextRow) {
  const Fixture f{37, 19, 48, 0, 19};
  std::mt19937 random(23);
  const auto pixels = RandomPixels<std::uint8_t>(random, static_cast<std::size_t>(f.width) * f.image_height);
  CAlignedBuffer<std::uint16_t> volume;
  ASSERT_NO_FATAL_FAILURE(RandomVolume(random, f, volume));
  std::vector<kernel_isa> twins = VectorTwins(f.count);
  twins.push_back(kernel_isa::scalar);
  for (const kernel_isa twin : twins) {
    for (const int passes : {1, 2}) {
      for (const int stop_after : {1, 7}) {
        sgm_params params;
        params.pass_count = static_cast<std::uint16_t>(passes);
        sgm_matcher matcher;
        ASSERT_NO_FATAL_FAILURE(PrepareMatcher(matcher, f, params));
        int cancel = 0;
        matcher.cancel = &cancel;
        CancelFromAnotherThread sink(&cancel, stop_after);
        AggregateWith(twin, matcher, volume_source(volume.Data()), pixels.data(), params.path_mode, &sink);
        EXPECT_EQ(sink.Rows(), stop_after)
            << "twin " << static_cast<int>(twin) << ", passes " << passes << ": rows after the cancel";
      }
    }
  }
}

TEST(PathAggregation, AdaptivePenaltyTable) {
  const sgm_params params;
  const struct {
    int difference;
    int penalty;
  } cases[] = {{0, 100}, {1, 99}, {2, 99}, {3, 98}, {164, 18}, {165, 17}, {166, 17}, {65535, 17}};
  for (const auto& c : cases) EXPECT_EQ(adaptive_penalty(c.difference, params), c.penalty) << c.difference;
  const std::int16_t minus_five = -5;
  const std::int16_t five = 5;
  EXPECT_EQ(penalty_between(minus_five, five, params), 95);
}

// Hand-worked: one row of two pixels, constant intensities (P2 = 100), 8 disparities.
TEST(PathAggregation, OneRowSumsTheHorizontalPathsOfBothSweeps) {
  const Fixture f{2, 1, 8, 0, 1};
  std::vector<std::uint16_t> costs(16, 3);
  costs[2] = 0;                                    // pixel 0 prefers d = 2
  std::fill(costs.begin() + 8, costs.end(), 255);  // pixel 1 has no match: C' = 16
  const std::vector<std::uint8_t> pixels(2, 50);
  const auto s = RunKernel(kernel_isa::scalar, f, sgm_params(), costs, pixels);
  // Pixel 0: C' forward (it starts the sweep) + the backward horizontal path, whose predecessor
  // costs are all 16 so it adds nothing: 2 C'.
  const std::vector<std::uint16_t> pixel0 = {6, 6, 0, 6, 6, 6, 6, 6};
  // Pixel 1: forward 16 + L(pixel 0) = [19 19 16 19 ...], then its own C' = 16 backward.
  const std::vector<std::uint16_t> pixel1 = {35, 35, 32, 35, 35, 35, 35, 35};
  EXPECT_EQ(std::vector<std::uint16_t>(s.begin(), s.begin() + 8), pixel0);
  EXPECT_EQ(std::vector<std::uint16_t>(s.begin() + 8, s.end()), pixel1);
}

TEST(PathAggregation, MarkerCostIsReplacedOnlyInTheFirstRow) {
  const Fixture f{1, 2, 8, 0, 2};
  std::vector<std::uint16_t> costs(16, 0);
  std::fill(costs.begin(), costs.begin() + 8, 255);
  std::fill(costs.begin() + 8, costs.end(), 255);
  sgm_params params;
  params.path_mode = 2;
  params.pass_count = 1;
  const auto s = RunKernel(kernel_isa::scalar, f, params, costs, std::vector<std::uint8_t>(2, 9));
  EXPECT_EQ(s[0], 16);   // first row: C'
  EXPECT_EQ(s[8], 255);  // second row: raw 255 plus nothing (all predecessor costs equal)
}

// The diagonal path restarts at a row's first column with L = C + P2, P2 taken from the end of
// the row above the predecessor's row, or from the pixel itself where that lies outside the image.
TEST(PathAggregation, DiagonalRestartPenaltyReadsTheNeighbouringRowOrThePixel) {
  const int width = 3;
  std::vector<std::uint8_t> pixels = {60, 60, 20,   // image row 0: its end differs by 40 from row 1's start
                                      60, 60, 60,   // row 1
                                      60, 60, 60};  // row 2
  sgm_params params;
  params.path_mode = 1;
  params.pass_count = 1;
  const std::vector<std::uint16_t> costs(static_cast<std::size_t>(width) * 2 * 8, 4);
  // Matcher over rows 1..2: the predecessor of (0, row 2) is (-1, row 1), read at the end of row 0.
  const auto inner = RunKernel(kernel_isa::scalar, Fixture{width, 2, 8, 1, 3}, params, costs, pixels);
  EXPECT_EQ(inner[(1 * width + 0) * 8], 4 + 80);
  // Matcher over rows 0..1: the predecessor of (0, row 1) would be read before the image: P2 = 100.
  const auto top = RunKernel(kernel_isa::scalar, Fixture{width, 2, 8, 0, 3}, params, costs, pixels);
  EXPECT_EQ(top[(1 * width + 0) * 8], 4 + 100);
}

}  // namespace
}  // namespace stereo_matching
