// The team of threads that runs the tiles of a tile loop.
#include "engine/reconstruction/TileTeam.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

int MaxTileTeamThreads() { return omp_get_max_threads(); }

#ifdef QUIVANE_TILE_TEAM_STD_THREADS

// ThreadSanitizer builds: libgomp is not instrumented, so the thread-sanitizer cannot see the
// ordering that OpenMP's fork and join give, and reports false races on everything written before
// a region and read inside it. The same schedule on std::thread lets it check the frame itself.
void RunTileTeam(int threadCount, int iterationCount, const std::function<void(int, int)>& body,
                 TileSchedule schedule) {
  std::atomic<int> next{0};
  auto work = [&](int thread) {
    if (schedule == TileSchedule::kStatic) {
      // OpenMP's split: the first (count % threads) threads take one iteration more.
      const int threads = std::max(1, threadCount);
      const int share = iterationCount / threads, extra = iterationCount % threads;
      const int first = thread * share + std::min(thread, extra);
      const int last = first + share + (thread < extra ? 1 : 0);
      for (int k = first; k < last; ++k) body(k, thread);
      return;
    }
    for (int k = next.fetch_add(1); k < iterationCount; k = next.fetch_add(1)) body(k, thread);
  };
  std::vector<std::thread> helpers;
  for (int thread = 1; thread < threadCount; ++thread) helpers.emplace_back(work, thread);
  work(0);
  for (std::thread& helper : helpers) helper.join();
}

#else

void RunTileTeam(int threadCount, int iterationCount, const std::function<void(int, int)>& body,
                 TileSchedule schedule) {
  if (schedule == TileSchedule::kStatic) {
#pragma omp parallel for schedule(static) num_threads(threadCount)
    for (int k = 0; k < iterationCount; ++k) body(k, omp_get_thread_num());
    return;
  }
#pragma omp parallel for schedule(dynamic, 1) num_threads(threadCount)
  for (int k = 0; k < iterationCount; ++k) body(k, omp_get_thread_num());
}

#endif
