/*
 * Judges a cloud file in two header passes and then by arithmetic on its size, without decoding a
 * record. The first pass leaves out the band list, so a negative count or bad bounds get a reason
 * of their own; the second applies the viewer's limits to the list. The bytes still unread after
 * it, divided by the record size, tell how many points are really there.
 */
#include "viewer/io/CloudTileCheck.h"

#include <cmath>
#include <cstdio>

#include "platform/cloudformat/CCloudByteReader.h"
#include "platform/cloudformat/CloudHeaderReader.h"
#include "viewer/io/CloudTileReaders.h"

using namespace quivane::cloudformat;

namespace {

CloudTileCheck Refused(const char* reason) {
  CloudTileCheck check;
  check.verdict = CloudTileCheck::kRefused;
  check.reason = reason;
  return check;
}

bool ValidBounds(const double bounds[6]) {
  for (int axis = 0; axis < 3; ++axis) {
    const double low = bounds[2 * axis], high = bounds[2 * axis + 1];
    // The finite test is needed beside the order test: a comparison with NaN is false, so low >
    // high alone would let NaN through. Equal bounds pass, which admits a flat cloud.
    if (!std::isfinite(low) || !std::isfinite(high) || low > high) return false;
  }
  return true;
}

// Reads the header's fixed part (version, bounds, count): false when the file ends inside it.
bool ReadFixedPart(CCloudByteReader& reader, const std::filesystem::path& path, CloudFileHeader& header) {
  CloudHeaderLimits fixedOnly;
  fixedOnly.readArrays = false;
  fixedOnly.requireAllRecords = false;
  if (ReadCloudFileHeader(reader, path, fixedOnly, header)) return true;
  return false;
}

}  // namespace

CloudTileCheck CheckCloudTile(const std::string& path) {
  const std::filesystem::path file(path);
  CCloudByteReader reader;
  if (!reader.Open(file)) return Refused("the file cannot be opened");
  const std::uint64_t fileBytes = reader.Remaining();
  CloudFileHeader header;
  if (!ReadFixedPart(reader, file, header)) {
    // The first pass fails the same way for two causes, so the file size tells them apart: six
    // doubles and a four-byte count make 52 bytes, or 56 when HasCldExtension holds. A 40-byte
    // file ended too early; one of 60 bytes must have a negative count.
    const std::uint64_t fixedBytes = (HasCldExtension(file) ? 4 : 0) + 6 * 8 + 4;
    return Refused(fileBytes < fixedBytes ? "the file ends inside its header"
                                          : "its header gives a negative point count");
  }
  if (!ValidBounds(header.bounds)) return Refused("its bounds are not valid numbers");

  // Again with the band list, as the readers check it.
  if (!reader.Open(file)) return Refused("the file cannot be opened");
  CloudHeaderLimits limits;
  limits.maxArrays = kViewerMaxArrays;
  limits.maxComponents = kViewerMaxComponents;
  limits.requireAllRecords = false;
  if (!ReadCloudFileHeader(reader, file, limits, header))
    return Refused("its list of bands is not valid or cut short");
  if (header.count == 0) return Refused("it holds no point");

  CloudTileCheck check;
  std::copy(header.bounds, header.bounds + 6, check.bounds);
  check.count = header.count;
  check.hasConfidence = !HasRelativeCoordinates(header.Layout());
  const std::int64_t recordBytes = header.RecordBytes();
  // Integer division drops a partial last record: 100 bytes left at 30 bytes per record count as 3
  // points.
  const std::int64_t held =
      recordBytes > 0
          ? static_cast<std::int64_t>(reader.Remaining() / static_cast<std::uint64_t>(recordBytes))
          : 0;
  if (held >= header.count) {
    check.verdict = CloudTileCheck::kShown;
    return check;
  }
  char reason[160];
  std::snprintf(reason, sizeof reason, "it holds %lld of its %lld points (the file is cut short)",
                static_cast<long long>(held), static_cast<long long>(header.count));
  check.reason = reason;
  // Even when refused here, the result keeps the bounds and count read above, unlike one made by
  // Refused.
  check.verdict = held > 0 ? CloudTileCheck::kShownInPart : CloudTileCheck::kRefused;
  return check;
}
