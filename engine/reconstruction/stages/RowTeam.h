// The row loops of a pair's pixel work may run on an OpenMP team of their own (the row-parallel
// variant pipelines); a loop that runs alone is its own team of one.
#pragma once

#include <omp.h>

// True on the team's first thread, which is the thread that started the loop: only it refreshes
// the drawing and pumps messages (when it is the reporting thread of its tile).
inline bool IsTeamLeader() { return omp_get_thread_num() == 0; }
