// CStereoMatch::process and CStereoMatch::process_hyerarchical on synthetic pairs.
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <cmath>
#include <limits>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "engine/stereo/matcher/CStereoMatch.h"
#include "engine/stereo/matcher/MatcherLog.h"
#include "engine/stereo/matcher/tests/RandomDotStereogram.h"
#include "platform/photogrammetry/ImagePtr.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace stereo_matching {
namespace {

using testing::MakeColourStereogram;
using testing::Stereogram;

constexpr int kLeastMinDisparity = -2147483647;

// What the callbacks saw; the callbacks are plain functions, so the record is global.
struct Calls {
  int totals = 0;
  int steps = 0;
  int first_step = -1;
  int finished = 0;
  int superpixels = -1;
  int* cancel_on_total = nullptr;  // set to 1 by the progress total callback when not null
  int pumps_at_total = -1;         // g_pump_count when progress total was called
};
Calls g_calls;

// Collects the matcher's log lines while it lives.
class CMatcherLogLines {
 public:
  CMatcherLogLines() {
    Lines().clear();
    set_matcher_log_sink([](const std::string& line) { Lines().push_back(line); });
  }
  ~CMatcherLogLines() { set_matcher_log_sink(nullptr); }
  CMatcherLogLines(const CMatcherLogLines&) = delete;
  CMatcherLogLines& operator=(const CMatcherLogLines&) = delete;

  // The one line written, or what was written instead, for a test's message.
  static std::string Only() {
    if (Lines().size() == 1) return Lines()[0];
    return std::to_string(Lines().size()) + " lines";
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
};

int g_pumps = 0;

// Pumps counted by CountPumpsAndCancel, and the pump at which it raises g_cancel (0: none).
int g_pump_count = 0;
int g_cancel_at_pump = 0;
int g_cancel = 0;

void CountPumpsAndCancel() {
  if (++g_pump_count == g_cancel_at_pump) __atomic_store_n(&g_cancel, 1, __ATOMIC_RELAXED);
}

void OnTotal(int count, std::string text) {
  ++g_calls.totals;
  g_calls.superpixels = count;
  g_calls.pumps_at_total = g_pump_count;
  EXPECT_TRUE(text.empty());
  if (g_calls.cancel_on_total) *g_calls.cancel_on_total = 1;
}
void OnStep(int index, std::string) {
  if (g_calls.steps++ == 0) g_calls.first_step = index;
}
void OnFinished() { ++g_calls.finished; }

class FullPipelines : public ::testing::Test {
 protected:
  void SetUp() override { g_calls = Calls(); }

