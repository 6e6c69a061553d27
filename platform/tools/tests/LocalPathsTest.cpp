// The one opener of stored paths, without the network turned off (as the library opens the paths
// an outside caller gives it): every form that names data on a server is refused, naming the path,
// before anything is requested; local files open, also a .vrt of local files.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/tools/LocalPaths.h"
#include "testing/CLoopbackListener.h"
#include "testing/NetworkPaths.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using quivane::testing::CLoopbackListener;
using quivane::testing::NetworkPath;
using quivane::testing::TemporaryFolder;

namespace {

// What a product does with an open surface; a request would be made here.
void ReadOneCell(GDALDataset& dataset) {
  float value = 0.0f;
  if (dataset.GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 1, 1, &value, 1, 1, GDT_Float32, 0, 0) != CE_None)
    return;
}

void WriteHeights(const fs::path& path) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 64, 64, 1, GDT_Float32, nullptr));
  ASSERT_NE(dataset, nullptr);
  dataset->GetRasterBand(1)->Fill(100.0);
}

TEST(LocalPaths, EveryFormThatNamesAServerIsRefusedNamingItWithoutARequest) {
  GDALAllRegister();
  CLoopbackListener server;
  ASSERT_GT(server.Port(), 0);
  TemporaryFolder folder("local-paths");
  for (const NetworkPath& kind : NetworkPathKinds(server, folder.Path())) {
    std::string refusal;
    GDALDatasetUniquePtr dataset(OpenLocalRaster(kind.path.c_str(), &refusal));
    EXPECT_EQ(dataset, nullptr) << kind.kind;
    EXPECT_NE(refusal.find(kind.path), std::string::npos) << kind.kind << ": " << refusal;
    if (dataset) ReadOneCell(*dataset);
  }
  EXPECT_EQ(server.Connections(), 0);
}

TEST(LocalPaths, LocalFilesOpenAndNamesOfNoFileAreLeftToTheCaller) {
  GDALAllRegister();
  TemporaryFolder folder("local-files");
  WriteHeights(folder / "dem.tif");
  std::ofstream(folder / "mosaic.vrt") << quivane::testing::VrtWithSource((folder / "dem.tif").string());
  fs::create_directories(folder / "a folder");
  const std::string current = fs::current_path().string();
  ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  const struct {
    std::string path;
    bool opens;
    std::string refusal;
  } cases[] = {
      {(folder / "dem.tif").string(), true, ""},
      {"dem.tif", true, ""},  // relative to the working folder
      {(folder / "mosaic.vrt").string(), true, ""},
      {(folder / "missing.tif").string(), false, ""},
      {"PG:dbname=dem", false, ""},  // no such file
      {"", false, ""},
      {(folder / "a folder").string(), false, (folder / "a folder").string() + " is not a local file"},
  };
  for (const auto& c : cases) {
    std::string refusal = "stale";
    GDALDatasetUniquePtr dataset(OpenLocalRaster(c.path.c_str(), &refusal));
    EXPECT_EQ(dataset != nullptr, c.opens) << c.path;
    EXPECT_EQ(refusal, c.refusal) << c.path;
  }
  EXPECT_EQ(OpenLocalRaster(nullptr), nullptr);
  ASSERT_EQ(::chdir(current.c_str()), 0);
}

}  // namespace
