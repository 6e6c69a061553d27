// Benchmarks of the matcher's full pipelines and of its weighted median filter, beside peers.
#pragma once

#include <cstdio>

#include "bench/matcher/CFiguresReporter.h"

// Registers: CStereoMatch::process (with and without the weighted median) and
// process_hyerarchical beside CStereoMatch::match on the Middlebury colour pairs (one thread);
// both pipelines beside OpenCV's StereoSGBM over the same search range on a 2000 x 1500 colour
// pair, and the joint weighted median filter beside OpenCV's (ximgproc) on that pair's
// disparity, on one thread and on all threads.
void RegisterPipelineBenchmarks();

// Prints, after the runs, the large pair's throughput beside the peers and the Middlebury
// error and density of each pipeline beside match's.
void PrintPipelineTables(const CFiguresReporter& reporter, std::FILE* out);
