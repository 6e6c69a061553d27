/*
 * Pins down the byte layout of tile-info files, their round trip through WriteDSMI and ReadDSMI,
 * and what both functions refuse. Each test works in its own temporary folder. ReadAll and
 * WriteAll go round the functions under test, so that stored bytes can be inspected and malformed
 * files made. A result of 1 means success and 0 refusal, and outputs are preset to marker values
 * to show whether a call wrote to them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/clouds/TileInfoFile.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using quivane::testing::TemporaryFolder;

std::vector<unsigned char> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(TileInfoFile, WritesSixtyLittleEndianBytesAndReadsThemBack) {
  TemporaryFolder folder("dsmi");
  const fs::path path = folder / "3_4.dsmi";
  // Six different values, so that a swapped pair of bounds would show.
  const double bounds[6] = {1000.5, 1100.5, -20.25, 79.75, -3.5, 412.0};
  ASSERT_EQ(WriteDSMI(path.c_str(), 0.5, bounds), 1);

  const std::vector<unsigned char> bytes = ReadAll(path);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kDSMIFileSize));
  // The layout is a 4-byte count, an 8-byte cell size and six 8-byte bounds: 4 + 8 + 48 = 60. As a
  // double 0.5 is 0x3FE0000000000000, hence E0 3F at the end in little-endian order.
  const std::vector<unsigned char> head = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F};  // int32 1, 0.5
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 12), head);
  // Copied rather than cast, because offset 12 is not a multiple of 8 and a double read there
  // could be misaligned.
  double stored[6];
  std::memcpy(stored, bytes.data() + 12, sizeof stored);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(stored[i], bounds[i]) << i;
  // The target must be the only entry: a temporary file left by the writer would fail here.
  EXPECT_EQ(quivane::testing::FolderEntries(folder.Path()), std::vector<std::string>{"3_4.dsmi"});

  double cell = 0;
  double read[6] = {};
  ASSERT_EQ(ReadDSMI(path.c_str(), &cell, read), 1);
  EXPECT_EQ(cell, 0.5);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(read[i], bounds[i]) << i;
}

TEST(TileInfoFile, CountBelowOneReadsWithoutTouchingTheOutputs) {
  TemporaryFolder folder("dsmi");
  const fs::path path = folder / "empty.dsmi";
  // Full length with non-zero filler, so a reader that ignored the count would overwrite the
  // markers below with other values.
  std::vector<unsigned char> bytes(kDSMIFileSize, 0x11);
  bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0;  // count 0
  WriteAll(path, bytes);
  double cell = 7;
  double read[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(ReadDSMI(path.c_str(), &cell, read), 1);
  EXPECT_EQ(cell, 7);
  EXPECT_EQ(read[5], 6);
}

TEST(TileInfoFile, RefusesNullArgumentsMissingAndTruncatedFiles) {
  TemporaryFolder folder("dsmi");
  const fs::path path = folder / "t.dsmi";
  const double bounds[6] = {0, 1, 0, 1, 0, 1};
  double cell = -1;
  double read[6] = {9, 9, 9, 9, 9, 9};

  // These refusals must come before the successful write further down, since the checks for an
  // absent file and for reading a missing one use the same path.
  EXPECT_EQ(WriteDSMI(path.c_str(), 1.0, nullptr), 0);
  EXPECT_EQ(WriteDSMI(nullptr, 1.0, bounds), 0);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(ReadDSMI(path.c_str(), &cell, read), 0);  // missing file
  EXPECT_EQ(WriteDSMI((folder / "no/such/folder.dsmi").c_str(), 1.0, bounds), 0);

  ASSERT_EQ(WriteDSMI(path.c_str(), 1.0, bounds), 1);
  EXPECT_EQ(ReadDSMI(path.c_str(), &cell, nullptr), 0);
  EXPECT_EQ(ReadDSMI(nullptr, &cell, read), 0);
  // The cuts fall inside the count, right after it, right after the cell size, and one byte before
  // the end.
  for (size_t length : {2u, 4u, 12u, 59u}) {
    std::vector<unsigned char> bytes = ReadAll(path);
    bytes.resize(length);
    const fs::path shortPath = folder / ("short" + std::to_string(length) + ".dsmi");
    WriteAll(shortPath, bytes);
    EXPECT_EQ(ReadDSMI(shortPath.c_str(), &cell, read), 0) << length;
    // At 12 and 59 bytes the cell size is complete in the file, yet it must not reach the caller:
    // a refused read leaves both outputs alone.
    EXPECT_EQ(cell, -1) << length;
    EXPECT_EQ(read[0], 9) << length;
  }
}

}  // namespace
