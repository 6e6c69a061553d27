#include "engine/clouds/CloudFileHeader.h"

#include "engine/clouds/CBinaryReader.h"
#include "platform/cloudformat/CloudHeaderReader.h"

namespace quivane::clouds {

bool ReadCloudFileHeader(CBinaryReader& reader, const std::filesystem::path& path,
                         const CloudHeaderReadOptions& options, CloudFileHeader& header) {
  cloudformat::CloudHeaderLimits limits;
  limits.readArrays = options.readArrays;   // a version-200 header without its list passes unchecked
  limits.checkRecordsOfVersion300 = false;  // versions this library does not read pass as they are
  return cloudformat::ReadCloudFileHeader(reader, path, limits, header);
}

}  // namespace quivane::clouds
