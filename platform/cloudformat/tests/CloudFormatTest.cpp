// The shared cloud format: layouts by extension and version, record sizes and header checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/cloudformat/CloudHeaderReader.h"

namespace {

using namespace quivane::cloudformat;

// A reader over bytes in memory, with the interface ReadCloudFileHeader expects.
class MemoryReader {
 public:
  explicit MemoryReader(std::string bytes) : m_bytes(std::move(bytes)) {}
  bool ReadBytes(void* out, size_t count) {
    // The position never passes the end, so Remaining() cannot wrap. A read that is too long fails
    // without moving the position or touching the output.
    if (count > Remaining()) return false;
    std::memcpy(out, m_bytes.data() + m_position, count);
    m_position += count;
    return true;
  }
  bool ReadInt32(std::int32_t& value) {
    // Decoding goes through a local buffer, so the caller's value keeps its old content when fewer
    // than four bytes are left.
    unsigned char bytes[4];
    if (!ReadBytes(bytes, 4)) return false;
    value = Int32FromLE(bytes);
    return true;
  }
  bool ReadDouble(double& value) {
    unsigned char bytes[8];
    if (!ReadBytes(bytes, 8)) return false;
    value = DoubleFromLE(bytes);
    return true;
  }
  std::uint64_t Remaining() const { return m_bytes.size() - m_position; }

 private:
  std::string m_bytes;
  size_t m_position = 0;
};

// Copies the integer in the host's byte order while MemoryReader decodes little-endian, so the
// test data is right only on a little-endian host.
std::string Int32(std::int32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// Builds 56 bytes before the arrays: 4 for the version, 48 for the bounds and 4 for the count. A
// version-200 header also needs an array list unless readArrays is off.
std::string Header(int version, std::int32_t count, const std::string& arrays = "") {
  const double bounds[6] = {1, 2, 3, 4, 5, 6};
  return Int32(version) + std::string(reinterpret_cast<const char*>(bounds), 48) + Int32(count) + arrays;
}

std::string ArrayList(int arrays, int components) {
  std::string list = Int32(arrays);
  // The name is padded to 3 + 253 = 256 bytes, so with its component count an entry takes 260.
  for (int i = 0; i < arrays; ++i) list += std::string("RGB") + std::string(253, '\0') + Int32(components);
  return list;
}

TEST(CloudFormatTest, LayoutAndRecordSizeFollowExtensionAndVersion) {
  struct Case {
    bool versioned;
    int version;
    CloudLayout layout;
    int recordBytes;
  } cases[] = {
      {false, 300, CloudLayout::kVersion100, 27}, {true, 100, CloudLayout::kVersion100, 27},
      {true, 199, CloudLayout::kVersion100, 27},  {true, 200, CloudLayout::kVersion200, 24},
      {true, 299, CloudLayout::kVersion200, 24},  {true, 300, CloudLayout::kVersion300, 33},
      {true, 301, CloudLayout::kVersion301, 36},  {true, 999, CloudLayout::kVersion301, 36},
  };
  for (const Case& c : cases) {
    CloudFileHeader header;
    // Without a version field the version must be ignored: the first case sets 300 and still
    // expects the version-100 layout.
    header.hasVersionField = c.versioned;
    header.version = c.version;
    EXPECT_EQ(header.Layout(), c.layout) << c.version;
    EXPECT_EQ(header.RecordBytes(), c.recordBytes) << c.version;  // v200 without arrays: coordinates only
  }
  EXPECT_TRUE(HasCldExtension("a/b/3_4.CLD"));
  EXPECT_TRUE(HasCldExtension("x.cLd"));
  EXPECT_FALSE(HasCldExtension("x.cloud"));
  EXPECT_FALSE(HasCldExtension("cld"));
}

TEST(CloudFormatTest, HeaderChecksFollowTheLimits) {
  CloudHeaderLimits viewer;
  viewer.maxArrays = 64;
  viewer.maxComponents = 255;
  viewer.requireAllRecords = false;
  const CloudHeaderLimits library;  // counts only bounded by the file
  struct Case {
    const char* what;
    // Sizes decide the cut cases. 53 bytes hold only one 27-byte record, not two. Two arrays make
    // 580 bytes; cut to 400, 340 remain after the array count where 520 are needed, so the list is
    // refused before an entry is read.
    std::string bytes;
    bool viewerAccepts;
    bool libraryAccepts;
  } cases[] = {
      {"two records of 27 bytes", Header(100, 2) + std::string(54, '\0'), true, true},
      {"records missing", Header(100, 2) + std::string(53, '\0'), true, false},
      {"negative count", Header(100, -1), false, false},
      {"65 arrays", Header(200, 0, ArrayList(65, 1)), false, true},
      {"256 components", Header(200, 0, ArrayList(1, 256)), false, true},
      {"0 components", Header(200, 0, ArrayList(1, 0)), false, false},
      {"negative array count", Header(200, 0, Int32(-1)), false, false},
      {"array list cut", Header(200, 0, ArrayList(2, 3)).substr(0, 400), false, false},
      {"bounds cut", Header(100, 0).substr(0, 30), false, false},
  };
  for (const Case& c : cases) {
    CloudFileHeader header;
    MemoryReader forViewer(c.bytes);
    EXPECT_EQ(ReadCloudFileHeader(forViewer, "t.cld", viewer, header), c.viewerAccepts) << c.what;
    // Reading advances the position, so the second call needs its own reader. The header can be
    // shared because ReadCloudFileHeader resets it first.
    MemoryReader forLibrary(c.bytes);
    EXPECT_EQ(ReadCloudFileHeader(forLibrary, "t.cld", library, header), c.libraryAccepts) << c.what;
  }
}

}  // namespace
