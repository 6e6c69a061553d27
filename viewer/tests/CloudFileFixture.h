// Writes small cloud files of every layout for the viewer's tests and benchmark.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One point as a test writes it: coordinates as stored (relative to the lower bounds for
// versions 100 and 200), record bytes after the coordinates (colours, arrays), and for versions
// 300 and 301 the confidence.
struct FixturePoint {
  double xyz[3] = {0, 0, 0};
  std::vector<unsigned char> bytes;  // v100: r g b; v200: every array's bytes; v300/301: r g b
  unsigned char confidence = 0;
};

struct FixtureArray {
  std::string name;
  int components;
};

struct CloudFixture {
  int version = 200;  // written only when the path ends in ".cld" (any case)
  double bounds[6] = {0, 10, 0, 10, 0, 10};
  std::optional<std::int32_t> count;  // header count; unset: the number of points
  std::vector<FixtureArray> arrays;   // version 200
  std::vector<FixturePoint> points;
};

// Writes the file (its extension decides whether the version field is written); false on a
// write error. `truncateTo` >= 0 cuts the file to that many bytes.
bool WriteCloudFixture(const std::string& path, const CloudFixture& fixture, long truncateTo = -1);

// n points with coordinates (i, 2i, 3i) and bytes (i % 256, (i + 1) % 256, ...) for each byte of the
// record; confidences i % 256.
CloudFixture MakeSequenceFixture(int version, int n, const std::vector<FixtureArray>& arrays = {{"RGB", 3}});
