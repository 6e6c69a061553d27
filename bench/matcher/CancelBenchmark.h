// How soon the census matcher and its full and coarse-to-fine pipelines answer a cancel raised
// from another thread.
#pragma once

#include <cstdio>

#include "bench/matcher/CFiguresReporter.h"

// Registers CancelReturn (match), CoarseToFineCancelReturn (process_hyerarchical) and
// FullCancelReturn (process) on the large synthetic pair, on one thread and on all threads: the
// time from the cancel flag going up, a third of the way through the call, to the call's return.
void RegisterCancelBenchmarks();

// Prints, after the runs, the time each took to return after the cancel.
void PrintCancelTable(const CFiguresReporter& reporter, std::FILE* out);
