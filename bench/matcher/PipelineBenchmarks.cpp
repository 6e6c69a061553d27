// Counters: pixels/s = width * height per second of wall time (the pipelines size their own
// search ranges, so cells are not comparable); bad2, bad2_all and density as in the census
// matcher's runs. "1_thread" runs with OpenMP and OpenCV limited to one thread and the matches
// on the calling thread; "all_threads" hands use_threads to every match and leaves OpenMP and
// OpenCV their thread counts.
#include "bench/matcher/PipelineBenchmarks.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core/core_c.h>

#include <cmath>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/ximgproc/weighted_median_filter.hpp>
#include <string>

#include "bench/matcher/BenchPairs.h"
#include "bench/matcher/CThreadLimit.h"
#include "bench/matcher/OpenCvSgbmPeer.h"
#include "engine/stereo/matcher/CStereoMatch.h"
#include "engine/stereo/matcher/WeightedMedianFilter.h"

namespace {

constexpr int kLeastMinDisparity = -2147483647;  // pads by w / 16
// The blocks' count also sets the coarse match's range, which must reach the largest padded
// disparity (up to 100 + 125 px on the large pair): 0 asks for 256.
constexpr int kBlockDisparities = 0;
// Both weighted medians take this sigma, so their outputs and times stay comparable.
constexpr float kMedianSigma = 25.5f;
const char* const kMiddlebury[] = {"tsukuba", "venus", "teddy", "cones"};
const char* const kLarge = "synthetic2000x1500colour";

// match on the colour pair is the reference of the pipelines: it sees the same grey images.
enum class pipeline { match, process, process_refined, hierarchical };

// Runs one pipeline and returns its image, which the caller must release; null is taken as
// failure. match gets the images again as an argument, while the other calls work on those given
// to the matcher's constructor.
IplImage* Start(stereo_matching::CStereoMatch& matcher, IplImage* const images[2], const BenchPair& pair,
                pipeline kind, bool all_threads) {
  float consistency = 0.0f;
  switch (kind) {
    case pipeline::match:
      return matcher.match(images, pair.disparities, all_threads, consistency, nullptr);
    case pipeline::hierarchical:
      return matcher.process_hyerarchical(1, false, all_threads, kLeastMinDisparity, kBlockDisparities,
                                          nullptr, nullptr, nullptr, nullptr);
    case pipeline::process:
    case pipeline::process_refined:
      break;
  }
  return matcher.process(1, kind == pipeline::process_refined, all_threads, nullptr, nullptr, nullptr,
                         nullptr);
}

// Builds a new matcher for each run, so nothing held in the object carries over into the next
// iteration. The clones, the construction and the copy of the result are part of the measured
// time, since the timing loop calls this whole method.
cv::Mat RunPipeline(const BenchPair& pair, pipeline kind, bool all_threads) {
  // The IplImage headers borrow these pixels and allow writes to them, so the shared const pair is
  // cloned. The clones are declared first and so outlive the matcher.
  cv::Mat left = pair.left_colour.clone(), right = pair.right_colour.clone();
  IplImage left_header = cvIplImage(left), right_header = cvIplImage(right);
  IplImage* images[2] = {&left_header, &right_header};
  stereo_matching::CStereoMatch matcher(images, nullptr);
  IplImage* result = Start(matcher, images, pair, kind, all_threads);
  if (!result) return cv::Mat();
  // cvarrToMat wraps the pixels without copying them; the clone has to come before the release, or
  // the Mat would refer to freed memory.
  cv::Mat disparity = cv::cvarrToMat(result).clone();
  cvReleaseImage(&result);
  return disparity;
}

// Call it after the timing loop, whose iteration count and time turn the counter into a rate: with
// 3,000,000 pixels, 10 iterations in 2 s give 15 million pixels/s. An empty disparity still gets
// its rate but no error figures.
void ReportPixels(benchmark::State& state, const BenchPair& pair, const cv::Mat& disparity) {
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(pair.left.total()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = static_cast<double>(state.range(0) ? omp_get_max_threads() : 1);
  if (disparity.empty()) return;
  const Score score = Evaluate(disparity, pair.truth);
  state.counters["bad2"] = score.bad2;
  state.counters["bad2_all"] = score.bad2_all;
  state.counters["density"] = score.density;
}

// range(0): 0 = one thread, 1 = all threads.
void Pipeline(benchmark::State& state, const std::string& name, pipeline kind) {
  const BenchPair& pair = Pair(name);
  if (pair.left_colour.empty()) {
    state.SkipWithError("pair not available");
    return;
  }
  const bool all_threads = state.range(0) != 0;
  // Lives to the end of the function, so the warm-up and the timed runs see the same thread limit.
  const CThreadLimit limit(!all_threads);
  const cv::Mat disparity = RunPipeline(pair, kind, all_threads);  // warm-up; the scored result
  if (disparity.empty()) {
    state.SkipWithError("pipeline failed");
    return;
  }
  // Timed results are thrown away; the warm-up's is scored after the loop, so scoring costs no
  // measured time.
  for (auto _ : state) benchmark::DoNotOptimize(RunPipeline(pair, kind, all_threads));
  ReportPixels(state, pair, disparity);
}

// OpenCV's semi-global block matcher over the range the full pipeline covers on this pair:
// 256 disparities from -w / 16 on. One thread: its 5-path mode (MODE_SGBM; the 8-path mode would
// hold a 1.5 GB cost volume); all threads: its 3-way mode.
void OpenCvSgbm(benchmark::State& state, const std::string& name) {
  const BenchPair& pair = Pair(name);
  if (pair.left.empty()) {
    state.SkipWithError("pair not available");
    return;
  }
  const bool all_threads = state.range(0) != 0;
  const int mode = all_threads ? cv::StereoSGBM::MODE_SGBM_3WAY : cv::StereoSGBM::MODE_SGBM;
  // For a width of 2000 the minimum is -2000 / 16 = -125, so 256 disparities cover -125 to 130.
  // StereoSGBM needs a count divisible by 16, which 256 is. The thread count is an argument
  // because TimeOpenCvSgbm sets OpenCV's limit itself.
  const cv::Mat disparity =
      TimeOpenCvSgbm(state, pair, -pair.left.cols / 16, 256, mode, all_threads ? omp_get_max_threads() : 1);
  ReportPixels(state, pair, disparity);
}

// The census matcher's disparity of the pair (NaN as 0, as the full pipeline hands it over).
const cv::Mat& MedianInput(const BenchPair& pair) {
  // Computed at the first call and kept. The cache does not record which pair it is for, so
  // callers must keep to one pair, as WeightedMedian does with kLarge. After a failed match it
  // stays empty and the next call tries again.
  static cv::Mat disparity;
  if (!disparity.empty()) return disparity;
  cv::Mat left = pair.left.clone(), right = pair.right.clone();
  IplImage left_header = cvIplImage(left), right_header = cvIplImage(right);
  IplImage* images[2] = {&left_header, &right_header};
  float consistency = 0.0f;
  IplImage* result =
      stereo_matching::CStereoMatch().match(images, pair.disparities, true, consistency, nullptr);
  if (!result) return disparity;
  disparity = cv::cvarrToMat(result).clone();
  cvReleaseImage(&result);
  cv::patchNaNs(disparity, 0.0);
  return disparity;
}

void WeightedMedian(benchmark::State& state, bool peer) {
  const BenchPair& pair = Pair(kLarge);
  // Prepared before the thread limit is set, so the matcher may use all threads even for a
  // one-thread case, and outside the timing loop.
  const cv::Mat& input = MedianInput(pair);
  if (input.empty()) {
    state.SkipWithError("no disparity to filter");
    return;
  }
  const CThreadLimit limit(state.range(0) == 0);
  cv::Mat filtered;
  const auto filter = [&] {
    if (peer) {
      cv::ximgproc::weightedMedianFilter(pair.left_colour, input, filtered, stereo_matching::kMedianRadius,
                                         kMedianSigma, cv::ximgproc::WMF_EXP);
    } else {
      filtered =
          stereo_matching::WeightedMedianFilter(input, pair.left_colour, kMedianSigma, "exp", cv::Mat());
    }
  };
  filter();  // warm-up
  for (auto _ : state) filter();
  cv::Mat scored = filtered.clone();
  // Undoes the zero that MedianInput put in place of NaN: a pixel at 0 or below after filtering
  // counts as unmatched, not as a wrong disparity.
  scored.setTo(std::numeric_limits<float>::quiet_NaN(), scored <= 0.0f);
  ReportPixels(state, pair, scored);
}

// The Arg becomes state.range(0), which picks the thread mode. Wall time is used because the main
// thread's CPU time would miss the work of the other threads.
void Add(const std::string& name, void (*function)(benchmark::State&, const std::string&, pipeline),
         const std::string& pair, pipeline kind, int all_threads) {
  benchmark::RegisterBenchmark(name.c_str(), function, pair, kind)
      ->Arg(all_threads)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(1.0)
      ->UseRealTime();
}

// Suffix("teddy", 0) gives "/teddy/1_thread". Registration and the tables both build their names
// with it, so the lookups follow a change made here.
std::string Suffix(const std::string& pair, int all_threads) {
  return "/" + pair + (all_threads ? "/all_threads" : "/1_thread");
}

}  // namespace

void RegisterPipelineBenchmarks() {
  for (const char* name : kMiddlebury) {
    Add("ColourMatch" + Suffix(name, 0), Pipeline, name, pipeline::match, 0);
    Add("Process" + Suffix(name, 0), Pipeline, name, pipeline::process, 0);
    Add("ProcessRefined" + Suffix(name, 0), Pipeline, name, pipeline::process_refined, 0);
    Add("Hierarchical" + Suffix(name, 0), Pipeline, name, pipeline::hierarchical, 0);
  }
  for (int all_threads : {0, 1}) {
    Add("Process" + Suffix(kLarge, all_threads), Pipeline, kLarge, pipeline::process, all_threads);
    Add("Hierarchical" + Suffix(kLarge, all_threads), Pipeline, kLarge, pipeline::hierarchical, all_threads);
    // The name says 3Way or 5Path from the same flag that OpenCvSgbm reads back through range(0)
    // to choose its mode, so the two must change together.
    benchmark::RegisterBenchmark(
        ((all_threads ? "OpenCvSgbm3Way" : "OpenCvSgbm5Path") + Suffix(kLarge, all_threads)).c_str(),
        OpenCvSgbm, std::string(kLarge))
        ->Arg(all_threads)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0)
        ->UseRealTime();
    for (const bool peer : {false, true}) {
      benchmark::RegisterBenchmark(
          ((peer ? "OpenCvWeightedMedian" : "WeightedMedian") + Suffix(kLarge, all_threads)).c_str(),
          WeightedMedian, peer)
          ->Arg(all_threads)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1.0)
          ->UseRealTime();
    }
  }
}

