// The small files the application reads from its folders (reconstruction templates, camera
// passports): what stands at such a name is read only when it is a regular file within the
// reader's bound, so that a FIFO or an endless file neither blocks the reader nor fills the memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/project/CReconstructionTemplate.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "testing/ChildProcess.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using quivane::testing::ChildEnd;
using quivane::testing::RunInChild;
using quivane::testing::TemporaryFolder;

constexpr std::chrono::seconds kPatience{5};  // a watchdog against a reader that never returns

struct Reader {
  const char* name;
  std::function<bool(const fs::path&)> write;  // a file the reader takes
  std::function<bool(const fs::path&)> read;   // true when it took the file
};

const Reader kReaders[] = {
    {"template",
     [](const fs::path& path) { return WriteTemplateFile(path.c_str(), CReconstructionTemplate()); },
     [](const fs::path& path) {
       CReconstructionTemplate read;
       return ReadTemplateFile(path.c_str(), read) == TRUE;
     }},
    {"passport",
     [](const fs::path& path) {
       const std::unique_ptr<CCameraPassport> passport(CCameraPassport::New(CPT_BCC));
       return passport && passport->Save(path.c_str()) == 1;
     },
     [](const fs::path& path) {
       return std::unique_ptr<CCameraPassport>(CCameraPassport::New(path.c_str())) != nullptr;
     }},
};

TEST(SmallTextFiles, OnlyARegularFileIsReadAndNothingEndless) {
  for (const Reader& reader : kReaders) {
    TemporaryFolder folder("smalltext");
    const fs::path f = folder.Path();
    ASSERT_TRUE(reader.write(f / "good")) << reader.name;
    ASSERT_EQ(::mkfifo((f / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", f / "zero");
    const struct {
      const char* name;
      bool read;
    } files[] = {{"good", true}, {"fifo", false}, {"zero", false}};
    for (const auto& file : files) {
      const fs::path path = f / file.name;
      const ChildEnd end = RunInChild([&] { return reader.read(path) ? 1 : 0; }, kPatience);
      EXPECT_TRUE(end.returned) << reader.name << " on " << file.name << ": " << end.Describe();
      EXPECT_EQ(end.result, file.read ? 1 : 0) << reader.name << " on " << file.name;
    }
  }
}

}  // namespace
