/*
 * Turns three band choices into byte offsets, fixed for one layout and found by summing the
 * component counts of the preceding arrays for the other.
 */
#include "engine/clouds/CloudBandSelection.h"

#include <map>

namespace quivane::clouds {

// After a false return byteOffsets may be partly overwritten, as channels are stored one by one.
bool ResolveColourBytes(const CloudFileHeader& header, const std::vector<SensorTypeBandIndex>& bands,
                        std::int64_t byteOffsets[3]) {
  if (bands.size() != 3) return false;
  if (header.Layout() == CloudLayout::kVersion100) {
    // The requested kinds and band numbers are ignored here.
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
    // Arrays of 3 and 1 components start at 0 and 3.
    byKind[SensorTypeFromName(array.name.c_str())] = {firstByte, array.components};
    firstByte += array.components;
  }
  // Offsets exclude the coordinates, so the limit does too.
  const std::int64_t arrayBytes = header.RecordBytes() - kCloudCoordinateBytes;
  for (int c = 0; c < 3; ++c) {
    const auto found = byKind.find(bands[c].sensorType);
    if (found == byKind.end()) return false;
    if (bands[c].band < 0 || bands[c].band >= found->second.components) return false;
    byteOffsets[c] = found->second.firstByte + bands[c].band;
    if (byteOffsets[c] < 0 || byteOffsets[c] >= arrayBytes) return false;
  }
  return true;
}

}  // namespace quivane::clouds
