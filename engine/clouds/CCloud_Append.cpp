// CCloud: appending the records of a cloud file to an existing polydata.
#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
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

// Borrowed pointers into the target polydata, which must outlive them; no reference is taken.
struct AppendTarget {
  vtkPoints* points = nullptr;
  vtkCellArray* verts = nullptr;
  vtkUnsignedCharArray* rgb = nullptr;
};

bool FindTargetParts(vtkPolyData* target, AppendTarget& parts) {
  if (target == nullptr) return false;
  parts.points = target->GetPoints();
  parts.verts = target->GetVerts();
  // The cast gives null for a missing array and for one of another value type, so an "RGB" array
  // of floats is refused as well.
  parts.rgb = vtkUnsignedCharArray::SafeDownCast(target->GetPointData()->GetArray("RGB"));
  return parts.points != nullptr && parts.verts != nullptr && parts.rgb != nullptr &&
         parts.rgb->GetNumberOfComponents() == 3;
}

// Reads records 0 .. k-1 and appends those from `first` on. Every record is read before the target
// changes, so that a short read leaves the target as it was.
int AppendRecords(CCloudRecordReader& reader, int step, int previousStep, const double* origin,
                  const std::int64_t byteOffsets[3], const AppendTarget& target) {
  const CloudFileHeader& header = reader.Header();
  const std::int64_t count = std::max<std::int64_t>(header.count / step, 1);
  // With 1000 records, step 2 and previousStep 10, count is 500 and first is 100, so records 100
  // to 499 are appended.
  const std::int64_t first = previousStep > 0 ? header.count / previousStep : 0;
  // Bounds run xmin, xmax, ymin and so on, hence the indices 0, 2 and 4. With xmin 500000 and an
  // origin x of 499900 the shift is 100, and a stored x of 2.5 becomes 102.5.
  const double shift[3] = {header.bounds[0] - origin[0], header.bounds[2] - origin[1],
                           header.bounds[4] - origin[2]};

  std::vector<double> xyz;
  std::vector<unsigned char> colours;
  const bool complete = reader.ForEachRecord(count, [&](std::int64_t j, const unsigned char* record) {
    // The reader hands out records only in sequence from the first, so the earlier ones are read
    // and dropped here.
    if (j < first) return;
    double point[3];
    CCloudRecordReader::Coordinates(record, point);
    for (int axis = 0; axis < 3; ++axis) xyz.push_back(point[axis] + shift[axis]);
    for (int c = 0; c < 3; ++c) colours.push_back(record[kCloudCoordinateBytes + byteOffsets[c]]);
  });
  if (!complete) return 0;
  // Zero when first has reached count, as with 1000 records and both steps 10; the target then
  // gains nothing.
  const vtkIdType added = static_cast<vtkIdType>(colours.size() / 3);
  for (vtkIdType i = 0; i < added; ++i) {
    // The id is the point's place in the whole target, not i, and the vertex cell must refer to
    // that. The three inserts belong together, so that colours stay aligned with points.
    const vtkIdType id = target.points->InsertNextPoint(&xyz[3 * i]);
    target.verts->InsertNextCell(1, &id);
    target.rgb->InsertNextTypedTuple(&colours[3 * i]);
  }
  return static_cast<int>(added);
}

}  // namespace

int CCloud::AddPointsToPolyDataFromCloud(CString path, int step, vtkPolyData* target, double* origin,
                                         int previousStep) {
  AppendTarget parts;
  if (step < 1 || origin == nullptr || !FindTargetParts(target, parts)) return 0;
  CCloudRecordReader reader;
  if (!reader.OpenPoints(fs::path(path.GetString()))) return 0;
  // The fixed offsets below fit only version 100, whose records carry red, green and blue right
  // after the coordinates.
  if (reader.Header().Layout() != CloudLayout::kVersion100) return 0;
  const std::int64_t rgbOffsets[3] = {0, 1, 2};
  return AppendRecords(reader, step, previousStep, origin, rgbOffsets, parts);
}

int CCloud::AddPointsToPolyDataFromCloud(CString path, int step, vtkPolyData* target, double* origin,
                                         std::vector<SensorTypeBandIndex> bands, int previousStep) {
  AppendTarget parts;
  if (step < 1 || origin == nullptr || bands.size() != 3 || !FindTargetParts(target, parts)) return 0;
  CCloudRecordReader reader;
  if (!reader.OpenPoints(fs::path(path.GetString()))) return 0;
  std::int64_t byteOffsets[3];
  // A failed lookup returns before any record is read, so the target is unchanged.
  if (!quivane::clouds::ResolveColourBytes(reader.Header(), bands, byteOffsets)) return 0;
  const int added = AppendRecords(reader, step, previousStep, origin, byteOffsets, parts);
  target->Modified();
  return added;
}
