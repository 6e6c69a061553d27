// The team of threads that runs the tiles of a tile loop.
#include "engine/reconstruction/TileTeam.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

int MaxTileTeamThreads() { return omp_get_max_threads(); }

namespace {

// One iteration of a team; keeps the first exception that an iteration throws.
class GuardedBody {
 public:
  explicit GuardedBody(const std::function<void(int, int)>& body) : m_Body(body) {}
  void operator()(int iteration, int thread) {
    try {
      m_Body(iteration, thread);
    } catch (...) {
      std::lock_guard<std::mutex> lock(m_Lock);
      if (!m_First) m_First = std::current_exception();
    }
  }
  // On the calling thread, after the team has ended.
  void RethrowFirst() const {
    if (m_First) std::rethrow_exception(m_First);
  }

 private:
  const std::function<void(int, int)>& m_Body;
  std::mutex m_Lock;
  std::exception_ptr m_First;
};

}  // namespace

#ifdef QUIVANE_TILE_TEAM_STD_THREADS

// ThreadSanitizer builds: libgomp is not instrumented, so the thread-sanitizer cannot see the
// ordering that OpenMP's fork and join give, and reports false races on everything written before
// a region and read inside it. The same schedule on std::thread lets it check the frame itself.
void RunTileTeam(int threadCount, int iterationCount, const std::function<void(int, int)>& body,
                 TileSchedule schedule) {
  GuardedBody guarded(body);
  std::atomic<int> next{0};
  auto work = [&](int thread) {
    if (schedule == TileSchedule::kStatic) {
      // OpenMP's split: the first (count % threads) threads take one iteration more.
      const int threads = std::max(1, threadCount);
      const int share = iterationCount / threads, extra = iterationCount % threads;
      const int first = thread * share + std::min(thread, extra);
      const int last = first + share + (thread < extra ? 1 : 0);
      for (int k = first; k < last; ++k) guarded(k, thread);
      return;
    }
    for (int k = next.fetch_add(1); k < iterationCount; k = next.fetch_add(1)) guarded(k, thread);
  };
  std::vector<std::thread> helpers;
  for (int thread = 1; thread < threadCount; ++thread) helpers.emplace_back(work, thread);
  work(0);
  for (std::thread& helper : helpers) helper.join();
  guarded.RethrowFirst();
}

#else

void RunTileTeam(int threadCount, int iterationCount, const std::function<void(int, int)>& body,
                 TileSchedule schedule) {
  GuardedBody guarded(body);
  if (schedule == TileSchedule::kStatic) {
#pragma omp parallel for schedule(static) num_threads(threadCount)
    for (int k = 0; k < iterationCount; ++k) guarded(k, omp_get_thread_num());
  } else {
#pragma omp parallel for schedule(dynamic, 1) num_threads(threadCount)
    for (int k = 0; k < iterationCount; ++k) guarded(k, omp_get_thread_num());
  }
  guarded.RethrowFirst();
}

#endif
