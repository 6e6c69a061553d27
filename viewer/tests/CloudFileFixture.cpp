/*
 * Serialises a fixture into one in-memory string, cuts it if asked, then writes it to disk in a
 * single call. The path's extension and the version number together choose the header fields and
 * the record layout. Fixture values go out unchecked, so a test can describe a damaged file as
 * easily as a valid one. A generator supplies predictable points whose record length matches the
 * layout chosen by the same version.
 */
#include "viewer/tests/CloudFileFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "viewer/io/CloudFolder.h"

namespace {

void Put(std::string& out, const void* bytes, size_t size) {
  out.append(static_cast<const char*>(bytes), size);  // the test machines are little-endian
}

}  // namespace

bool WriteCloudFixture(const std::string& path, const CloudFixture& fixture, long truncateTo) {
  std::string out;
  const bool versioned = HasExtensionNoCase(path, ".cld");
  const bool relative = !versioned || fixture.version < 300;
  if (versioned) Put(out, &fixture.version, 4);
  Put(out, fixture.bounds, sizeof fixture.bounds);
  // An explicit count may disagree with the points written, as with -5 over ten records.
  const std::int32_t count = fixture.count.value_or(static_cast<std::int32_t>(fixture.points.size()));
  Put(out, &count, 4);
  if (versioned && fixture.version >= 200 && fixture.version < 300) {
    const std::int32_t arrays = static_cast<std::int32_t>(fixture.arrays.size());
    Put(out, &arrays, 4);
    for (const FixtureArray& array : fixture.arrays) {
      char name[256] = {};
      // Longer names are cut to the field; one of 256 bytes or more leaves no terminating zero.
      std::memcpy(name, array.name.data(), std::min(array.name.size(), sizeof name));
      Put(out, name, sizeof name);
      Put(out, &array.components, 4);
    }
  }
  for (const FixturePoint& point : fixture.points) {
    if (relative) {
      Put(out, point.xyz, 24);
      Put(out, point.bytes.data(), point.bytes.size());
    } else {
      const float xyz[3] = {static_cast<float>(point.xyz[0]), static_cast<float>(point.xyz[1]),
                            static_cast<float>(point.xyz[2])};
      const float unused[3] = {0, 0, 0};
      Put(out, xyz, 12);
      Put(out, unused, 12);
      // Reads three bytes unconditionally, so each point needs at least three here. A record
      // totals 33 bytes for version 300 and 36 from 301.
      Put(out, point.bytes.data(), 3);
      out.append(5, '\0');  // one spare byte, two int16
      out.push_back(static_cast<char>(point.confidence));
      if (fixture.version >= 301) out.append(3, '\x7f');  // spare confidence bytes
    }
  }
  // Only shortens: a limit at or beyond the full size changes nothing.
  if (truncateTo >= 0 && static_cast<size_t>(truncateTo) < out.size())
    out.resize(static_cast<size_t>(truncateTo));
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  // Closing comes first so that the file is closed even after a short write.
  return std::fclose(file) == 0 && written;
}

CloudFixture MakeSequenceFixture(int version, int n, const std::vector<FixtureArray>& arrays) {
  CloudFixture fixture;
  fixture.version = version;
  fixture.arrays = arrays;
  int recordBytes = 3;
  if (version >= 200 && version < 300) {
    recordBytes = 0;
    // One byte per component: PAN with 1 and BGRN with 4 give 5 bytes per record.
    for (const FixtureArray& array : arrays) recordBytes += array.components;
  }
  for (int i = 0; i < n; ++i) {
    FixturePoint point;
    point.xyz[0] = i;
    point.xyz[1] = 2.0 * i;
    point.xyz[2] = 3.0 * i;
    for (int b = 0; b < recordBytes; ++b) point.bytes.push_back(static_cast<unsigned char>((i + b) % 256));
    point.confidence = static_cast<unsigned char>(i % 256);
    fixture.points.push_back(point);
  }
  return fixture;
}
