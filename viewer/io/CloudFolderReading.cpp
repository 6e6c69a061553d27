#include "viewer/io/CloudFolderReading.h"

#include <omp.h>
#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include "viewer/io/CloudTileReaders.h"

namespace {

void Report(const ReadProgress& progress, int index, int offset) {
  if (progress && omp_get_thread_num() == 0) progress(omp_get_num_threads() * index + offset);
}

}  // namespace

std::vector<TileHeader> ReadTileHeaders(const std::vector<std::string>& files, const ReadProgress& progress) {
  const int count = static_cast<int>(files.size());
  std::vector<TileHeader> headers(files.size());
  std::vector<char> readable(files.size(), 0);
#pragma omp parallel for schedule(static)
  for (int i = 0; i < count; ++i) {
    Report(progress, i, 1);
    TileHeader& header = headers[i];
    header.path = files[i];
    header.listingIndex = i;
    int points = 0;
    if (ReadCloudProp(files[i].c_str(), header.bounds, points) && points >= 0) {
      header.count = points;
      readable[i] = 1;
    }
  }
  std::vector<TileHeader> result;
  for (int i = 0; i < count; ++i) {
    if (readable[i]) result.push_back(headers[i]);
  }
  return result;
}

vtkPolyData* NewEmptyCloud() {
  vtkPolyData* cloud = vtkPolyData::New();
  vtkPoints* points = vtkPoints::New();
  vtkCellArray* vertices = vtkCellArray::New();
  vtkUnsignedCharArray* colours = vtkUnsignedCharArray::New();
  colours->SetName("RGB");
  colours->SetNumberOfComponents(3);
  cloud->SetPoints(points);
  cloud->SetVerts(vertices);
  cloud->GetPointData()->SetScalars(colours);
  points->Delete();
  vertices->Delete();
  colours->Delete();
  return cloud;
}

void AppendCloud(vtkPolyData* whole, vtkPolyData* part) {
  const vtkIdType first = whole->GetNumberOfPoints();
  const vtkIdType count = part->GetNumberOfPoints();
  if (count == 0) return;
  whole->GetPoints()->GetData()->InsertTuples(first, count, 0, part->GetPoints()->GetData());
  whole->GetPointData()->GetArray("RGB")->InsertTuples(first, count, 0, part->GetPointData()->GetArray("RGB"));
  vtkCellArray* vertices = whole->GetVerts();
  for (vtkIdType i = 0; i < count; ++i) {
    const vtkIdType id = first + i;
    vertices->InsertNextCell(1, &id);
  }
  whole->GetPoints()->Modified();
  whole->Modified();
}

vtkPolyData* ReadTileSamples(const std::vector<std::string>& paths, int step, int confidence, const double origin[3],
                             const std::vector<SensorTypeBandIndex>& selection, const ReadProgress& progress,
                             std::int64_t& appended) {
  const int count = static_cast<int>(paths.size());
  std::vector<vtkPolyData*> parts(paths.size(), nullptr);
  double shift[3] = {origin[0], origin[1], origin[2]};
  std::int64_t total = 0;
#pragma omp parallel for schedule(static) reduction(+ : total)
  for (int j = 0; j < count; ++j) {
    Report(progress, j, 0);
    parts[j] = NewEmptyCloud();
    total += AppendCloudTile(paths[j].c_str(), step, confidence, parts[j], shift, selection);
  }
  vtkPolyData* whole = NewEmptyCloud();
  whole->GetPoints()->GetData()->Allocate(3 * total);
  whole->GetPointData()->GetArray("RGB")->Allocate(3 * total);
  whole->GetVerts()->AllocateExact(total, total);
  for (vtkPolyData* part : parts) {
    AppendCloud(whole, part);
    part->Delete();
  }
  appended = total;
  return whole;
}