void PrintPipelineTables(const CFiguresReporter& reporter, std::FILE* out) {
  std::fprintf(out, "\n%-34s %-7s %12s %9s %9s %9s\n", kLarge, "threads", "Mpixels/s", "bad2", "bad2_all",
               "density");
  for (int all_threads : {0, 1}) {
    const char* sgbm = all_threads ? "OpenCvSgbm3Way" : "OpenCvSgbm5Path";
    for (const char* run : {"Process", "Hierarchical", sgbm, "WeightedMedian", "OpenCvWeightedMedian"}) {
      // A null result means the reporter holds no such run, for example after --benchmark_filter;
      // its row is left out.
      const auto* counters = reporter.Find(run + Suffix(kLarge, all_threads));
      if (!counters) continue;
      std::fprintf(out, "%-34s %-7s %12.3f %9.2f %9.2f %9.2f\n", run, all_threads ? "all" : "1",
                   CounterOf(counters, "pixels/s") / 1e6, CounterOf(counters, "bad2"),
                   CounterOf(counters, "bad2_all"), CounterOf(counters, "density"));
    }
  }
  std::fprintf(out, "\n%-9s %-16s %9s %9s\n", "pair", "run (1 thread)", "bad2", "density");
  for (const char* name : kMiddlebury) {
    const std::string pair = name;
    // Ties the short label shown to the name looked up; each key has to equal the one built in
    // RegisterPipelineBenchmarks.
    const struct {
      const char* label;
      std::string key;
    } runs[] = {{"match", "ColourMatch" + Suffix(pair, 0)},
                {"process", "Process" + Suffix(pair, 0)},
                {"process refined", "ProcessRefined" + Suffix(pair, 0)},
                {"hierarchical", "Hierarchical" + Suffix(pair, 0)}};
    for (const auto& run : runs) {
      const auto* counters = reporter.Find(run.key);
      if (!counters) continue;
      std::fprintf(out, "%-9s %-16s %9.2f %9.2f\n", name, run.label, CounterOf(counters, "bad2"),
                   CounterOf(counters, "density"));
    }
  }
}
