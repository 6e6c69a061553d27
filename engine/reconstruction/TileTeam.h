// The team of threads that runs the tiles of a tile loop.
#pragma once

#include <functional>

// How a team shares out the iterations.
enum class TileSchedule {
  kDynamic,  // one at a time in increasing order to whichever thread is free (OpenMP's dynamic, 1)
  kStatic,   // one contiguous block per thread, in thread order (OpenMP's static without chunk size)
};

// Runs body(iteration, thread) for the iterations 0 to iterationCount - 1 on threadCount threads,
// shared out by `schedule`. Thread 0 is the calling thread (under the static schedule it takes
// iteration 0). Returns when every iteration has run. Nothing that body throws leaves a team's
// thread: an iteration that throws ends alone, and once every iteration has run the first such
// exception is thrown again on the calling thread.
void RunTileTeam(int threadCount, int iterationCount, const std::function<void(int, int)>& body,
                 TileSchedule schedule = TileSchedule::kDynamic);

// The most threads a team may have: OpenMP's maximum thread count.
int MaxTileTeamThreads();
