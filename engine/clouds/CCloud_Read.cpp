// CCloud: reading cloud headers and points into new polydata.
#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/clouds/CCloud.h"
#include "engine/clouds/CCloudRecordReader.h"
#include "engine/clouds/CloudBandSelection.h"

namespace fs = std::filesystem;
using quivane::clouds::CCloudRecordReader;
using quivane::clouds::CloudFileHeader;
using quivane::clouds::CloudLayout;
using quivane::clouds::kCloudCoordinateBytes;

namespace {

// The integer division rounds down: 1000 records at step 300 give 3. A step larger than the record
// count still gives 1, so a sample is not empty.
std::int64_t SampleCount(std::int64_t count, int step) { return std::max<std::int64_t>(count / step, 1); }

// Fills the cell array's two parts directly instead of inserting cells one at a time. Cell i
// covers the connectivity entries from offsets[i] up to offsets[i + 1]; for 3 points the offsets
// are 0, 1, 2, 3 and the connectivity is 0, 1, 2.
vtkSmartPointer<vtkCellArray> VertexCells(vtkIdType count) {
  vtkNew<vtkIdTypeArray> offsets;
  offsets->SetNumberOfValues(count + 1);
  vtkNew<vtkIdTypeArray> connectivity;
  connectivity->SetNumberOfValues(count);
  for (vtkIdType i = 0; i < count; ++i) {
    offsets->SetValue(i, i);
    connectivity->SetValue(i, i);
  }
  // The closing offset ends the last cell, which is why there is one more offset than there are
  // cells.
  offsets->SetValue(count, count);
  auto cells = vtkSmartPointer<vtkCellArray>::New();
  cells->SetData(offsets, connectivity);
  return cells;
}

// The tuples are allocated but not initialised, so a reader has to fill them all before it hands
// the array out.
vtkSmartPointer<vtkUnsignedCharArray> ByteArray(const char* name, int components, vtkIdType tuples) {
  auto array = vtkSmartPointer<vtkUnsignedCharArray>::New();
  array->SetName(name);
  array->SetNumberOfComponents(components);
  array->SetNumberOfTuples(tuples);
  return array;
}

// Reads `count` records, storing the coordinates into `xyz` (3 per point) and handing each record's
// colour or array bytes with its index to `take`. False on a short read.
template <class Take>
bool ReadSample(CCloudRecordReader& reader, std::int64_t count, double* xyz, Take take) {
  // The block at xyz must hold 3 * count doubles, since each record writes at its own index. The
  // callback gets a pointer just past the coordinates, so its byte offsets start at 0 there.
  return reader.ForEachRecord(count, [&](std::int64_t j, const unsigned char* record) {
    CCloudRecordReader::Coordinates(record, xyz + 3 * j);
    take(j, record + kCloudCoordinateBytes);
  });
}

// The single reference from New() passes to the caller. The polydata takes its own references to
// the points and cells, so the smart pointers outside may let go of theirs.
vtkPolyData* NewCloudPolyData(vtkPoints* points, vtkIdType count) {
  vtkPolyData* polyData = vtkPolyData::New();
  polyData->SetPoints(points);
  polyData->SetVerts(VertexCells(count));
  return polyData;
}

vtkSmartPointer<vtkPoints> DoublePoints(vtkIdType count, double*& xyz) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  // vtkPoints holds floats by default; without this the cast to vtkDoubleArray below would give
  // null.
  points->SetDataTypeToDouble();
  points->SetNumberOfPoints(count);
  // The raw pointer is good only while the points object lives and is not resized.
  xyz = vtkDoubleArray::SafeDownCast(points->GetData())->GetPointer(0);
  return points;
}

}  // namespace

