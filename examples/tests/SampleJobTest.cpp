#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "examples/SampleJob.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

// A fresh run deletes the earlier tiles and cloud tiles of the area and nothing else: files someone
// put beside the products stay, named like temporaries or not, and so does what a link points to.
TEST(SampleJob, AFreshRunDeletesOnlyTheEarlierTiles) {
  quivane::testing::TemporaryFolder folder("job"), outside("outside");
  const fs::path area = folder / "Area";
  fs::create_directories(area / "Grid");
  const std::vector<fs::path> tiles = {
      area / "0_0.r5",           area / "0_0.dsmi",           area / "400_0.skip",
      area / "Grid" / "0_0.cld", area / "Grid" / "1_0.cloud", area / "Grid" / "2_0.skip"};
  const std::vector<fs::path> kept = {area / "Area_DTM.gtif.part", area / "Area.tif.part",
                                      area / "Area.tif.tmp3",      area / "notes.txt",
                                      area / "Grid" / "notes.txt", area / "Area_DSM.gtif"};
  for (const fs::path& file : tiles) std::ofstream(file) << "earlier";
  for (const fs::path& file : kept) std::ofstream(file) << "kept";
  std::ofstream(outside / "elsewhere.r5") << "kept";
  fs::create_symlink(outside / "elsewhere.r5", area / "1_1.r5");

  DeleteEarlierTiles(area);
  for (const fs::path& file : tiles) EXPECT_FALSE(fs::exists(file)) << file;
  for (const fs::path& file : kept) EXPECT_EQ("kept", quivane::testing::FileContent(file)) << file;
  EXPECT_FALSE(fs::exists(fs::symlink_status(area / "1_1.r5")));
  EXPECT_EQ("kept", quivane::testing::FileContent(outside / "elsewhere.r5"));
}

}  // namespace
