// Small text files read from folders that came from elsewhere: what stands at such a name is read
// only when it is a regular file within the reader's bound, so that a FIFO or an endless file
// neither blocks the reader nor fills the memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/mfc/CProfileFile.h"
#include "platform/mfc/PrivateProfile.h"
#include "platform/mfc/SmallFile.h"
#include "testing/ChildProcess.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using quivane::testing::ChildEnd;
using quivane::testing::RunInChild;
using quivane::testing::TemporaryFolder;

constexpr std::chrono::seconds kPatience{5};  // a watchdog against a reader that never returns

// The readers of small text files and what each gives for a file holding "[Info]\nArea=12.5".
struct Reader {
  const char* name;
  std::function<bool(const fs::path&)> read;  // true when it read the file
};

const Reader kReaders[] = {
    {"ReadSmallFile",
     [](const fs::path& path) {
       std::string content;
       return ReadSmallFile(path, 1024, content) && content == "[Info]\nArea=12.5\n";
     }},
    {"CProfileFile::Load",
     [](const fs::path& path) {
       CProfileFile profile;
       CString area;
       return profile.Load(path.c_str()) && profile.GetString("Info", "Area", area) && area == "12.5";
     }},
    {"GetPrivateProfileStringA",  // how the viewer reads a cloud folder's Info.ini
     [](const fs::path& path) {
       char text[128];
       GetPrivateProfileStringA("Info", "Area", "0.0", text, sizeof text, path.c_str());
       return std::string(text) == "12.5";
     }},
};

TEST(SmallFiles, OnlyARegularFileWithinTheBoundIsRead) {
  TemporaryFolder folder("smallfiles");
  const fs::path f = folder.Path();
  std::ofstream(f / "Info.ini") << "[Info]\nArea=12.5\n";
  fs::create_symlink(f / "Info.ini", f / "link.ini");
  ASSERT_EQ(::mkfifo((f / "fifo.ini").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", f / "zero.ini");
  std::ofstream(f / "large.ini") << "[Info]\nArea=12.5\n" << std::string(64 << 20, ';');
  fs::create_directories(f / "folder.ini");
  const struct {
    const char* name;
    bool read;
  } files[] = {{"Info.ini", true},  {"link.ini", true},   {"fifo.ini", false},
               {"zero.ini", false}, {"large.ini", false}, {"folder.ini", false}};
  for (const Reader& reader : kReaders) {
    for (const auto& file : files) {
      const fs::path path = f / file.name;
      const ChildEnd end = RunInChild([&] { return reader.read(path) ? 1 : 0; }, kPatience);
      ASSERT_TRUE(end.returned) << reader.name << " on " << file.name << ": " << end.Describe();
      EXPECT_EQ(end.result, file.read ? 1 : 0) << reader.name << " on " << file.name;
    }
  }
}

TEST(SmallFiles, AProfileThatCannotBeReadIsNotReplacedByAWrite) {
  TemporaryFolder folder("smallfiles");
  const fs::path large = folder / "large.ini";
  const std::string content = "[Info]\nArea=12.5\n" + std::string(64 << 20, ';');
  std::ofstream(large) << content;
  EXPECT_FALSE(WritePrivateProfileStringA("Info", "Step", "2", large.c_str()));
  EXPECT_EQ(fs::file_size(large), content.size());
  EXPECT_TRUE(WritePrivateProfileStringA("Info", "Step", "2", (folder / "new.ini").c_str()));
}

}  // namespace
