#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/mfc/AtomicFile.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using quivane::testing::TemporaryFolder;

namespace {

// An abandoned file keeps what it held, whatever its holders still write or read; other files'
// descriptors are left alone.
TEST(DetachOpenDescriptors, HoldersWriteIntoNothingAndReadNothing) {
  TemporaryFolder folder("detach");
  std::ofstream(folder / "abandoned.tif") << "header";
  std::ofstream(folder / "other.tif") << "kept";
  std::FILE* stream = std::fopen((folder / "abandoned.tif").c_str(), "r+");
  const int descriptor = ::open((folder / "abandoned.tif").c_str(), O_RDWR);
  const int other = ::open((folder / "other.tif").c_str(), O_RDWR);
  ASSERT_TRUE(stream && descriptor >= 0 && other >= 0);

  EXPECT_EQ(2, DetachOpenDescriptors((folder / "abandoned.tif").string()));
  char buffer[8];
  EXPECT_EQ(0, ::pread(descriptor, buffer, sizeof(buffer), 0));
  EXPECT_EQ(8, ::write(descriptor, "whatever", 8));
  EXPECT_EQ(0u, std::fread(buffer, 1, sizeof(buffer), stream));
  EXPECT_EQ(3u, std::fwrite("abc", 1, 3, stream));
  EXPECT_EQ(0, std::fclose(stream));
  EXPECT_EQ(4, ::pread(other, buffer, sizeof(buffer), 0));
  ::close(descriptor);
  ::close(other);
  EXPECT_EQ("header", quivane::testing::FileContent(folder / "abandoned.tif"));
  EXPECT_EQ(0, DetachOpenDescriptors((folder / "missing.tif").string()));
}

}  // namespace