  // Runs process (hierarchical false) or process_hyerarchical on the pair and optional mask.
  static cv::Mat Run(const cv::Mat& left, const cv::Mat& right, const cv::Mat& mask, bool hierarchical,
                     int* cancel = nullptr, int enabled = 1, int min_disparity = kLeastMinDisparity,
                     int max_disparity = 64) {
    cv::Mat l = left.clone(), r = right.clone(), m = mask.clone();
    IplImage left_header = cvIplImage(l), right_header = cvIplImage(r), mask_header = cvIplImage(m);
    IplImage* pair[2] = {&left_header, &right_header};
    CStereoMatch matcher(pair, mask.empty() ? nullptr : &mask_header);
    ImagePtr result(hierarchical
                        ? matcher.process_hyerarchical(enabled, false, false, min_disparity, max_disparity,
                                                       OnTotal, OnStep, OnFinished, cancel)
                        : matcher.process(enabled, false, false, OnTotal, OnStep, OnFinished, cancel));
    return result ? cv::cvarrToMat(result.get()).clone() : cv::Mat();
  }
};

// Share of the matched pixels of `region` within 1 px of the truth, and share matched.
void Score(const cv::Mat& result, const cv::Mat& truth, const cv::Rect& region, double& good,
           double& density) {
  long long matched = 0, close = 0;
  for (int y = region.y; y < region.y + region.height; ++y) {
    for (int x = region.x; x < region.x + region.width; ++x) {
      const float d = result.at<float>(y, x);
      if (std::isnan(d)) continue;
      ++matched;
      close += std::fabs(d - truth.at<float>(y, x)) <= 1.0f;
    }
  }
  good = matched ? static_cast<double>(close) / matched : 0.0;
  density = static_cast<double>(matched) / region.area();
}

TEST_F(FullPipelines, DisabledOrUnsupportedCallsReturnNullWithoutCallbacks) {
  const Stereogram pair = MakeColourStereogram(
      200, 120, [](double, double) { return 5.0; }, 1);
  cv::Mat grey_left, grey_right;
  cv::extractChannel(pair.left, grey_left, 0);
  cv::extractChannel(pair.right, grey_right, 0);
  const Stereogram flat = MakeColourStereogram(
      1000, 10, [](double, double) { return 5.0; }, 2);
  const struct Case {
    const char* name;
    cv::Mat left, right, mask;
    int enabled;
    bool hierarchical_too;
  } cases[] = {
      {"enabled 0", pair.left, pair.right, cv::Mat(), 0, true},
      {"grey pair", grey_left, grey_right, cv::Mat(), 1, true},
      {"pair of two sizes", pair.left, pair.right.colRange(0, 150), cv::Mat(), 1, true},
      {"mask of another size", pair.left, pair.right, cv::Mat(100, 100, CV_8UC1, cv::Scalar(1)), 1, true},
      {"mask of three channels", pair.left, pair.right, cv::Mat(120, 200, CV_8UC3, cv::Scalar::all(1)), 1,
       true},
      {"reduced pair under 7 rows", flat.left, flat.right, cv::Mat(), 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Run(c.left, c.right, c.mask, false, nullptr, c.enabled).empty()) << c.name;
    if (c.hierarchical_too) {
      EXPECT_TRUE(Run(c.left, c.right, c.mask, true, nullptr, c.enabled).empty()) << c.name;
    }
    EXPECT_EQ(g_calls.totals + g_calls.steps + g_calls.finished, 0) << c.name;
  }
}

// The pair is padded by W / 16 columns, so disparities down to -W / 16 are found.
TEST_F(FullPipelines, ProcessFindsASlantedPlaneAcrossZeroDisparity) {
  const auto plane = [](double x, double y) { return -6.0 + 0.02 * x + 0.01 * y; };
  const Stereogram pair = MakeColourStereogram(480, 240, plane, 3);
  const cv::Mat result = Run(pair.left, pair.right, cv::Mat(), false);
  ASSERT_EQ(result.size(), pair.left.size());
  double good = 0.0, density = 0.0;
  Score(result, pair.disparity, cv::Rect(60, 20, 360, 200), good, density);
  EXPECT_GT(good, 0.97);
  EXPECT_GT(density, 0.5);
  EXPECT_EQ(g_calls.totals, 1);
  EXPECT_EQ(g_calls.steps, g_calls.superpixels);
  EXPECT_EQ(g_calls.first_step, 0);
  EXPECT_EQ(g_calls.finished, 1);
}

TEST_F(FullPipelines, CancelAfterTheCoarseMatchEndsTheLoopAndReturnsNull) {
  const Stereogram pair = MakeColourStereogram(
      320, 160, [](double, double) { return 8.0; }, 4);
  int cancel = 0;
  g_calls.cancel_on_total = &cancel;
  EXPECT_TRUE(Run(pair.left, pair.right, cv::Mat(), false, &cancel).empty());
  EXPECT_EQ(g_calls.totals, 1);
  EXPECT_GT(g_calls.superpixels, 0);
  EXPECT_EQ(g_calls.steps, 1);
  EXPECT_EQ(g_calls.first_step, 0);
  EXPECT_EQ(g_calls.finished, 1);

  g_calls = Calls();
  EXPECT_TRUE(Run(pair.left, pair.right, cv::Mat(), false, &cancel).empty());  // cancelled from the start
  EXPECT_EQ(g_calls.totals + g_calls.steps + g_calls.finished, 0);
  EXPECT_TRUE(Run(pair.left, pair.right, cv::Mat(), true, &cancel).empty());
}

// When the coarse match finds nothing (a black left image) or everything is masked, nothing is
// matched: an image of NaN, not a failure.
TEST_F(FullPipelines, PairsWithoutMatchesGiveImagesOfNaN) {
  const cv::Mat black(100, 240, CV_8UC3, cv::Scalar::all(0));
  const Stereogram pair = MakeColourStereogram(
      240, 100, [](double, double) { return 8.0; }, 5);
  const cv::Mat nothing_usable(100, 240, CV_8UC1, cv::Scalar(0));
  const struct Case {
    const char* name;
    cv::Mat left, right, mask;
  } cases[] = {{"black left image", black, pair.right, cv::Mat()},
               {"all masked", pair.left, pair.right, nothing_usable}};
  for (const Case& c : cases) {
    for (const bool hierarchical : {false, true}) {
      const CMatcherLogLines log;
      const cv::Mat result = Run(c.left, c.right, c.mask, hierarchical);
      ASSERT_EQ(result.size(), c.left.size()) << c.name << " " << hierarchical;
      EXPECT_EQ(cv::countNonZero(result == result), 0) << c.name << " " << hierarchical;
      // The image of NaN says why in the log.
      EXPECT_NE(CMatcherLogLines::Only().find("pair found no disparity: "), std::string::npos)
          << c.name << " " << hierarchical << ": " << CMatcherLogLines::Only();
    }
  }
}

// A pair in which no disparity can be found is refused before anything is matched (no match
// pumps, no callback is called) with a line that says so; a pair that is matched but keeps no
// disparity gives an image of NaN and a line that names the stage that left nothing.
TEST_F(FullPipelines, TooSmallOrEmptyResultsSayWhy) {
  const struct Case {
    const char* name;
    int width;
    int height;
    bool hierarchical;
    const char* says;  // in the one line logged
    bool refused;      // null without a match; else an image of NaN
  } cases[] = {
      {"process, 1 x 1", 1, 1, false, "a pair of 1 x 1 pixels is too small to match", true},
      {"process, 15 x 200", 15, 200, false, "a pair of 15 x 200 pixels is too small to match", true},
      {"process, 200 x 6", 200, 6, false, "a pair of 200 x 6 pixels is too small to match", true},
      {"process, 3000 x 40 (a coarse copy of 6 rows)", 3000, 40, false,
       "a pair of 3000 x 40 pixels is too small to match", true},
      {"process, 40 x 30", 40, 30, false, "Full matching of a 40 x 30 pair found no disparity: ", false},
      {"coarse-to-fine, 1 x 1", 1, 1, true, "a pair of 1 x 1 pixels is too small to match", true},
      {"coarse-to-fine, 40 x 30", 40, 30, true, "a pair of 40 x 30 pixels is too small to match", true},
      {"coarse-to-fine, 128 x 32", 128, 32, true, "a pair of 128 x 32 pixels is too small to match", true},
      {"coarse-to-fine, 10000 x 40 (a coarse copy of 2 rows)", 10000, 40, true,
       "a pair of 10000 x 40 pixels is too small to match", true},
      {"coarse-to-fine, 80 x 60", 80, 60, true,
       "Coarse-to-fine matching of a 80 x 60 pair found no disparity: its 3", false},
  };
  for (const Case& c : cases) {
    g_calls = Calls();
    g_pumps = 0;
    GRV_SetPumpMessagesHook([] { ++g_pumps; });
    const Stereogram pair = MakeColourStereogram(
        c.width, c.height, [](double, double) { return 3.0; }, 11);
    const CMatcherLogLines log;
    const cv::Mat result = Run(pair.left, pair.right, cv::Mat(), c.hierarchical, nullptr, 1, 0, 32);
    GRV_SetPumpMessagesHook(nullptr);
    EXPECT_NE(CMatcherLogLines::Only().find(c.says), std::string::npos)
        << c.name << ": " << CMatcherLogLines::Only();
    if (c.refused) {
      EXPECT_TRUE(result.empty()) << c.name;
      EXPECT_EQ(g_pumps, 0) << c.name;
      EXPECT_EQ(g_calls.totals + g_calls.steps + g_calls.finished, 0) << c.name;
    } else {
      ASSERT_EQ(result.size(), pair.left.size()) << c.name;
      EXPECT_EQ(cv::countNonZero(result == result), 0) << c.name;
    }
  }
}

TEST_F(FullPipelines, CoarseToFineFindsDisparitiesFromTheMinimumOn) {
  const struct Case {
    const char* name;
    double disparity;
    int min_disparity;
    int max_disparity;
  } cases[] = {
      {"-w / 16 pads the left image by 40 columns", -8.0, kLeastMinDisparity, 64},
      {"20 pads the right image by 20 columns", 30.0, 20, 64},
      {"0 pads nothing", 12.0, 0, 64},
      {"16 disparities search from the coarse minimum up", 6.0, 0, 16},
  };
  for (const Case& c : cases) {
    const auto plane = [&c](double x, double) { return c.disparity + 0.01 * x; };
    const Stereogram pair = MakeColourStereogram(640, 300, plane, 6);
    const cv::Mat result =
        Run(pair.left, pair.right, cv::Mat(), true, nullptr, 1, c.min_disparity, c.max_disparity);
    ASSERT_EQ(result.size(), pair.left.size()) << c.name;
    double good = 0.0, density = 0.0;
    Score(result, pair.disparity, cv::Rect(80, 20, 480, 260), good, density);
    EXPECT_GT(good, 0.97) << c.name;
    EXPECT_GT(density, 0.7) << c.name;
  }
  EXPECT_EQ(g_calls.totals + g_calls.steps + g_calls.finished, 0);  // callbacks not used
}

// Numbers of `result` below `lowest` or at `beyond` and above.
int CountOutside(const cv::Mat& result, float lowest, float beyond) {
  int outside = 0;
  for (int y = 0; y < result.rows; ++y) {
    for (int x = 0; x < result.cols; ++x) {
      const float d = result.at<float>(y, x);
      outside += !std::isnan(d) && (d < lowest || d >= beyond);
    }
  }
  return outside;
}

// A block's window starts up to 16 disparities below its coarse minimum; near the lower end of
// the range asked for, what it finds below that end (mismatches at the occluded left border and
// in the flat stripe) is not a result.
TEST_F(FullPipelines, CoarseToFineResultsStayInsideTheRangeAskedFor) {
  const struct Case {
    const char* name;
    double (*disparity)(double x, double y);
    int min_disparity;
    int max_disparity;
  } cases[] = {
      {"0 .. 31 over 1 .. 5 px", [](double x, double) { return 1.0 + x / 100.0; }, 0, 32},
      {"-4 .. 27 over -3 .. 1 px", [](double x, double) { return -3.0 + x / 100.0; }, -4, 32},
      {"-w / 16 = -25 .. 230 over -24 .. -20 px", [](double x, double) { return -24.0 + x / 100.0; },
       kLeastMinDisparity, 0},
  };
  for (const Case& c : cases) {
    const Stereogram pair = MakeColourStereogram(400, 200, c.disparity, 12);
    cv::Mat left = pair.left.clone();
    left.rowRange(80, 120).setTo(cv::Scalar::all(128));  // a flat stripe, where mismatches lie
    const cv::Mat result =
        Run(left, pair.right, cv::Mat(), true, nullptr, 1, c.min_disparity, c.max_disparity);
    ASSERT_EQ(result.size(), pair.left.size()) << c.name;
    const int lowest = c.min_disparity == kLeastMinDisparity ? -(pair.left.cols / 16) : c.min_disparity;
    const int count = c.max_disparity > 0 ? c.max_disparity : 256;
    EXPECT_EQ(CountOutside(result, static_cast<float>(lowest), static_cast<float>(lowest + count)), 0)
        << c.name;
    double good = 0.0, density = 0.0;
    Score(result, pair.disparity, cv::Rect(40, 20, 320, 40), good, density);
    EXPECT_GT(good, 0.97) << c.name;
    EXPECT_GT(density, 0.7) << c.name;
  }
}

// The public entry points each promise a range: match 0 .. count - 1 (fractions up to count),
// process down to -(W / 16) (the columns the pair is padded by), process_hyerarchical
// min_disparity .. min_disparity + max_disparity - 1. Near the lower end, where crops and blocks
// search below it, mismatches at the occluded border and in a flat stripe land there.
enum class entry_point { match, process, coarse_to_fine };

const char* NameOf(entry_point entry) {
  switch (entry) {
    case entry_point::match:
      return "match";
    case entry_point::process:
      return "process";
    default:
      return "process_hyerarchical";
  }
}

// match on the pair with `count` disparities; null when it returns none.
cv::Mat MatchPair(const cv::Mat& left, const cv::Mat& right, int count, int* cancel) {
  cv::Mat l = left.clone(), r = right.clone();
  IplImage left_header = cvIplImage(l), right_header = cvIplImage(r);
  IplImage* pair[2] = {&left_header, &right_header};
  float consistency = 0.0f;
  ImagePtr result(CStereoMatch().match(pair, count, false, consistency, cancel));
  return result ? cv::cvarrToMat(result.get()).clone() : cv::Mat();
}

TEST_F(FullPipelines, EveryEntryPointKeepsItsResultInsideTheRangeAskedFor) {
  const struct Case {
    const char* name;
    entry_point entry;
    int width;
    int height;
    double (*disparity)(double x, double y);
    bool flat_stripe;  // rows 40 % .. 60 % of one grey
    int min_disparity;
    int max_disparity;  // process: none asked for
    int lowest;         // of the range promised
    int beyond;         // the range's end; 0: none
    cv::Rect scored;    // where the truth lies inside the range
    double min_density;
  } cases[] = {
      {"match, 0 .. 31 over 20 .. 40 px", entry_point::match, 400, 200,
       [](double x, double) { return 20.0 + x / 20.0; }, true, 0, 32, 0, 32, cv::Rect(40, 4, 180, 72), 0.9},
      {"process, -3 .. on a 60 x 120 strip over -3 .. -2.5 px", entry_point::process, 60, 120,
       [](double x, double) { return -3.0 + x / 120.0; }, false, 0, 0, -3, 0, cv::Rect(0, 0, 60, 120), 0.05},
      {"process, -30 .. over -30 .. -26 px", entry_point::process, 480, 120,
       [](double x, double) { return -30.0 + x / 120.0; }, true, 0, 0, -30, 0, cv::Rect(0, 0, 480, 120), 0.7},
      {"process_hyerarchical, -3 .. 28 on a 60 x 120 strip over -2 .. -1.5 px", entry_point::coarse_to_fine,
       60, 120, [](double x, double) { return -2.0 + x / 120.0; }, false, kLeastMinDisparity, 32, -3, 29,
       cv::Rect(0, 0, 60, 120), 0.5},
      {"process_hyerarchical, -3 .. 252 on a 60 x 240 strip over -2 .. -1.5 px", entry_point::coarse_to_fine,
       60, 240, [](double x, double) { return -2.0 + x / 120.0; }, false, kLeastMinDisparity, 0, -3, 253,
       cv::Rect(0, 0, 60, 240), 0.5},
      {"process_hyerarchical, 0 .. 31 over 0 .. 4 px", entry_point::coarse_to_fine, 480, 120,
       [](double x, double) { return x / 120.0; }, true, 0, 32, 0, 32, cv::Rect(0, 0, 480, 120), 0.8},
  };
  for (const Case& c : cases) {
    const Stereogram pair = MakeColourStereogram(c.width, c.height, c.disparity, 12);
    cv::Mat left = pair.left.clone();
    if (c.flat_stripe) left.rowRange(c.height * 2 / 5, c.height * 3 / 5).setTo(cv::Scalar::all(128));
    const cv::Mat result = c.entry == entry_point::match
                               ? MatchPair(left, pair.right, c.max_disparity, nullptr)
                               : Run(left, pair.right, cv::Mat(), c.entry == entry_point::coarse_to_fine,
                                     nullptr, 1, c.min_disparity, c.max_disparity);
    ASSERT_EQ(result.size(), pair.left.size()) << c.name;
    const float beyond = c.beyond != 0 ? static_cast<float>(c.beyond) : std::numeric_limits<float>::max();
    EXPECT_EQ(CountOutside(result, static_cast<float>(c.lowest), beyond), 0) << c.name;
    double good = 0.0, density = 0.0;
    Score(result, pair.disparity, c.scored, good, density);
    EXPECT_GT(good, 0.97) << c.name;
    EXPECT_GT(density, c.min_density) << c.name;
  }
}

// A cancel raised at any pump of a call ends it with null. match and the coarse-to-fine pipeline
// read it after every pump and stop after the stage in which it is seen, so they pump no more;
// process keeps its callbacks' promise: past its coarse match, progress total and finished are
// called once each, cancelled or not.
TEST_F(FullPipelines, ACancelEndsEveryEntryPointAfterTheStageInWhichItIsSeen) {
  const Stereogram pair = MakeColourStereogram(
      240, 120, [](double x, double) { return 4.0 + x / 60.0; }, 14);
  // Returns whether the call gave an image; the cancel rises at pump `cancel_at` (0: never).
  const auto run = [&pair](entry_point entry, int cancel_at) {
    g_calls = Calls();
    g_cancel = 0;
    g_pump_count = 0;
    g_cancel_at_pump = cancel_at;
    GRV_SetPumpMessagesHook(CountPumpsAndCancel);
    const cv::Mat result = entry == entry_point::match
                               ? MatchPair(pair.left, pair.right, 32, &g_cancel)
                               : Run(pair.left, pair.right, cv::Mat(), entry == entry_point::coarse_to_fine,
                                     &g_cancel, 1, 0, 32);
    GRV_SetPumpMessagesHook(nullptr);
    return !result.empty();
  };
  for (const entry_point entry : {entry_point::match, entry_point::process, entry_point::coarse_to_fine}) {
    ASSERT_TRUE(run(entry, 0)) << NameOf(entry);
    const int pumps = g_pump_count;
    const int pumps_before_loop = g_calls.pumps_at_total - 1;  // the loop pumps once before progress total
    ASSERT_GT(pumps, 0) << NameOf(entry);
    for (int k = 1; k <= pumps; ++k) {
      EXPECT_FALSE(run(entry, k)) << NameOf(entry) << ", cancel at pump " << k << " of " << pumps;
      if (entry != entry_point::process) {
        EXPECT_EQ(g_pump_count, k) << NameOf(entry) << ", cancel at pump " << k << " of " << pumps;
      } else {
        // A cancelled coarse match ends the call before the loop; a cancel seen after it still
        // frames the loop with progress total and finished, once each.
        EXPECT_EQ(g_calls.totals, g_calls.finished) << "cancel at pump " << k << " of " << pumps;
        EXPECT_LE(g_calls.finished, 1) << "cancel at pump " << k << " of " << pumps;
        if (k > pumps_before_loop) {
          EXPECT_EQ(g_calls.finished, 1) << "cancel at pump " << k << " of " << pumps;
        }
      }
    }
  }
}

// Every block searches the span its coarse result predicts, also when the range leaves little
// room above it; a pair narrower than a block's range square, and the rows of a 300-row pair
// below its first row of blocks, are matched all the same.
TEST_F(FullPipelines, CoarseToFineSearchesTheSpanTheCoarseResultPredicts) {
  const struct Case {
    const char* name;
    int width;
    int height;
    double (*disparity)(double x, double y);
    int max_disparity;
    cv::Rect scored;
  } cases[] = {
      {"32 disparities over a span of 24 px", 400, 280,
       [](double, double y) { return 4.0 + 24.0 * y / 280.0; }, 32, cv::Rect(36, 8, 356, 264)},
      {"a pair of 112 x 93 pixels", 112, 93, [](double x, double) { return 5.0 + x / 28.0; }, 0,
       cv::Rect(36, 8, 68, 77)},
      {"rows 281 .. 291 of a 1280 x 300 pair", 1280, 300, [](double x, double) { return 10.0 + x / 200.0; },
       64, cv::Rect(36, 281, 1236, 11)},
  };
  for (const Case& c : cases) {
    const Stereogram pair = MakeColourStereogram(c.width, c.height, c.disparity, 10);
    const cv::Mat result = Run(pair.left, pair.right, cv::Mat(), true, nullptr, 1, 0, c.max_disparity);
    ASSERT_EQ(result.size(), pair.left.size()) << c.name;
    double good = 0.0, density = 0.0;
    Score(result, pair.disparity, c.scored, good, density);
    EXPECT_GT(good, 0.97) << c.name;
    EXPECT_GT(density, 0.9) << c.name;
  }
}

// The cancel flag is read by every match; a cancel after the coarse match skips the remaining
// blocks, and the call returns null rather than the part it reached.
TEST_F(FullPipelines, CoarseToFineCancelledDuringTheBlocksReturnsNull) {
  const Stereogram pair = MakeColourStereogram(
      400, 200, [](double, double) { return 10.0; }, 8);
  static int cancel = 0;
  static int pumps = 0;
  cancel = 0;
  pumps = 0;
  // The coarse match pumps once (before its first output row); the first block's match next.
  GRV_SetPumpMessagesHook([] {
    if (++pumps == 2) cancel = 1;
  });
  const cv::Mat result = Run(pair.left, pair.right, cv::Mat(), true, &cancel);
  GRV_SetPumpMessagesHook(nullptr);
  EXPECT_GE(pumps, 2);
  EXPECT_TRUE(result.empty());
  cancel = 0;
  EXPECT_FALSE(Run(pair.left, pair.right, cv::Mat(), true, &cancel).empty());
}

// More than 256 disparities are matched as 256, at the coarse level too (where the pair needs no
// reduction the coarse match would otherwise be refused).
TEST_F(FullPipelines, CoarseToFineCapsTheDisparityCount) {
  const Stereogram pair = MakeColourStereogram(
      400, 200, [](double, double) { return 10.0; }, 9);
  const cv::Mat result = Run(pair.left, pair.right, cv::Mat(), true, nullptr, 1, 0, 300);
  ASSERT_FALSE(result.empty());
  double good = 0.0, density = 0.0;
  Score(result, pair.disparity, cv::Rect(40, 20, 320, 160), good, density);
  EXPECT_GT(good, 0.97);
}

TEST_F(FullPipelines, CoarseToFineDropsMaskedPixels) {
  const Stereogram pair = MakeColourStereogram(
      400, 200, [](double, double) { return 10.0; }, 7);
  cv::Mat mask(200, 400, CV_8UC1, cv::Scalar(255));
  mask.colRange(200, 400).setTo(0);
  const cv::Mat result = Run(pair.left, pair.right, mask, true);
  ASSERT_FALSE(result.empty());
  EXPECT_EQ(cv::countNonZero(result.colRange(200, 400) == result.colRange(200, 400)), 0);
  EXPECT_GT(cv::countNonZero(result.colRange(60, 180) == result.colRange(60, 180)), 0.7 * 120 * 200);
}

}  // namespace
}  // namespace stereo_matching
