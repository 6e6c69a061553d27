// Each iteration starts a call on the 2000 x 1500 pair and has another thread raise the cancel
// flag a third of the way through it, a third of the time an uncancelled call took in the
// warm-up: match on the grey pair (128 disparities), or the coarse-to-fine pipeline on the colour
// pair (from -w / 16, 256 block disparities; a third of the way lies among its blocks), or the
// full pipeline on the colour pair (a third of the way lies among its superpixels). The
// iteration's time (manual) is from the flag going up to the call's return. Counters:
// after_cancel_ms and slowest_ms = the mean and the longest of that time; late = iterations whose
// call had returned before the flag went up (the machine sped up since the warm-up; they are
// timed as 0 and left out of the counters). "1_thread" also holds OpenMP and OpenCV to one
// thread, as the pipelines' own figures do.
#include "bench/matcher/CancelBenchmark.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core/core_c.h>

#include <algorithm>
#include <chrono>
#include <opencv2/core.hpp>
#include <string>
#include <thread>

#include "bench/matcher/BenchPairs.h"
#include "bench/matcher/CThreadLimit.h"
#include "engine/stereo/matcher/CStereoMatch.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kPair = "synthetic2000x1500";
const char* const kColourPair = "synthetic2000x1500colour";
constexpr int kIterations = 5;
constexpr int kLeastMinDisparity = -2147483647;  // pads by w / 16

enum class call { match, coarse_to_fine, full };

// A call that `cancel` may stop; true when it returned an image.
bool Run(call kind, const BenchPair& pair, IplImage* images[2], bool all_threads, int* cancel) {
  IplImage* result = nullptr;
  if (kind == call::match) {
    float consistency = 0.0f;
    result =
        stereo_matching::CStereoMatch().match(images, pair.disparities, all_threads, consistency, cancel);
  } else if (kind == call::coarse_to_fine) {
    result = stereo_matching::CStereoMatch(images, nullptr)
                 .process_hyerarchical(1, false, all_threads, kLeastMinDisparity, 0, nullptr, nullptr,
                                       nullptr, cancel);
  } else {
    result = stereo_matching::CStereoMatch(images, nullptr)
                 .process(1, false, all_threads, nullptr, nullptr, nullptr, cancel);
  }
  const bool matched = result != nullptr;
  cvReleaseImage(&result);
  return matched;
}

// range(0): 0 = one thread, 1 = all threads.
void CancelReturn(benchmark::State& state, call kind) {
  const BenchPair& pair = Pair(kind == call::match ? kPair : kColourPair);
  const cv::Mat& source_left = kind == call::match ? pair.left : pair.left_colour;
  const cv::Mat& source_right = kind == call::match ? pair.right : pair.right_colour;
  cv::Mat left = source_left.clone(), right = source_right.clone();
  IplImage left_header = cvIplImage(left), right_header = cvIplImage(right);
  IplImage* images[2] = {&left_header, &right_header};
  const bool all_threads = state.range(0) != 0;
  const CThreadLimit limit(kind != call::match && !all_threads);
  // The first call also touches its memory for the first time, which is slow on a virtual
  // machine: the second one is timed.
  Clock::time_point warm_up;
  for (int run = 0; run < 2; ++run) {
    warm_up = Clock::now();
    if (!Run(kind, pair, images, all_threads, nullptr)) {
      state.SkipWithError("call failed");
      return;
    }
  }
  const Clock::duration delay = (Clock::now() - warm_up) / 3;
  int late = 0;
  int answered = 0;
  double total_ms = 0.0;
  double slowest_ms = 0.0;
  for (auto _ : state) {
    int cancel = 0;
    Clock::time_point raised;
    std::thread canceller([&cancel, &raised, delay] {
      std::this_thread::sleep_for(delay);
      raised = Clock::now();
      __atomic_store_n(&cancel, 1, __ATOMIC_RELAXED);
    });
    const bool matched = Run(kind, pair, images, all_threads, &cancel);
    const Clock::time_point returned = Clock::now();
    canceller.join();
    if (matched || returned < raised) {
      ++late;
      state.SetIterationTime(0.0);
      continue;
    }
    const double seconds = std::chrono::duration<double>(returned - raised).count();
    state.SetIterationTime(seconds);
    ++answered;
    total_ms += 1000.0 * seconds;
    slowest_ms = std::max(slowest_ms, 1000.0 * seconds);
  }
  state.counters["after_cancel_ms"] = answered ? total_ms / answered : 0.0;
  state.counters["slowest_ms"] = slowest_ms;
  state.counters["late"] = late;
  state.counters["threads"] = static_cast<double>(all_threads ? omp_get_max_threads() : 1);
}

const char* Label(call kind) {
  switch (kind) {
    case call::match:
      return "CancelReturn/";
    case call::coarse_to_fine:
      return "CoarseToFineCancelReturn/";
    default:
      return "FullCancelReturn/";
  }
}

const char* FunctionOf(call kind) {
  switch (kind) {
    case call::match:
      return "match";
    case call::coarse_to_fine:
      return "process_hyerarchical";
    default:
      return "process";
  }
}

std::string Name(call kind, int all_threads) {
  return std::string(Label(kind)) + (kind == call::match ? kPair : kColourPair) +
         (all_threads ? "/all_threads" : "/1_thread");
}

}  // namespace

void RegisterCancelBenchmarks() {
  for (call kind : {call::match, call::coarse_to_fine, call::full}) {
    for (int all_threads : {0, 1}) {
      benchmark::RegisterBenchmark(Name(kind, all_threads).c_str(), CancelReturn, kind)
          ->Arg(all_threads)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(kIterations)
          ->UseManualTime();
    }
  }
}

void PrintCancelTable(const CFiguresReporter& reporter, std::FILE* out) {
  for (call kind : {call::match, call::coarse_to_fine, call::full}) {
    for (int all_threads : {0, 1}) {
      const auto* counters = reporter.Find(Name(kind, all_threads));
      if (!counters) continue;
      std::fprintf(
          out,
          "cancel on %s, %s: %s returns %.1f ms after the flag (slowest %.1f ms; %.0f of %d came late)\n",
          kind == call::match ? kPair : kColourPair, all_threads ? "all threads" : "1 thread",
          FunctionOf(kind), CounterOf(counters, "after_cancel_ms"), CounterOf(counters, "slowest_ms"),
          CounterOf(counters, "late"), kIterations);
    }
  }
}
