// Selection of the red, green and blue bytes of a cloud record by band kind and band number
// (header only).
#pragma once

#include <map>
#include <vector>

#include "platform/cloudformat/CloudFormat.h"
#include "platform/photogrammetry/SensorType.h"

namespace quivane::cloudformat {

// Finds, for the three entries (red, green, blue), the offset of the selected byte within the
// bytes that follow a record's coordinates. Version-100 layouts give their stored RGB bytes
// (0, 1, 2) whatever the entries say. Version-200 layouts look each entry's band kind up among
// the arrays' names (read as band kinds; of two arrays of one kind the later counts). False when
// there are not exactly three entries, a band kind has no array, a band number lies outside its
// array's components, or the layout is another one (versions 300 and 301 carry fixed colours).
inline bool ResolveColourBytes(const CloudFileHeader& header, const std::vector<SensorTypeBandIndex>& bands,
                               int byteOffsets[3]) {
  if (bands.size() != 3) return false;
  if (header.Layout() == CloudLayout::kVersion100) {
    for (int c = 0; c < 3; ++c) byteOffsets[c] = c;
    return true;
  }
  if (header.Layout() != CloudLayout::kVersion200) return false;

  struct Placement {
    int firstByte;
    int components;
  };
  std::map<SensorType, Placement> byKind;  // of two arrays of one kind the later one counts
  int firstByte = 0;
  for (const CloudArrayInfo& array : header.arrays) {
    byKind[SensorTypeFromName(array.name.c_str())] = {firstByte, array.components};
    firstByte += array.components;
  }
  for (int c = 0; c < 3; ++c) {
    const auto found = byKind.find(bands[c].sensorType);
    if (found == byKind.end()) return false;
    if (bands[c].band < 0 || bands[c].band >= found->second.components) return false;
    byteOffsets[c] = found->second.firstByte + bands[c].band;
  }
  return true;
}

}  // namespace quivane::cloudformat
