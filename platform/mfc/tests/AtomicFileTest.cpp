#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/mfc/AtomicFile.h"
#include "testing/ChildProcess.h"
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

// Beside a target only hidden names with the suite's word and a gone process are swept (with what
// a library wrote beside them under their names); every name a user could have given stays, and so
// do the temporaries of processes that still run, this one's among them.
TEST(RemoveStaleTemporaries, SweepsOnlyMarkedNamesOfProcessesThatAreGone) {
  TemporaryFolder folder("sweep");
  const std::string gone = std::to_string(quivane::testing::GoneProcessId());
  const std::string self = std::to_string(::getpid());
  const std::set<std::string> swept = {".P.qzr.quivane-" + gone + "-12",
                                       ".P.qzr.quivane-" + gone + "-7.aux.xml"};
  const std::vector<std::string> kept = {
      "P.qzr",
      "P.qzr.tmp7",
      "P.qzr.tmp2026",
      "P.qzr.part",
      ".P.qzr.tmp5",
      "P.qzr.quivane-" + gone + "-1",
      ".P.qzr.quivane-" + gone + "-",
      ".P.qzr.quivane--1",
      ".P.qzr.quivane-" + gone + "-1x",
      ".P.qzr.quivane-" + gone + "-1.",
      ".P.qzr.quivane-0" + gone + "-1",
      ".P.qzr.quivane-0-1",
      ".Q.qzr.quivane-" + gone + "-1",
      ".P.qzr.quivane-" + gone + "1234567890123-1",
      ".P.qzr.quivane-18446744073709551617-1",  // 1 once it wraps
      ".P.qzr.quivane-" + self + "-3",          // this process's own, maybe being written
      ".P.qzr.quivane-1-3",                     // a process of another user lives too
  };
  for (const std::string& name : swept) std::ofstream(folder / name) << "left";
  for (const std::string& name : kept) std::ofstream(folder / name) << "kept";
  fs::create_directory(folder / (".P.qzr.quivane-" + gone + "-99"));
  fs::create_symlink(folder / "P.qzr", folder / (".P.qzr.quivane-" + gone + "-98"));

  EXPECT_EQ(2, RemoveStaleTemporaries((folder / "P.qzr").string()));
  for (const std::string& name : swept) EXPECT_FALSE(fs::exists(folder / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
  EXPECT_TRUE(fs::is_directory(folder / (".P.qzr.quivane-" + gone + "-99")));
  EXPECT_TRUE(fs::is_symlink(folder / (".P.qzr.quivane-" + gone + "-98")));
  EXPECT_EQ("kept", quivane::testing::FileContent(folder / "P.qzr"));
}

// The names writers make carry the mark, with this process's id, and the target's name is never one.
TEST(CreateTemporaryBeside, NamesAreHiddenMarkedAndThisProcesssOwn) {
  TemporaryFolder folder("names");
  const std::string target = (folder / "out.xyz").string();
  std::string temporary;
  const int descriptor = CreateTemporaryBeside(target, temporary);
  ASSERT_GE(descriptor, 0);
  ::close(descriptor);
  const std::string claimed = ClaimTemporaryBeside(target);
  for (const fs::path& name : {fs::path(temporary).filename(), fs::path(claimed).filename()}) {
    EXPECT_TRUE(IsTemporaryName(name.string(), "out.xyz")) << name;
    EXPECT_TRUE(IsMarkedTemporaryName(name.string())) << name;
    EXPECT_EQ(0u, name.string().rfind(".out.xyz.quivane-" + std::to_string(::getpid()) + "-", 0)) << name;
  }
  EXPECT_NE(temporary, claimed);
  EXPECT_EQ(0, RemoveStaleTemporaries(target));
  EXPECT_TRUE(fs::exists(temporary) && fs::exists(claimed));
  for (const char* name : {"out.xyz", "out.xyz.tmp5", "out.xyz.part", ".out.xyz", "out.quivane-1-2.xyz"}) {
    EXPECT_FALSE(IsTemporaryName(name, "out.xyz")) << name;
    EXPECT_FALSE(IsMarkedTemporaryName(name)) << name;
  }
}

// Processes that write one file at the same time, each sweeping before it writes as the programs
// do, never take each other's temporaries: every write succeeds and the file is always one whole
// content.
TEST(WriteFileAtomically, ProcessesWritingOneFileAtOnceAllSucceed) {
  TemporaryFolder folder("concurrent");
  const std::string path = (folder / "P.qzr").string();
  const auto contentOf = [](int writer) { return std::string(20000, static_cast<char>('a' + writer)); };
  std::vector<pid_t> writers;
  for (int writer = 0; writer < 4; ++writer) {
    const pid_t child = fork();
    if (child == 0) {
      int failed = 0;
      for (int i = 0; i < 300; ++i) {
        RemoveStaleTemporaries(path);
        failed += WriteFileAtomically(path, contentOf(writer)) ? 0 : 1;
      }
      _exit(failed > 255 ? 255 : failed);
    }
    writers.push_back(child);
  }
  for (const pid_t child : writers) {
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "writes that failed";
  }
  const std::string content = quivane::testing::FileContent(path);
  EXPECT_TRUE(content == contentOf(0) || content == contentOf(1) || content == contentOf(2) ||
              content == contentOf(3));
  EXPECT_EQ(1, std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()));
}

}  // namespace
