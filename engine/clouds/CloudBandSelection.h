// Selection of the red, green and blue bytes of a cloud record by band kind and band number.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/clouds/CloudFileHeader.h"
#include "platform/photogrammetry/SensorType.h"

namespace quivane::clouds {

// Finds, for the three entries (red, green, blue), the offset of the selected byte within the
// bytes that follow a record's coordinates. Version-100 layouts give their stored RGB bytes
// (0, 1, 2) whatever the entries say. Version-200 layouts look each entry's band kind up among
// the arrays' names (read as band kinds; of two arrays of one kind the later counts). The offsets
// are 64-bit: the arrays' component counts of a damaged header may add up past the range of int.
// False when there are not exactly three entries, a band kind has no array, a band number lies
// outside its array's components, or an offset does not fall inside the header's record.
bool ResolveColourBytes(const CloudFileHeader& header, const std::vector<SensorTypeBandIndex>& bands,
                        std::int64_t byteOffsets[3]);

}  // namespace quivane::clouds
