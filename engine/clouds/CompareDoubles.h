// The qsort comparison of doubles that the height fusions sort with: the histogram fusion of the
// DSM mosaic builder (its samples) and the cell filter of the merged pair clouds (records that
// begin with a double).
#pragma once

extern "C" {

// For qsort over doubles, or over records whose first member is a double: -1 when *a sorts
// before *b, 1 when after, 0 when they are equal. Ascending, with NaN after every number (two NaN
// are equal), so it is a strict weak ordering; the order of equal values stays open. No state;
// thread-safe.
int CompareDoubles(const void* a, const void* b);

}  // extern "C"
