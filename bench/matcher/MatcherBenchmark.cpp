// Throughput and error of the census and semi-global matcher beside OpenCV's StereoSGBM.
//
// For each pair the matcher runs on one thread (one strip) and on all threads (one strip per
// thread); OpenCV runs its 8-path mode (MODE_HH) on one thread and its 3-way mode
// (MODE_SGBM_3WAY) on all threads. Counters: cells/s = width * height * disparities per second
// of wall time; bad2 = % of matched pixels with known truth that are off by more than 2 px;
// bad2_all = % of pixels with known truth that are unmatched or off by more than 2 px;
// density = % of pixels with known truth that got a disparity. Every run sees the same grey
// images. Each case makes one untimed call first: on a virtual machine the first touch of memory
// the guest has not used before is slow, which a long-running process does not see again. Run
// from the build tree:
//   build/bench/matcher/matcher_benchmark [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core/core_c.h>

#include <cmath>
#include <map>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "engine/stereo/matcher/CStereoMatch.h"
#include "engine/stereo/matcher/tests/RandomDotStereogram.h"
#include "testing/TestData.h"

namespace {

struct BenchPair {
  cv::Mat left;   // grey
  cv::Mat right;  // grey
  cv::Mat truth;  // CV_32F disparity of the left image, NaN where unknown
  int disparities = 0;
};

cv::Mat ReadGrey(const std::filesystem::path& path) {
  cv::Mat colour = cv::imread(path.string(), cv::IMREAD_COLOR);
  cv::Mat grey;
  if (!colour.empty()) cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  return grey;
}

BenchPair LoadMiddlebury(const std::string& name, const char* left, const char* right, const char* truth,
                         double scale, int disparities) {
  BenchPair pair;
  const auto folder = quivane::testing::DataPath("stereo/" + name);
  if (folder.empty()) return pair;
  pair.left = ReadGrey(folder / left);
  pair.right = ReadGrey(folder / right);
  const cv::Mat stored = cv::imread((folder / truth).string(), cv::IMREAD_GRAYSCALE);
  stored.convertTo(pair.truth, CV_32F, 1.0 / scale);
  pair.truth.setTo(std::numeric_limits<float>::quiet_NaN(), stored == 0);
  pair.disparities = disparities;
  return pair;
}

// 2000 x 1500, 128 disparities: a sloping, undulating surface of 30 .. 100 px.
BenchPair MakeLargeSynthetic() {
  const auto surface = [](double x, double y) {
    return 30.0 + 0.02 * x + 0.015 * y + 8.0 * std::sin(x / 90.0) * std::cos(y / 70.0);
  };
  const stereo_matching::testing::Stereogram stereogram =
      stereo_matching::testing::MakeStereogram(2000, 1500, surface, 1);
  BenchPair pair{stereogram.left, stereogram.right, stereogram.disparity.clone(), 128};
  // No pixel left of the largest disparity can be matched by any matcher.
  pair.truth.colRange(0, pair.disparities).setTo(std::numeric_limits<float>::quiet_NaN());
  return pair;
}

const BenchPair& Pair(const std::string& name) {
  static std::map<std::string, BenchPair> pairs;  // loaded once per process
  auto found = pairs.find(name);
  if (found != pairs.end()) return found->second;
  BenchPair pair;
  if (name == "tsukuba") pair = LoadMiddlebury(name, "im3.png", "im4.png", "disp3.pgm", 16.0, 16);
  if (name == "venus") pair = LoadMiddlebury(name, "im2.png", "im6.png", "disp2.pgm", 8.0, 32);
  if (name == "teddy") pair = LoadMiddlebury(name, "im2.png", "im6.png", "disp2.png", 4.0, 64);
  if (name == "cones") pair = LoadMiddlebury(name, "im2.png", "im6.png", "disp2.png", 4.0, 64);
  if (name == "synthetic2000x1500") pair = MakeLargeSynthetic();
  return pairs.emplace(name, std::move(pair)).first->second;
}

struct Score {
  double bad2 = 0.0;      // % of matched pixels with known truth off by more than 2 px
  double bad2_all = 0.0;  // % of pixels with known truth either unmatched or off by more than 2 px
  double density = 0.0;   // % of pixels with known truth that got a disparity
};

Score Evaluate(const cv::Mat& disparity, const cv::Mat& truth) {
  long long known = 0, matched = 0, bad = 0;
  for (int y = 0; y < truth.rows; ++y) {
    for (int x = 0; x < truth.cols; ++x) {
      const float t = truth.at<float>(y, x);
      if (std::isnan(t)) continue;
      ++known;
      const float d = disparity.at<float>(y, x);
      if (std::isnan(d)) continue;
      ++matched;
      bad += std::fabs(d - t) > 2.0f;
    }
  }
  return {matched ? 100.0 * bad / matched : 100.0, known ? 100.0 * (known - matched + bad) / known : 100.0,
          known ? 100.0 * matched / known : 0.0};
}

void Report(benchmark::State& state, const BenchPair& pair, const cv::Mat& disparity) {
  const Score score = Evaluate(disparity, pair.truth);
  const double cells = static_cast<double>(pair.left.total()) * pair.disparities;
  state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bad2"] = score.bad2;
  state.counters["bad2_all"] = score.bad2_all;
  state.counters["density"] = score.density;
  state.counters["threads"] = static_cast<double>(state.range(0) ? omp_get_max_threads() : 1);
}

cv::Mat MatchOnce(IplImage* images[2], int disparities, bool all_threads) {
  float consistency = 0.0f;
  IplImage* result =
      stereo_matching::CStereoMatch().match(images, disparities, all_threads, consistency, nullptr);
  if (!result) return cv::Mat();
  cv::Mat disparity = cv::cvarrToMat(result).clone();
  cvReleaseImage(&result);
  return disparity;
}

// The census and semi-global matcher; range(0): 0 = one thread, 1 = all threads.
void CensusSgm(benchmark::State& state, const std::string& name) {
  const BenchPair& pair = Pair(name);
  if (pair.left.empty()) {
    state.SkipWithError("pair not available");
    return;
  }
  cv::Mat left = pair.left.clone(), right = pair.right.clone();
  IplImage left_header = cvIplImage(left);
  IplImage right_header = cvIplImage(right);
  IplImage* images[2] = {&left_header, &right_header};
  const bool all_threads = state.range(0) != 0;
  const cv::Mat disparity = MatchOnce(images, pair.disparities, all_threads);  // warm-up; the scored result
  if (disparity.empty()) {
    state.SkipWithError("match failed");
    return;
  }
  for (auto _ : state) {
    float consistency = 0.0f;
    IplImage* result =
        stereo_matching::CStereoMatch().match(images, pair.disparities, all_threads, consistency, nullptr);
    cvReleaseImage(&result);
  }
  Report(state, pair, disparity);
}

// OpenCV's semi-global block matcher with its usual settings for grey images (block 5,
// P1 = 8 * 25, P2 = 32 * 25, uniqueness 10 %, left-right tolerance 1 px, no speckle filter).
void OpenCvSgbm(benchmark::State& state, const std::string& name) {
  const BenchPair& pair = Pair(name);
  if (pair.left.empty()) {
    state.SkipWithError("pair not available");
    return;
  }
  const bool all_threads = state.range(0) != 0;
  const int mode = all_threads ? cv::StereoSGBM::MODE_SGBM_3WAY : cv::StereoSGBM::MODE_HH;
  const int block = 5;
  cv::Ptr<cv::StereoSGBM> sgbm = cv::StereoSGBM::create(0, pair.disparities, block, 8 * block * block,
                                                        32 * block * block, 1, 0, 10, 0, 0, mode);
  const int previous_threads = cv::getNumThreads();
  cv::setNumThreads(all_threads ? omp_get_max_threads() : 1);
  cv::Mat fixed;
  sgbm->compute(pair.left, pair.right, fixed);  // warm-up
  for (auto _ : state) sgbm->compute(pair.left, pair.right, fixed);
  cv::setNumThreads(previous_threads);
  cv::Mat disparity;
  fixed.convertTo(disparity, CV_32F, 1.0 / 16.0);
  disparity.setTo(std::numeric_limits<float>::quiet_NaN(), fixed < 0);
  Report(state, pair, disparity);
}

void Register() {
  for (const char* name : {"tsukuba", "venus", "teddy", "cones", "synthetic2000x1500"}) {
    for (int all_threads : {0, 1}) {
      const std::string suffix = std::string("/") + name + (all_threads ? "/all_threads" : "/1_thread");
      const std::string peer = all_threads ? "OpenCvSgbm3Way" : "OpenCvSgbmHH";
      benchmark::RegisterBenchmark(("CensusSgm" + suffix).c_str(), CensusSgm, std::string(name))
          ->Arg(all_threads)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1.0)
          ->UseRealTime();
      benchmark::RegisterBenchmark((peer + suffix).c_str(), OpenCvSgbm, std::string(name))
          ->Arg(all_threads)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1.0)
          ->UseRealTime();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
