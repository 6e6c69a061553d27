/*
 * Reads many tiles in parallel while keeping the result independent of thread timing. Each loop
 * iteration writes only to slots or array ranges that belong to its own index, and serial loops
 * then gather the results in the order of the input. ReadTileHeaders decides which files are
 * usable and why others are not, DescribeTileProblems turns those reasons into a message, and
 * ReadTileSamples loads the points into one cloud.
 */
#include "viewer/io/CloudFolderReading.h"

#include <omp.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTypeInt32Array.h>
#include <vtkTypeInt64Array.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <numeric>

#include "viewer/io/CloudTileCheck.h"
#include "viewer/io/CloudTileReaders.h"
#include "viewer/io/SamplingOrder.h"

namespace {

// Only thread 0 reports, so the callback needs no locking. With static scheduling it handles the
// first block of indices, and scaling by the team size spreads that over the whole: with 4 threads
// and 100 files its last index, 24, reports 4 x 24 + 1 = 97.
void Report(const ReadProgress& progress, int index, int offset) {
  if (progress && omp_get_thread_num() == 0) progress(omp_get_num_threads() * index + offset);
}

}  // namespace

std::vector<TileHeader> ReadTileHeaders(const std::vector<std::string>& files, const ReadProgress& progress,
                                        std::vector<TileProblem>* problems) {
  const int count = static_cast<int>(files.size());
  std::vector<CloudTileCheck> checks(files.size());
#pragma omp parallel for schedule(static)
  for (int i = 0; i < count; ++i) {
    Report(progress, i, 1);
    // Each thread fills its own element of a vector sized beforehand, so no lock is needed.
    checks[i] = CheckCloudTile(files[i]);
  }
  std::vector<TileHeader> result;
  for (int i = 0; i < count; ++i) {
    const CloudTileCheck& check = checks[i];
    // A tile shown in part is recorded as a problem and still goes on into the result; only a
    // refused one is left out below.
    if (check.verdict != CloudTileCheck::kShown && problems != nullptr) {
      problems->push_back({files[i], check.reason, check.verdict == CloudTileCheck::kShownInPart});
    }
    if (check.verdict == CloudTileCheck::kRefused) continue;
    TileHeader header;
    header.path = files[i];
    // Keeps the place in `files`, which differs from the place in the result once a file is
    // refused: if the second of three is refused, result[1] has listingIndex 2.
    header.listingIndex = i;
    header.count = check.count;
    header.hasConfidence = check.hasConfidence;
    std::copy(check.bounds, check.bounds + 6, header.bounds);
    result.push_back(header);
  }
  return result;
}

namespace {

constexpr int kProblemsListed = 20;

// Caps the list so that a folder full of bad files still gives a readable message: 23 problems
// give 20 lines and "... and 3 more".
void ListProblems(std::string& text, const std::vector<const TileProblem*>& problems) {
  for (size_t i = 0; i < problems.size() && i < kProblemsListed; ++i) {
    text += std::filesystem::path(problems[i]->path).filename().string() + ": " + problems[i]->reason + "\n";
  }
  if (problems.size() > kProblemsListed) {
    text += "... and " + std::to_string(problems.size() - kProblemsListed) + " more\n";
  }
}

}  // namespace

std::string DescribeTileProblems(const std::string& folder, int fileCount,
                                 const std::vector<TileProblem>& problems) {
  // The lists point into `problems`, which outlives them, and keep its order within each group.
  std::vector<const TileProblem*> refused, inPart;
  for (const TileProblem& problem : problems) (problem.shownInPart ? inPart : refused).push_back(&problem);
  std::string text;
  if (!refused.empty()) {
    text += std::to_string(refused.size()) + " of the " + std::to_string(fileCount) + " cloud files of " +
            folder + " could not be loaded:\n";
    ListProblems(text, refused);
  }
  if (!inPart.empty()) {
    // The folder is named here only if the heading of the refused files has not already named it.
    text += refused.empty() ? "Cloud files of " + folder + " shown in part:\n" : "Shown in part:\n";
    ListProblems(text, inPart);
  }
  if (!text.empty()) text.pop_back();  // no line break after the last line
  return text;
}

// The caller owns the returned reference. The points, cells and colours stay alive after their
// vtkNew holders go, because the cloud holds references to them.
vtkPolyData* NewEmptyCloud() {
  vtkPolyData* cloud = vtkPolyData::New();
  vtkNew<vtkPoints> points;
  vtkNew<vtkCellArray> vertices;
  vtkNew<vtkUnsignedCharArray> colours;
  colours->SetName("RGB");
  colours->SetNumberOfComponents(3);
  cloud->SetPoints(points);
  cloud->SetVerts(vertices);
  cloud->GetPointData()->SetScalars(colours);
  return cloud;
}

