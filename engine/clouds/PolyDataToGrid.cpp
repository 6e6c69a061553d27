#include "engine/clouds/PolyDataToGrid.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

#include "engine/clouds/GridPasses.h"
#include "platform/tools/GRVTools.h"

using quivane::clouds::FusePassGrids;
using quivane::clouds::GridPassInput;
using quivane::clouds::PrepareGridPasses;
using quivane::clouds::RunGridPass;

namespace {

constexpr int kMaxGridThreads = 8;

IplImage* Fuse(const std::vector<std::vector<float>>& passes, const GridPassInput& input, int threads) {
  IplImage* grid = FusePassGrids(passes, input.grid, threads);
  GRV_PumpMessages();
  return grid;
}

}  // namespace

IplImage* PolyDataToGrid(vtkPolyData* cloud, double* bounds, double cellSize, int passCount,
                         double thinningSpacing, void* /*reserved*/, int mode, double tuning1,
                         double tuning2) {
  try {
    std::vector<double> coordinates;
    GridPassInput input;
    if (!PrepareGridPasses(cloud, bounds, cellSize, passCount, thinningSpacing, mode, tuning1, tuning2,
                           coordinates, input)) {
      return nullptr;
    }
    std::vector<std::vector<float>> passes(static_cast<size_t>(passCount));
    for (int pass = 0; pass < passCount; ++pass) {
      GRV_PumpMessages();
      passes[pass].resize(input.grid.CellCount());
      RunGridPass(input, pass, passes[pass].data());
    }
    return Fuse(passes, input, 1);
  } catch (...) {  // out of memory in a pass, or a library error: nothing leaves the library
    return nullptr;
  }
}

IplImage* PolyDataToGrid_Parallel(vtkPolyData* cloud, double* bounds, double cellSize, int passCount,
                                  double thinningSpacing, void* /*reserved*/, int mode, double tuning1,
                                  double tuning2) {
  std::vector<double> coordinates;
  GridPassInput input;
  std::vector<std::vector<float>> passes;
  try {
    if (!PrepareGridPasses(cloud, bounds, cellSize, passCount, thinningSpacing, mode, tuning1, tuning2,
                           coordinates, input)) {
      return nullptr;
    }
    passes.resize(static_cast<size_t>(passCount));
    for (std::vector<float>& pass : passes) pass.resize(input.grid.CellCount());
  } catch (const std::exception&) {
    return nullptr;
  }

  // Every pass reads the shared coordinates and writes only its own grid: no lock is needed, and
  // since a pass's sample depends on its index alone the result is that of the serial gridder.
  std::atomic<bool> failed{false};
  const int threads = std::max(1, std::min(omp_get_max_threads(), kMaxGridThreads));
#pragma omp parallel for num_threads(threads) schedule(static)
  for (int pass = 0; pass < passCount; ++pass) {
    if (failed.load(std::memory_order_relaxed)) continue;
    try {
      RunGridPass(input, pass, passes[pass].data());
    } catch (...) {  // nothing may leave an OpenMP thread
      failed = true;
    }
  }
  if (failed) return nullptr;
  try {
    return Fuse(passes, input, threads);
  } catch (const std::exception&) {
    return nullptr;
  }
}
