// The gap-filling windows of a DTM.
#include "app/products/rasters/DtmWindows.h"

#include <algorithm>

namespace {

// Cuts the two axes into overlapping spans independently and pairs them row by row, so a width or
// height of zero or less yields no windows.
struct Span {
  int start, size, writeStart, writeSize;
};

std::vector<Span> Spans(int length) {
  std::vector<Span> spans;
  if (length <= 0) return spans;
  const int count =
      length <= kDtmWindowSize ? 1 : 1 + (length - kDtmWindowSize + kDtmWindowStep - 1) / kDtmWindowStep;
  for (int k = 0; k < count; ++k) {
    const int start = k * kDtmWindowStep;
    const int size = std::min(kDtmWindowSize, length - start);
    // Only edges shared with a neighbour give up the margin. A length of 5000 gives spans at 0 and
    // 3072 with sizes 4096 and 1928, which write cells 0 to 3583 and 3584 to 4999.
    const int writeStart = k > 0 ? start + kDtmWindowMargin : start;
    const int writeEnd = k < count - 1 ? start + size - kDtmWindowMargin : start + size;
    spans.push_back({start, size, writeStart, writeEnd - writeStart});
  }
  return spans;
}

}  // namespace

std::vector<DtmWindow> DtmWindows(int width, int height) {
  std::vector<DtmWindow> windows;
  const std::vector<Span> columns = Spans(width);
  for (const Span& row : Spans(height)) {
    for (const Span& column : columns) {
      windows.push_back({column.start, row.start, column.size, row.size, column.writeStart, row.writeStart,
                         column.writeSize, row.writeSize});
    }
  }
  return windows;
}
