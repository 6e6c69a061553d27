// Fuzz driver of the cloud file readers (CCloud): every input is read as a ".cld" and as a
// ".cloud" file by each reader and appender. Whatever the bytes, a reader either refuses or gives
// exactly the records its header promises, and the header reader agrees with it.
#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/clouds/CCloud.h"
#include "testing/fuzz/FuzzDriver.h"

namespace {

using quivane::fuzz::FuzzFailure;

vtkSmartPointer<vtkUnsignedCharArray> ByteArray(const char* name, int components) {
  auto array = vtkSmartPointer<vtkUnsignedCharArray>::New();
  array->SetName(name);
  array->SetNumberOfComponents(components);
  return array;
}

// 12 points with an "RGB" and an "RGBN" array.
vtkSmartPointer<vtkPolyData> SmallCloud(bool withArrays) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  auto rgb = ByteArray("RGB", 3);
  auto rgbn = ByteArray("RGBN", 4);
  for (int i = 0; i < 12; ++i) {
    points->InsertNextPoint(1000 + i, 2000 - i, 0.5 * i);
    // Four bytes serve both arrays: InsertNextTypedTuple reads as many values as the array has
    // components, so "RGB" takes the first three.
    const unsigned char c[4] = {static_cast<unsigned char>(i), 7, 200, 9};
    rgb->InsertNextTypedTuple(c);
    rgbn->InsertNextTypedTuple(c);
  }
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  if (withArrays) {
    cloud->GetPointData()->AddArray(rgb);
    cloud->GetPointData()->AddArray(rgbn);
  }
  return cloud;
}

// Returns the raw bytes of the file the library's own writer makes of the cloud, or an empty seed
// when the writer refuses it.
std::string Written(vtkPolyData* cloud, const char* name) {
  const std::filesystem::path path = quivane::fuzz::FuzzFolder() / name;
  if (CCloud::WritePolyDataToCloud(cloud, path.c_str(), nullptr) != 1) return std::string();
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A target with no points but with the vertices and the 3-component "RGB" array already in place.
// Since it starts empty, its point count after one append is exactly what that append added.
vtkSmartPointer<vtkPolyData> AppendTarget() {
  auto target = vtkSmartPointer<vtkPolyData>::New();
  target->SetPoints(vtkSmartPointer<vtkPoints>::New());
  target->SetVerts(vtkSmartPointer<vtkCellArray>::New());
  target->GetPointData()->AddArray(ByteArray("RGB", 3));
  return target;
}

void ReadAllWays(const std::filesystem::path& path) {
  const CString file(path.c_str());
  double bounds[6];
  int count = -1;
  // Read first, because the header's verdict and count are the reference for the point reads
  // below.
  const bool header = CCloud::ReadCloudProp(file, bounds, count) == 1;
  // The selections skip a band (0, 1, 3), reverse the order (2, 1, 0) and use a single band three
  // times.
  const std::vector<SensorTypeBandIndex> bandSets[] = {{{SENSOR_RGBN, 0}, {SENSOR_RGBN, 1}, {SENSOR_RGBN, 3}},
                                                       {{SENSOR_RGB, 2}, {SENSOR_RGB, 1}, {SENSOR_RGB, 0}},
                                                       {{SENSOR_PAN, 0}, {SENSOR_PAN, 0}, {SENSOR_PAN, 0}}};
  for (int step : {1, 5}) {
    // Take adopts the reference the reader hands over, so each cloud is released at the end of the
    // iteration. Null counts as a refusal and is accepted for any input.
    const auto read = vtkSmartPointer<vtkPolyData>::Take(CCloud::ReadPolyDataFromCloud(file, step, bounds));
    if (read) {
      if (!header || count <= 0) FuzzFailure("points read from a file whose header does not read");
      // Thinning by `step` rounds down but keeps at least one point: 12 points at step 5 give 2,
      // and 3 points give 1 rather than 0.
      if (read->GetNumberOfPoints() != std::max(count / step, 1))
        FuzzFailure("points other than the header's count");
    }
    for (const auto& bands : bandSets) {
      const auto selected =
          vtkSmartPointer<vtkPolyData>::Take(CCloud::ReadPolyDataFromCloud(file, step, bounds, bands));
      if (selected) {
        if (!header || selected->GetNumberOfPoints() != std::max(count / step, 1))
          FuzzFailure("band-selected points other than the header's count");
      }
      // A fresh target for every call; reusing one would add up the points of several appends and
      // break the comparison.
      auto target = AppendTarget();
      double origin[3] = {1000, 2000, 0};
      const int added = CCloud::AddPointsToPolyDataFromCloud(file, step, target, origin, bands, 3);
      // A refusal must therefore return 0 and leave the target empty; -1, or 0 with points already
      // added, is a failure. The number is not held against the header's count.
      if (added != target->GetNumberOfPoints()) FuzzFailure("appended points miscounted");
    }
    // The overload without a band selection, this time with the origin at zero.
    auto target = AppendTarget();
    double origin[3] = {0, 0, 0};
    const int added = CCloud::AddPointsToPolyDataFromCloud(file, step, target, origin, 0);
    if (added != target->GetNumberOfPoints()) FuzzFailure("appended RGB points miscounted");
  }
}

}  // namespace

// The coloured cloud under both extensions and one without colour arrays. The temporary smart
// pointers live until the whole expression ends, which keeps each cloud alive while Written uses
// its raw pointer.
std::vector<std::string> FuzzSeeds() {
  return {Written(SmallCloud(true), "seed.cld"), Written(SmallCloud(true), "seed.cloud"),
          Written(SmallCloud(false), "bare.cld")};
}

// The same bytes go through every reader twice, as the two inputs differ only in their extension.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReadAllWays(quivane::fuzz::WriteFuzzFile("input.cld", data, size));
  ReadAllWays(quivane::fuzz::WriteFuzzFile("input.cloud", data, size));
  return 0;
}