int CCloud::ReadCloudProp(CString path, double* bounds, int& count) {
  if (path.IsEmpty() || bounds == nullptr) return 0;
  quivane::clouds::CBinaryReader file;
  const fs::path filePath(path.GetString());
  if (!file.Open(filePath)) return 0;
  CloudFileHeader header;
  if (!quivane::clouds::ReadCloudFileHeader(file, filePath, quivane::clouds::CloudHeaderReadOptions(),
                                            header)) {
    return 0;
  }
  // The outputs are set only once the header has been accepted, so a failure leaves the caller's
  // values alone.
  std::copy(header.bounds, header.bounds + 6, bounds);
  count = static_cast<int>(header.count);
  return 1;
}

vtkPolyData* CCloud::ReadPolyDataFromCloud(CString path, int step, double* bounds) {
  if (step < 1 || bounds == nullptr) return nullptr;
  CCloudRecordReader reader;
  if (!reader.OpenPoints(fs::path(path.GetString()))) return nullptr;
  const CloudFileHeader& header = reader.Header();
  const vtkIdType count = SampleCount(header.count, step);

  std::vector<vtkSmartPointer<vtkUnsignedCharArray>> arrays;
  if (header.Layout() == CloudLayout::kVersion100) {
    arrays.push_back(ByteArray("RGB", 3, count));
  } else {
    // The arrays are created in the header's order because the copy below walks each record's
    // bytes in that same order.
    for (const auto& stored : header.arrays)
      arrays.push_back(ByteArray(stored.name.c_str(), stored.components, count));
  }
  double* xyz = nullptr;
  vtkSmartPointer<vtkPoints> points = DoublePoints(count, xyz);
  const bool complete = ReadSample(reader, count, xyz, [&](std::int64_t j, const unsigned char* bytes) {
    for (auto& array : arrays) {
      const int components = array->GetNumberOfComponents();
      // With stored arrays of 3 and 1 components, the first takes bytes 0 to 2 of the record and
      // the second takes byte 3.
      std::memcpy(array->GetPointer(j * components), bytes, static_cast<size_t>(components));
      bytes += components;
    }
  });
  // On a short read the smart pointers free the partly filled points and arrays, and bounds has
  // not been touched.
  if (!complete) return nullptr;

  std::copy(header.bounds, header.bounds + 6, bounds);
  // The polydata is a raw pointer, so it is created only after the last failure return; an earlier
  // one would need a Delete() on each such path.
  vtkPolyData* polyData = NewCloudPolyData(points, count);
  for (auto& array : arrays) polyData->GetPointData()->AddArray(array);
  return polyData;
}

vtkPolyData* CCloud::ReadPolyDataFromCloud(CString path, int step, double* bounds,
                                           std::vector<SensorTypeBandIndex> bands) {
  if (step < 1 || bounds == nullptr || bands.size() != 3) return nullptr;
  CCloudRecordReader reader;
  if (!reader.OpenPoints(fs::path(path.GetString()))) return nullptr;
  const CloudFileHeader& header = reader.Header();
  std::int64_t byteOffsets[3];
  if (!quivane::clouds::ResolveColourBytes(header, bands, byteOffsets)) return nullptr;
  const vtkIdType count = SampleCount(header.count, step);

  auto rgb = ByteArray("RGB", 3, count);
  double* xyz = nullptr;
  vtkSmartPointer<vtkPoints> points = DoublePoints(count, xyz);
  unsigned char* colours = rgb->GetPointer(0);
  const bool complete = ReadSample(reader, count, xyz, [&](std::int64_t j, const unsigned char* bytes) {
    // Offsets of 4, 0 and 2 take red from byte 4 after the coordinates, green from byte 0 and blue
    // from byte 2.
    for (int c = 0; c < 3; ++c) colours[3 * j + c] = bytes[byteOffsets[c]];
  });
  if (!complete) return nullptr;

  std::copy(header.bounds, header.bounds + 6, bounds);
  vtkPolyData* polyData = NewCloudPolyData(points, count);
  polyData->GetPointData()->SetScalars(rgb);
  return polyData;
}
