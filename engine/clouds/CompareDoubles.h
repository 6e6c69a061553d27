// The qsort comparison of doubles that the height-histogram fusion sorts its samples with.
#pragma once

extern "C" {

// For qsort over an array of doubles: -1 when *b is greater than *a, else 1 (also when they are
// equal). It never returns 0, so it is not a strict weak ordering: never hand it to std::sort or
// any other sort that relies on one (use std::less<double> there). With qsort it sorts ascending
// and leaves the order of equal values open. No state; thread-safe.
int CompareDoubles(const void* a, const void* b);

}  // extern "C"
