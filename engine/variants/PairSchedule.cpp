// The order of a tile's pairs on the threads of the pair-parallel variants.
#include "engine/variants/PairSchedule.h"

std::vector<int> MakePairSchedule(int threads, int pairCount) {
  std::vector<int> schedule;
  if (threads < 1) threads = 1;
  for (int t = 0; t < threads; ++t)
    for (int pair = t; pair < pairCount; pair += threads) schedule.push_back(pair);
  return schedule;
}
