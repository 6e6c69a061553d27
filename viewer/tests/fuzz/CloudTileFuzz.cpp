// Fuzz driver of the viewer's cloud tile readers (versions 100, 200, 300 and 301), the folder check
// of a tile and the tile export: every input is read as a ".cld" and as a ".cloud" file. Whatever
// the bytes, a reader refuses or gives no more points than the header promises and the file
// holds, an append adds exactly what it reports, and a tile the check shows whole reads whole.
#include <omp.h>
#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "testing/fuzz/FuzzDriver.h"
#include "viewer/io/CloudFolderReading.h"
#include "viewer/io/CloudTileCheck.h"
#include "viewer/io/CloudTileReaders.h"
#include "viewer/io/TileExport.h"
#include "viewer/tests/CloudFileFixture.h"

namespace {

using quivane::fuzz::FuzzFailure;
using Selection = std::vector<SensorTypeBandIndex>;

std::string Written(const char* name, const CloudFixture& fixture) {
  const std::filesystem::path path = quivane::fuzz::FuzzFolder() / name;
  if (!WriteCloudFixture(path.string(), fixture)) return std::string();
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

vtkSmartPointer<vtkPolyData> AppendTarget() {
  auto target = vtkSmartPointer<vtkPolyData>::New();
  target->SetPoints(vtkSmartPointer<vtkPoints>::New());
  target->SetVerts(vtkSmartPointer<vtkCellArray>::New());
  auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colours->SetName("RGB");
  colours->SetNumberOfComponents(3);
  target->GetPointData()->SetScalars(colours);
  return target;
}

// At most max(1, count / step) points, and never a point for a header that does not read.
void CheckSample(vtkPolyData* cloud, bool header, int count, int step, const char* reader) {
  if (cloud == nullptr) return;
  if (!header || count <= 0) FuzzFailure(reader);
  if (cloud->GetNumberOfPoints() > std::max(count / step, 1)) FuzzFailure(reader);
  cloud->Delete();
}

void ReadAllWays(const std::filesystem::path& path) {
  const CString file(path.c_str());
  double bounds[6];
  int count = -1;
  const bool header = ReadCloudProp(file, bounds, count) == 1;
  const Selection selections[] = {{{SENSOR_RGB, 0}, {SENSOR_RGB, 1}, {SENSOR_RGB, 2}},
                                  {{SENSOR_RGBN, 3}, {SENSOR_RGBN, 1}, {SENSOR_RGBN, 0}},
                                  {{SENSOR_PAN, 0}, {SENSOR_PAN, 0}, {SENSOR_PAN, 0}}};
  for (int step : {1, 3}) {
    CheckSample(ReadCloudTile(file, step, bounds, nullptr), header, count, step,
                "ReadCloudTile: more than promised");
    for (const Selection& selection : selections) {
      double origin[3] = {0, 0, 0};
      CheckSample(ReadCloudTileBands(file, step, bounds, selection, origin), header, count, step,
                  "ReadCloudTileBands: more than promised");
      auto target = AppendTarget();
      const int added = AppendCloudTile(file, step, 5, target, origin, selection);
      if (added != target->GetNumberOfPoints()) FuzzFailure("AppendCloudTile: appended points miscounted");
      if (added > std::max(count / step, 1)) FuzzFailure("AppendCloudTile: more than promised");
    }
  }
  const CloudTileCheck check = CheckCloudTile(path.string());
  if (check.verdict == CloudTileCheck::kShown) {
    if (!header || check.count != count)
      FuzzFailure("CheckCloudTile: a tile shown whole whose header does not read");
    vtkPolyData* whole = ReadCloudTile(file, 1, bounds, nullptr);
    if (whole == nullptr || whole->GetNumberOfPoints() != count)
      FuzzFailure("CheckCloudTile: shown whole, read in part");
    if (whole != nullptr) whole->Delete();
  }
  if (check.verdict != CloudTileCheck::kShown && check.reason.empty())
    FuzzFailure("CheckCloudTile: no reason given");
  std::int64_t appended = 0;
  const double origin[3] = {0, 0, 0};
  vtkPolyData* joined = ReadTileSamples({path.string()}, 2, 0, origin, selections[0], {}, appended);
  if (joined == nullptr || joined->GetNumberOfPoints() != appended)
    FuzzFailure("ReadTileSamples: points miscounted");
  joined->Delete();
  ExportCloudTile(path.string(), true, selections[0], {});
}

CloudFixture Fixture(int version, int points, const std::vector<FixtureArray>& arrays = {{"RGB", 3}}) {
  CloudFixture fixture = MakeSequenceFixture(version, points, arrays);
  const double bounds[6] = {500000, 500100, 4100000, 4100100, 10, 60};
  std::copy(bounds, bounds + 6, fixture.bounds);
  return fixture;
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  // One thread: the folder reads' teams would spin between the tiny inputs, not test more.
  omp_set_num_threads(1);
  return {Written("v100.cloud", Fixture(100, 12)),
          Written("v200.cld", Fixture(200, 12, {{"RGB", 3}, {"RGBN", 4}})),
          Written("v300.cld", Fixture(300, 12)), Written("v301.cld", Fixture(301, 12))};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReadAllWays(quivane::fuzz::WriteFuzzFile("input.cld", data, size));
  ReadAllWays(quivane::fuzz::WriteFuzzFile("input.cloud", data, size));
  return 0;
}
