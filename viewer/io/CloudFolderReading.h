// The parallel reads of a folder's tiles: headers, and samples joined into one cloud.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/photogrammetry/SensorType.h"

class vtkPolyData;

// Progress of a parallel read: called on the OpenMP team's master thread (the caller's) only,
// with T x i (+ 1 for the header reads) before index i, T being the team's size, which estimates
// the indices done by the whole team.
using ReadProgress = std::function<void(int position)>;

struct TileHeader {
  std::string path;
  double bounds[6] = {};       // x min, x max, y min, y max, z min, z max
  std::int64_t count = 0;      // points stored
  int listingIndex = 0;        // position in the list of files given
  bool hasConfidence = false;  // its records carry a confidence byte (versions 300 and 301)
};

// A file that is not shown, or shown only in part, and why (CheckCloudTile).
struct TileProblem {
  std::string path;
  std::string reason;
  bool shownInPart = false;
};

// Reads and checks the headers of the files (CheckCloudTile) on a team of
// omp_get_max_threads() threads. The files that can be shown, whole or in part, come back in the
// order of `files`, whichever thread read them; `problems` (may be null) receives, in the same
// order, the files refused and those shown in part, with their reasons.
std::vector<TileHeader> ReadTileHeaders(const std::vector<std::string>& files, const ReadProgress& progress,
                                        std::vector<TileProblem>* problems = nullptr);

// The message that names the files of `folder` not loaded and those shown in part, each with its
// reason ("<k> of the <n> cloud files of <folder> could not be loaded:", a line per file, then
// "Shown in part:" and theirs; at most 20 files a list, the rest counted). Empty without problems.
std::string DescribeTileProblems(const std::string& folder, int fileCount,
                                 const std::vector<TileProblem>& problems);

// A cloud that the tile readers can append to: float points, vertex cells and "RGB".
vtkPolyData* NewEmptyCloud();

// Reads the sample of each file (AppendCloudTile with the step, confidence threshold, origin and
// band selection) on a team of threads, each file into a cloud of its own, and joins them in the
// order of `paths`, so the result does not depend on which thread finished first. `appended`
// receives the number of points. Returns a new cloud (NewEmptyCloud's layout); the caller
// releases it.
vtkPolyData* ReadTileSamples(const std::vector<std::string>& paths, int step, int confidence,
                             const double origin[3], const std::vector<SensorTypeBandIndex>& selection,
                             const ReadProgress& progress, std::int64_t& appended);

// Appends the points, vertex cells and colours of `part` to `whole` (both of NewEmptyCloud's
// layout).
void AppendCloud(vtkPolyData* whole, vtkPolyData* part);
