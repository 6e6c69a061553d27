// Throughput and error of the census and semi-global matcher beside OpenCV's StereoSGBM.
//
// For each pair the matcher runs on one thread (one strip) and on all threads (one strip per
// thread); OpenCV runs its 8-path mode (MODE_HH) on one thread and its 3-way mode
// (MODE_SGBM_3WAY) on all threads. Counters: cells/s = width * height * disparities per second
// of wall time; bad2 = % of matched pixels with known truth that are off by more than 2 px;
// bad2_all = % of pixels with known truth that are unmatched or off by more than 2 px;
// density = % of pixels with known truth that got a disparity. Every run sees the same grey
// images. The full pipelines and the weighted median filter follow (PipelineBenchmarks.cpp), with
// tables of their own after this program's, and how soon a cancel is answered
// (CancelBenchmark.cpp). Each case makes one untimed call first: on a virtual machine the first
// touch of memory the guest has not used before is slow, which a long-running process does not see
// again. After the runs a table sets each pair's figures beside OpenCV's (ratio of cells/s, errors)
// and states the goals: at least twice OpenCV's 8-path cells/s on one thread, and 3 G cells/s on
// all threads, on the large pair at no worse error. The machine's load average is printed before
// and after: other work on the machine slows the multi-threaded runs most (a strip held up holds up
// the whole pass). Run from the build tree:
//   build/bench/matcher/matcher_benchmark [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core/core_c.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <string>

#include "bench/matcher/BenchPairs.h"
#include "bench/matcher/CFiguresReporter.h"
#include "bench/matcher/CancelBenchmark.h"
#include "bench/matcher/OpenCvSgbmPeer.h"
#include "bench/matcher/PipelineBenchmarks.h"
#include "engine/stereo/matcher/CStereoMatch.h"

namespace {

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

// OpenCV's semi-global block matcher over the census matcher's range: 8 paths (MODE_HH) on one
// thread, the 3-way mode on all threads.
void OpenCvSgbm(benchmark::State& state, const std::string& name) {
  const BenchPair& pair = Pair(name);
  if (pair.left.empty()) {
    state.SkipWithError("pair not available");
    return;
  }
  const bool all_threads = state.range(0) != 0;
  const int mode = all_threads ? cv::StereoSGBM::MODE_SGBM_3WAY : cv::StereoSGBM::MODE_HH;
  const cv::Mat disparity =
      TimeOpenCvSgbm(state, pair, 0, pair.disparities, mode, all_threads ? omp_get_max_threads() : 1);
  Report(state, pair, disparity);
}

const char* const kPairs[] = {"tsukuba", "venus", "teddy", "cones", "synthetic2000x1500"};

void Register() {
  for (const char* name : kPairs) {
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

bool AsksForJson(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--benchmark_format=json") return true;
  }
  return false;
}

// The display reporter of --benchmark_format (console unless json).
std::unique_ptr<benchmark::BenchmarkReporter> DisplayReporter(int argc, char** argv) {
  if (AsksForJson(argc, argv)) return std::make_unique<benchmark::JSONReporter>();
  const bool terminal = isatty(fileno(stdout)) != 0;
  return std::make_unique<benchmark::ConsoleReporter>(terminal ? benchmark::ConsoleReporter::OO_Color
                                                               : benchmark::ConsoleReporter::OO_None);
}

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return file ? one + " " + five + " " + fifteen : std::string("unknown");
}

void PrintTable(const CFiguresReporter& reporter, std::FILE* out) {
  std::fprintf(out, "\n%-20s %-11s %12s %12s %6s %18s %18s\n", "pair", "threads", "ours cells/s",
               "peer cells/s", "ratio", "bad2_all ours/peer", "density ours/peer");
  for (const char* name : kPairs) {
    for (int all_threads : {0, 1}) {
      const std::string suffix = std::string("/") + name + (all_threads ? "/all_threads" : "/1_thread");
      const auto* ours = reporter.Find("CensusSgm" + suffix);
      const auto* peer = reporter.Find((all_threads ? "OpenCvSgbm3Way" : "OpenCvSgbmHH") + suffix);
      const double peer_rate = CounterOf(peer, "cells/s");
      if (!ours || peer_rate <= 0.0) continue;
      const double rate = CounterOf(ours, "cells/s");
      std::fprintf(out, "%-20s %-11s %11.3fG %11.3fG %6.2f %8.2f / %-7.2f %8.2f / %-7.2f\n", name,
                   all_threads ? "all" : "1 (HH)", rate / 1e9, peer_rate / 1e9, rate / peer_rate,
                   CounterOf(ours, "bad2_all"), CounterOf(peer, "bad2_all"), CounterOf(ours, "density"),
                   CounterOf(peer, "density"));
    }
  }
  const double one = CounterOf(reporter.Find("CensusSgm/synthetic2000x1500/1_thread"), "cells/s");
  const double one_peer = CounterOf(reporter.Find("OpenCvSgbmHH/synthetic2000x1500/1_thread"), "cells/s");
  const double all = CounterOf(reporter.Find("CensusSgm/synthetic2000x1500/all_threads"), "cells/s");
  if (one > 0.0 && one_peer > 0.0) {
    std::fprintf(out, "goal, one thread: %.2f x OpenCV's 8-path cells/s (at least 2)\n", one / one_peer);
  }
  if (all > 0.0) {
    std::fprintf(out, "goal, all %d threads: %.2f G cells/s (at least 3)\n", omp_get_max_threads(),
                 all / 1e9);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  RegisterPipelineBenchmarks();
  RegisterCancelBenchmarks();
  CFiguresReporter reporter(DisplayReporter(argc, argv));
  // Beside json the figures go to the error stream, so that the output stays json.
  std::FILE* out = AsksForJson(argc, argv) ? stderr : stdout;
  benchmark::Initialize(&argc, argv);
  std::fprintf(out, "load average before: %s\n", LoadAverage().c_str());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fprintf(out, "load average after: %s\n", LoadAverage().c_str());
  PrintTable(reporter, out);
  PrintPipelineTables(reporter, out);
  PrintCancelTable(reporter, out);
  benchmark::Shutdown();
  return 0;
}
