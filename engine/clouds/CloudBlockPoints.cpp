#include "engine/clouds/CloudBlockPoints.h"

#include <omp.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <filesystem>

#include "engine/clouds/CCloud.h"
#include "engine/clouds/CCloudRecordReader.h"
#include "platform/tools/GRVTools.h"

namespace quivane::clouds {

constexpr int kReadingThreads = 4;  // files read at once for a block

namespace {

// The absolute coordinates of the file's points inside the rectangle, 3 per point; empty when the
// file cannot be read whole.
std::vector<double> PointsInside(const TiledGridInput& input, double left, double right, double bottom,
                                 double top) {
  std::vector<double> inside;
  CCloudRecordReader reader;
  if (!reader.OpenPoints(std::filesystem::path(input.path.GetString()))) return inside;
  const CloudFileHeader& header = reader.Header();
  const bool complete = reader.ForEachRecord(header.count, [&](std::int64_t, const unsigned char* record) {
    double p[3];
    CCloudRecordReader::Coordinates(record, p);
    const double x = header.bounds[0] + p[0];
    const double y = header.bounds[2] + p[1];
    if (x >= left && x <= right && y >= bottom && y <= top)
      inside.insert(inside.end(), {x, y, header.bounds[4] + p[2]});
  });
  if (!complete) return {};  // a file cut short adds nothing
  return inside;
}

}  // namespace

bool ReadCloudRectangle(const CString& path, double rectangle[4], int* count) {
  double bounds[6];
  int points = 0;
  if (!CCloud::ReadCloudProp(path, bounds, points)) return false;
  std::copy(bounds, bounds + 4, rectangle);
  if (count != nullptr) *count = points;
  return true;
}

void GatherCloudPoints(const std::vector<TiledGridInput>& inputs, double left, double right, double bottom,
                       double top, vtkPoints* points) {
  // The records are read straight from the files, as CCloud::ReadPolyDataFromCloud would read them
  // with step 1, several files at once; the points are appended in list order whatever the threads.
  std::vector<const TiledGridInput*> meeting;
  for (const TiledGridInput& input : inputs) {
    if (input.Meets(left, right, bottom, top)) meeting.push_back(&input);
  }
  std::vector<std::vector<double>> found(meeting.size());
  const int count = static_cast<int>(meeting.size());
#pragma omp parallel for schedule(dynamic) num_threads(std::max(1, std::min(count, kReadingThreads)))
  for (int i = 0; i < count; ++i) {
    try {
      found[static_cast<size_t>(i)] =
          PointsInside(*meeting[static_cast<size_t>(i)], left, right, bottom, top);
    } catch (...) {  // out of memory: the file adds nothing rather than end the process
      found[static_cast<size_t>(i)].clear();
    }
  }
  GRV_PumpMessages();
  size_t total = 0;
  for (const std::vector<double>& part : found) total += part.size() / 3;
  const vtkIdType before = points->GetNumberOfPoints();
  points->Resize(before + static_cast<vtkIdType>(total));
  for (const std::vector<double>& part : found) {
    for (size_t k = 0; k < part.size(); k += 3) points->InsertNextPoint(&part[k]);
  }
}

void GatherBlockPoints(const std::vector<TiledGridInput>& inputs, const TiledGridBlock& block, double margin,
                       vtkPoints* points) {
  GatherCloudPoints(inputs, block.left - margin, block.right + margin, block.bottom - margin,
                    block.top + margin, points);
}

void AppendPointsInside(vtkPoints* extra, double left, double right, double bottom, double top,
                        vtkPoints* points) {
  if (extra == nullptr) return;
  const vtkIdType count = extra->GetNumberOfPoints();
  for (vtkIdType i = 0; i < count; ++i) {
    double p[3];
    extra->GetPoint(i, p);
    if (p[0] >= left && p[0] <= right && p[1] >= bottom && p[1] <= top) points->InsertNextPoint(p);
  }
}

vtkSmartPointer<vtkPolyData> PointCloud(vtkPoints* points) {
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  return cloud;
}

}  // namespace quivane::clouds