// The new points go behind the existing ones, so their ids start at the old count: appending 3
// points to 5 gives cells with ids 5, 6 and 7. Cells follow point order here, not the sampling
// order that ReadTileSamples uses.
void AppendCloud(vtkPolyData* whole, vtkPolyData* part) {
  const vtkIdType first = whole->GetNumberOfPoints();
  const vtkIdType count = part->GetNumberOfPoints();
  if (count == 0) return;
  whole->GetPoints()->GetData()->InsertTuples(first, count, 0, part->GetPoints()->GetData());
  whole->GetPointData()->GetArray("RGB")->InsertTuples(first, count, 0,
                                                       part->GetPointData()->GetArray("RGB"));
  vtkCellArray* vertices = whole->GetVerts();
  for (vtkIdType i = 0; i < count; ++i) {
    const vtkIdType id = first + i;
    vertices->InsertNextCell(1, &id);
  }
  // Marks the points as changed, so that bounds and display data VTK derived earlier are computed
  // again.
  whole->GetPoints()->Modified();
  whole->Modified();
}

namespace {

// One vertex cell per point, in sampling order (a prefix of the cells draws an even sample of the
// cloud while the mouse moves it), with 32-bit ids where they suffice (half the memory).
void SetOneVertexPerPoint(vtkCellArray* vertices, std::int64_t count) {
  auto fill = [count, vertices](auto offsets, auto connectivity) {
    // Cell i spans offsets i to i + 1, so there is one offset more than cells: 3 points need 0, 1,
    // 2, 3, and the connectivity holds the ids 0 to 2 in sampling order.
    offsets->SetNumberOfValues(count + 1);
    connectivity->SetNumberOfValues(count);
    std::iota(offsets->GetPointer(0), offsets->GetPointer(0) + count + 1, 0);
    FillSamplingOrder(connectivity->GetPointer(0), count);
    vertices->SetData(offsets, connectivity);
  };
  if (count < INT32_MAX) {
    fill(vtkSmartPointer<vtkTypeInt32Array>::New(), vtkSmartPointer<vtkTypeInt32Array>::New());
  } else {
    fill(vtkSmartPointer<vtkTypeInt64Array>::New(), vtkSmartPointer<vtkTypeInt64Array>::New());
  }
}

}  // namespace

vtkPolyData* ReadTileSamples(const std::vector<std::string>& paths, int step, int confidence,
                             const double origin[3], const std::vector<SensorTypeBandIndex>& selection,
                             const ReadProgress& progress, std::int64_t& appended) {
  const int count = static_cast<int>(paths.size());
  // Each tile's room in one array (its sample size from the header), then each tile read straight
  // into its place, in the order of the paths.
  std::vector<std::int64_t> first(paths.size() + 1, 0), read(paths.size(), 0);
#pragma omp parallel for schedule(static)
  // Each capacity is stored one place further on, so the running sum below turns it into start
  // positions: capacities 10, 20 and 5 become 0, 10, 30 and 35, the last being the total room.
  for (int j = 0; j < count; ++j) first[j + 1] = CloudTileSampleCapacity(paths[j], step);
  for (int j = 0; j < count; ++j) first[j + 1] += first[j];

  vtkNew<vtkFloatArray> coordinates;
  coordinates->SetNumberOfComponents(3);
  coordinates->SetNumberOfTuples(first[count]);
  vtkNew<vtkUnsignedCharArray> colours;
  colours->SetName("RGB");
  colours->SetNumberOfComponents(3);
  colours->SetNumberOfTuples(first[count]);
  // The raw pointers are taken after the arrays have their full size; resizing them while the
  // threads write would leave the pointers dangling.
  float* xyz = coordinates->GetPointer(0);
  unsigned char* rgb = colours->GetPointer(0);
#pragma omp parallel for schedule(static)
  for (int j = 0; j < count; ++j) {
    Report(progress, j, 0);
    // Tile j may write only from first[j] up to first[j + 1], and this difference is passed as its
    // limit, so threads never touch each other's points.
    read[j] = ReadCloudTileSampleInto(paths[j], step, confidence, origin, selection, xyz + 3 * first[j],
                                      rgb + 3 * first[j], first[j + 1] - first[j]);
  }
  // Close the gaps of tiles that gave fewer points than their room (confidence, failures).
  std::int64_t total = 0;
  // With starts 0, 10 and 30 and 10, 12 and 5 points read, the first two tiles stay and the third
  // moves from 30 to 22. The target never lies behind the source, so copying forwards is correct
  // even where the two overlap.
  for (int j = 0; j < count; ++j) {
    if (total != first[j]) {
      std::copy(xyz + 3 * first[j], xyz + 3 * (first[j] + read[j]), xyz + 3 * total);
      std::copy(rgb + 3 * first[j], rgb + 3 * (first[j] + read[j]), rgb + 3 * total);
    }
    total += read[j];
  }
  // Cuts off the unused room at the end; the points already moved to the front stay as they are.
  coordinates->SetNumberOfTuples(total);
  colours->SetNumberOfTuples(total);

  vtkPolyData* cloud = NewEmptyCloud();
  cloud->GetPoints()->SetData(coordinates);
  // Must follow the closing of the gaps: the ids run up to the final total, not to the room
  // reserved at first.
  SetOneVertexPerPoint(cloud->GetVerts(), total);
  cloud->GetPointData()->SetScalars(colours);
  appended = total;
  return cloud;
}
