// Each iteration starts match on the 2000 x 1500 pair (128 disparities) and has another thread
// raise the cancel flag a third of the way through it, a third of the time an uncancelled match
// took in the warm-up. The iteration's time (manual) is from the flag going up to match's
// return. Counters: after_cancel_ms and slowest_ms = the mean and the longest of that time;
// late = iterations whose match had returned before the flag went up (the machine sped up since
// the warm-up; they are timed as 0 and left out of the counters).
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
#include "engine/stereo/matcher/CStereoMatch.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kPair = "synthetic2000x1500";
constexpr int kIterations = 5;

// A match that `cancel` may stop; true when it returned an image.
bool Match(IplImage* images[2], int disparities, bool all_threads, int* cancel) {
  float consistency = 0.0f;
  IplImage* result =
      stereo_matching::CStereoMatch().match(images, disparities, all_threads, consistency, cancel);
  const bool matched = result != nullptr;
  cvReleaseImage(&result);
  return matched;
}

// range(0): 0 = one thread, 1 = all threads.
void CancelReturn(benchmark::State& state) {
  const BenchPair& pair = Pair(kPair);
  cv::Mat left = pair.left.clone(), right = pair.right.clone();
  IplImage left_header = cvIplImage(left), right_header = cvIplImage(right);
  IplImage* images[2] = {&left_header, &right_header};
  const bool all_threads = state.range(0) != 0;
  // The first match also touches its memory for the first time, which is slow on a virtual
  // machine: the second one is timed.
  Clock::time_point warm_up;
  for (int run = 0; run < 2; ++run) {
    warm_up = Clock::now();
    if (!Match(images, pair.disparities, all_threads, nullptr)) {
      state.SkipWithError("match failed");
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
    const bool matched = Match(images, pair.disparities, all_threads, &cancel);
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

std::string Name(int all_threads) {
  return std::string("CancelReturn/") + kPair + (all_threads ? "/all_threads" : "/1_thread");
}

}  // namespace

void RegisterCancelBenchmarks() {
  for (int all_threads : {0, 1}) {
    benchmark::RegisterBenchmark(Name(all_threads).c_str(), CancelReturn)
        ->Arg(all_threads)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kIterations)
        ->UseManualTime();
  }
}

void PrintCancelTable(const CFiguresReporter& reporter, std::FILE* out) {
  for (int all_threads : {0, 1}) {
    const auto* counters = reporter.Find(Name(all_threads));
    if (!counters) continue;
    std::fprintf(
        out,
        "cancel on %s, %s: match returns %.1f ms after the flag (slowest %.1f ms; %.0f of %d came late)\n",
        kPair, all_threads ? "all threads" : "1 thread", CounterOf(counters, "after_cancel_ms"),
        CounterOf(counters, "slowest_ms"), CounterOf(counters, "late"), kIterations);
  }
}
