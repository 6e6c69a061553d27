// Selection of the red, green and blue bytes of a cloud record by band kind and band number
// (header only).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/cloudformat/CloudFormat.h"
#include "platform/photogrammetry/SensorType.h"

namespace quivane::cloudformat {

// Finds, for the three entries (red, green, blue), the offset of the selected byte within the
// bytes that follow a record's coordinates. Version-100 layouts give their stored RGB bytes
// (0, 1, 2) whatever the entries say. Version-200 layouts look each entry's band kind up among
// the arrays' names (read as band kinds; of two arrays of one kind the later counts). The offsets
// are 64-bit: the arrays' component counts of a damaged header may add up past the range of int.
// False when there are not exactly three entries, a band kind has no array, a band number lies
// outside its array's components, an offset does not fall inside the header's record, or the
// layout is another one (versions 300 and 301 carry fixed colours).
inline bool ResolveColourBytes(const CloudFileHeader& header, const std::vector<SensorTypeBandIndex>& bands,
                               std::int64_t byteOffsets[3]) {
  if (bands.size() != 3) return false;
  if (header.Layout() == CloudLayout::kVersion100) {
    for (int c = 0; c < 3; ++c) byteOffsets[c] = c;
    return true;
  }
  if (header.Layout() != CloudLayout::kVersion200) return false;

  struct Placement {
    std::int64_t firstByte;
    int components;
  };
  std::map<SensorType, Placement> byKind;  // of two arrays of one kind the later one counts
  std::int64_t firstByte = 0;
  for (const CloudArrayInfo& array : header.arrays) {
    byKind[SensorTypeFromName(array.name.c_str())] = {firstByte, array.components};
    firstByte += array.components;
  }
  const std::int64_t arrayBytes = header.RecordBytes() - kDoubleCoordinateBytes;
  for (int c = 0; c < 3; ++c) {
    const auto found = byKind.find(bands[c].sensorType);
    if (found == byKind.end()) return false;
    if (bands[c].band < 0 || bands[c].band >= found->second.components) return false;
    byteOffsets[c] = found->second.firstByte + bands[c].band;
    if (byteOffsets[c] < 0 || byteOffsets[c] >= arrayBytes) return false;
  }
  return true;
}

}  // namespace quivane::cloudformat
