// The order in which the pair-parallel variants hand a tile's pairs to their threads.
#pragma once

#include <vector>

// For threads t = 0 .. threads - 1 in turn, the pair indices t, t + threads, t + 2 threads, ...
// below pairCount: a static split of the schedule gives every thread every threads-th pair, and the
// threads' grids joined in thread order follow the schedule (4 threads, 6 pairs: 0 4 1 5 2 3).
std::vector<int> MakePairSchedule(int threads, int pairCount);
