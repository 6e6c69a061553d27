// The library's file writers where a project received from someone else carries links: at the
// names their temporaries used to have, and at the files' own names.
#include <gdal.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkXMLPolyDataReader.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SyntheticClouds.h"
#include "engine/clouds/CCloud.h"
#include "engine/clouds/CGridder.h"
#include "engine/clouds/TileInfoFile.h"
#include "engine/common/NoDataHeight.h"
#include "platform/mfc/AtomicFile.h"
#include "testing/ChildProcess.h"
#include "testing/PlantedLinks.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using quivane::testing::CPlantedLinks;
using quivane::testing::TemporaryFolder;

// Ordered as minimum and maximum of x, then y, then z.
constexpr double kBounds[6] = {100, 103, 200, 202, 5, 9};

// Four points within kBounds.
vtkSmartPointer<vtkPolyData> FourPoints() {
  // The points run from (100, 200, 5) to (103, 201, 8), so they stay below the upper limits of y
  // and z. Coordinates are set to double because vtkPoints stores float by default.
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  for (int i = 0; i < 4; ++i) points->InsertNextPoint(kBounds[0] + i, kBounds[2] + i % 2, kBounds[4] + i);
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  return cloud;
}

// A flat DSM of 64 x 64 cells of 1 m.
bool WriteFlatDsm(const fs::path& path) {
  GDALAllRegister();
  // The owner closes the dataset on return, which completes the file before the ground filter
  // opens it.
  const GDALDatasetUniquePtr dataset(GDALDataset::FromHandle(
      GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 64, 64, 1, GDT_Float32, nullptr)));
  if (!dataset) return false;
  double transform[6] = {300000, 1, 0, 5000000, 0, -1};
  dataset->SetGeoTransform(transform);
  GDALRasterBand* band = dataset->GetRasterBand(1);
  return band->SetNoDataValue(kNoDataHeight) == CE_None && band->Fill(12.0) == CE_None;
}

// Returns -1 when the properties cannot be read, which keeps a failed read apart from a cloud of
// no points.
int CloudPoints(const fs::path& path) {
  double bounds[6];
  int count = 0;
  return CCloud::ReadCloudProp(path.c_str(), bounds, count) ? count : -1;
}

// One writer under test. write must give 1 on success, and complete reads the target back, so a
// writer that reports success but leaves a broken file is caught.
struct Writer {
  const char* name;
  const char* target;           // the file written, in the test's folder
  const char* formerTemporary;  // the name its temporary had before temporaries were unique
  std::function<int(const fs::path& target)> write;
  std::function<bool(const fs::path& target)> complete;  // what was written is all there
};

TEST(Writers, PlantedLinksTakeNoWriteOutsideTheFolder) {
  const Writer writers[] = {
      {"cloud file", "0_0.cld", "0_0.cld.part",
       [](const fs::path& target) {
         return CCloud::WritePolyDataToCloud(FourPoints(), target.c_str(), nullptr);
       },
       [](const fs::path& target) { return CloudPoints(target) == 4; }},
      {"tile-info file", "0_0.dsmi", "0_0.dsmi.part",
       [](const fs::path& target) { return WriteDSMI(target.c_str(), 0.5, kBounds); },
       [](const fs::path& target) {
         // Zeros beforehand keep a read that fills nothing from matching the expected cell size
         // and bound.
         double cell = 0, bounds[6] = {};
         return ReadDSMI(target.c_str(), &cell, bounds) == 1 && cell == 0.5 && bounds[5] == kBounds[5];
       }},
      {"XML polydata", "0_0.vtp", "0_0.vtp.part",
       [](const fs::path& target) { return CCloud::WriteVtpPolyData(FourPoints(), target.c_str(), nullptr); },
       [](const fs::path& target) {
         vtkNew<vtkXMLPolyDataReader> reader;
         reader->SetFileName(target.c_str());
         reader->Update();
         return reader->GetOutput()->GetNumberOfPoints() == 4;
       }},
      {"ground filter", "dsm_G.gtif", "dsm_G_tmp.gtif",
       [](const fs::path& target) {
         return CGridder::GroundFilter((target.parent_path() / "dsm.gtif").c_str(), target.c_str(), "", 60.0f,
                                       nullptr, nullptr, nullptr, nullptr);
       },
       [](const fs::path& target) {
         quivane::clouds::testing::GdalGrid grid;
         return quivane::clouds::testing::ReadGdalGrid(target, grid) && grid.width == 64 &&
                grid.At(32, 32) == 12.0f;
       }},
  };
  for (const Writer& writer : writers) {
    // A link to nothing matters as well as one to a file: opening it for writing creates the file
    // it points to.
    for (const bool toFile : {true, false}) {
      SCOPED_TRACE(std::string(writer.name) + (toFile ? ", links to files" : ", links to nothing"));
      TemporaryFolder folder("links");
      ASSERT_TRUE(WriteFlatDsm(folder / "dsm.gtif"));
      CPlantedLinks links;
      // The target and its former temporary name both carry a link, so neither the temporary step
      // nor the final one may write through it.
      for (const char* name : {writer.formerTemporary, writer.target})
        toFile ? links.ToFile(folder / name) : links.ToNothing(folder / name);
      const fs::path target = folder / writer.target;
      // The process id belongs to no running process, which marks this temporary as abandoned; the
      // writer is expected to delete it while writing its target.
      const fs::path stale = TemporaryPathFor(target.string(), quivane::testing::GoneProcessId(), 77);
      std::ofstream(stale) << "left by a killed run";
      // Begins with the target's name and ends in the same number 77, but does not come from
      // TemporaryPathFor. The sweep has to tell the two apart.
      const fs::path users = folder / (std::string(writer.target) + ".tmp77");  // a name a user gave
      std::ofstream(users) << "a user's";

      EXPECT_EQ(writer.write(target), 1);
      EXPECT_EQ(links.WrittenOutside(), "");
      // symlink_status looks at the entry itself. A check that follows links would also accept a
      // link to a regular file, so it could not show that the writer replaced the link.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << "the link at the file's name stays";
      EXPECT_TRUE(writer.complete(target));
      EXPECT_FALSE(fs::exists(stale)) << "a killed run's temporary stays";
      EXPECT_TRUE(fs::exists(users)) << "a user's file was swept";
    }
  }
}

}  // namespace
