// The header of a cloud file and the checks that make its counts safe to allocate for.
#pragma once

// The layout of cloud files is described once, for the library and the viewer, in
// platform/cloudformat/CloudFormat.h. This library writes versions 100 (".cloud") and 200 (".cld")
// and reads those two; versions 300 and above have layouts that only the viewer reads.

#include <filesystem>

#include "engine/clouds/CBinaryReader.h"
#include "platform/cloudformat/CloudFormat.h"

namespace quivane::clouds {

constexpr int kCloudVersion100 = cloudformat::kVersion100;
constexpr int kCloudVersion200 = cloudformat::kVersion200;
constexpr int kCloudArrayNameBytes = cloudformat::kArrayNameBytes;
constexpr int kCloudCoordinateBytes = cloudformat::kDoubleCoordinateBytes;

using cloudformat::CloudArrayInfo;
using cloudformat::CloudFileHeader;
using cloudformat::CloudLayout;
using cloudformat::HasCldExtension;

// True for the layouts this library reads (versions 100 and 200).
inline bool IsLibraryLayout(CloudLayout layout) { return cloudformat::HasRelativeCoordinates(layout); }

// What ReadCloudFileHeader reads and checks.
struct CloudHeaderReadOptions {
  bool readArrays = true;  // read (and check) the array list of version-200 layouts
};

// Reads the header from the start of the file and leaves the reader at the first record.
// Returns false on a short read, a negative count, an array list that the file cannot hold, a
// component count below 1, or (for versions 100 and 200 with the array list read) a count of
// records that the rest of the file cannot hold. Higher versions pass with bounds and count only.
bool ReadCloudFileHeader(CBinaryReader& reader, const std::filesystem::path& path,
                         const CloudHeaderReadOptions& options, CloudFileHeader& header);

}  // namespace quivane::clouds
