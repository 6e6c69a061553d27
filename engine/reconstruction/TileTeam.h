// The team of threads that runs the tiles of a tile loop.
#pragma once

#include <functional>

// Runs body(iteration, thread) for the iterations 0 to iterationCount - 1 on threadCount threads,
// handing iterations out one at a time in increasing order to whichever thread is free (OpenMP's
// dynamic schedule with chunks of one). Thread 0 is the calling thread. Returns when every
// iteration has run. body must not throw.
void RunTileTeam(int threadCount, int iterationCount, const std::function<void(int, int)>& body);

// The most threads a team may have: OpenMP's maximum thread count.
int MaxTileTeamThreads();
