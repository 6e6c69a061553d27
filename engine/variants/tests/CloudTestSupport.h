// What the tests of the cloud-writing variants share: an area that exposes the cloud pipelines
// and can run its per-thread pipelines on several threads, the pipelines as a table of calls, and
// the reading of cloud files against the scene's truth.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/variants/tests/VariantTestSupport.h"

namespace cloud_tests {

// Lets the cloud loops of `area` run `threads` worker threads: a working copy of the reference
// surface per thread (in memory beyond the set-up's own) and the configured thread count.
void UseThreads(CAreaVorler& area, int threads);

// Sets up `area` on the frame scene as the variant tests do (VariantTestSupport.h), with `log`
// as its LogFunc.
void SetUpCloudArea(CAreaVorler& area, const std::filesystem::path& output, int* cancel,
                    LogFunc log = nullptr,
                    const std::function<void(Reconstruction_Parameters&)>& adjust = nullptr);

// A cloud pipeline as the tests call it; `path` is set by the per-thread pipelines only.
using CloudCall = std::function<int(CAreaVorler& area, CvRect tile, int* points, CString& path)>;

struct CloudCase {
  const char* name;
  bool reports;   // the serial pipelines log, the per-thread ones stay silent
  bool areaClip;  // only ProcessTile clips its points to the area
  CloudCall call;
};
inline void PrintTo(const CloudCase& c, std::ostream* os) { *os << c.name; }

// ProcessTile, ProcessTile_Jurla, ProcessTile_Jurla_Parallel_1 and _2 (on thread 0).
std::vector<CloudCase> CloudPipelines();

// The points of a cloud file in absolute coordinates (empty when it cannot be read).
struct CloudPoints {
  std::vector<double> x, y, z;
  std::vector<unsigned char> rgb;  // three per point
  size_t Size() const { return x.size(); }
};
CloudPoints ReadCloud(const std::filesystem::path& path);

// How far the points lie from the truth on open ground: their number there and the RMSE.
struct CloudAccuracy {
  int openPoints = 0;
  double rmse = 0.0;
};
CloudAccuracy CompareWithTruth(const CloudPoints& points);

// The points of a file as sorted records, to compare files whose points come in random order.
std::vector<std::vector<double>> SortedRecords(const CloudPoints& points);

// Every line the area's LogFunc received, in order (the tests' LogFunc; one log at a time).
std::vector<std::string>& LoggedLines();
void RecordLogLine(char* text);

}  // namespace cloud_tests
