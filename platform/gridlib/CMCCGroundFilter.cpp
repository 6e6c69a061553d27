// CMCCGroundFilter: multiscale curvature classification of a point set.
#include "platform/gridlib/CMCCGroundFilter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/gridlib/MCCSurface.h"
#include "platform/las/CLasReader.h"
#include "platform/las/CLasWriter.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/tools/GRV_PumpMessages.h"

using gridlib::ComputeSmoothedSurface;
using gridlib::MccCellIndex;
using gridlib::MccSurfaceBuffers;

namespace {

// The filter runs in three passes with growing cells and thresholds. With a scale of 2 and a
// curvature threshold of 0.3, the cells are 1, 2 and 3 wide and the thresholds 0.3, 0.4 and 0.5.
constexpr int kDomains = 3;
constexpr double kDomainCell[kDomains] = {0.5, 1.0, 1.5};
constexpr double kDomainThresholdStep = 0.1;
// A pass ends once an iteration removes less than this share of the points still held as ground,
// so the last pass settles more finely than the first two.
constexpr double kDomainStopShare[kDomains] = {0.01, 0.01, 0.001};
constexpr int kProgressPerDomain = 100;
constexpr int kProgressPerIteration = 10;
// An iteration removes at least one point, so a domain always ends; this bounds pathological inputs.
constexpr int kMaxIterations = 200;

// Messages are pumped before the flag is read, so a handler that sets it takes effect at this very
// check. With a null flag the run cannot be stopped.
bool Stopped(const int* abortFlag) {
  GRV_PumpMessages();
  return abortFlag && *abortFlag;
}

// Takes the points whose curvature exceeds the threshold out of the ground; returns how many.
std::size_t RemoveRaisedPoints(const MccCellIndex& index, const std::vector<float>& surface, const double* x,
                               const double* y, const double* z, double threshold, std::uint8_t* ground) {
  // Signed, because OpenMP before version 3 accepts no unsigned loop variable.
  const long long cells = static_cast<long long>(index.raster.CellCount());
  std::size_t removed = 0;
#pragma omp parallel for schedule(static) reduction(+ : removed)
  // The entries of order from first[cell] up to first[cell + 1] are the points of one cell. The
  // threads need no lock as long as each point is listed under one cell only. The surface stays
  // fixed during the loop, so the order of the cells does not affect the result.
  for (long long cell = 0; cell < cells; ++cell) {
    for (std::uint32_t k = index.first[cell]; k < index.first[cell + 1]; ++k) {
      const std::uint32_t i = index.order[k];
      if (!ground[i]) continue;
      const double height = gridlib::SampleSurface(index.raster, surface, x[i], y[i]);
      // Only height above the surface counts: at a threshold of 0.3, a point at 101.0 over a
      // surface at 100.6 is taken out, while a point far below gives a negative difference and
      // stays.
      if (z[i] - height > threshold) {  // NaN compares false: a point without surface stays
        ground[i] = 0;
        ++removed;
      }
    }
  }
  return removed;
}

bool ReadPoints(const char* path, std::vector<double>& x, std::vector<double>& y, std::vector<double>& z) {
  CLasReader reader;
  if (!path || !reader.Open(path)) return false;
  const std::size_t count = reader.Header().pointRecordCount;
  x.reserve(count), y.reserve(count), z.reserve(count);
  LasPoint point;
  while (reader.ReadPoint(point)) x.push_back(point.x), y.push_back(point.y), z.push_back(point.z);
  // A file that ends before the number of points in its header counts as unreadable, not as a
  // smaller point set.
  return x.size() == count;
}

// Copies the input's points to the output with their new classes.
bool WriteClassified(const char* input, const char* output, const std::vector<std::uint8_t>& ground) {
  CLasReader reader;
  CLasWriter writer;
  // The input is read a second time because only coordinates were kept in memory; the other fields
  // of each point come from here. ground[i] must therefore belong to the i-th point of the file.
  // The output is opened last, so an unreadable input does not touch it.
  if (!output || !reader.Open(input) || !writer.Open(output, reader.Header())) return false;
  LasPoint point;
  for (std::size_t i = 0; i < ground.size(); ++i) {
    if (!reader.ReadPoint(point)) {
      writer.WritePoint(LasPoint());  // keeps the file from looking complete; Close then removes it
      break;
    }
    point.classification = ground[i] ? kLasClassGround : kLasClassUnclassified;
    if (!writer.WritePoint(point)) break;
  }
  const bool complete = writer.PointCount() == ground.size();
  // Close stands first in the condition so that it runs even when points are missing, and the file
  // is closed before it is removed.
  if (!writer.Close() || !complete) {
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    return false;
  }
  return true;
}

}  // namespace

// Leaves 1 in ground for ground points and 0 for the others. After a return of 0 the array may be
// half classified and must not be used.
int CMCCGroundFilter::Classify(const double* x, const double* y, const double* z, std::size_t count,
                               double scale, double curvatureThreshold, std::uint8_t* ground,
                               CProgressCtrl* progress, CString* statusText, int* abortFlag) {
  m_DomainIterations.clear();
  // Written as a negated comparison so that NaN is refused too.
  if (!(scale > 0.0) || !std::isfinite(scale) || !(curvatureThreshold > 0.0) ||
      !std::isfinite(curvatureThreshold))
    return 0;
  // Comes before the null check, since an empty vector may hand over a null pointer.
  if (count == 0) return 1;
  if (!x || !y || !z || !ground) return 0;
  // Every point starts as ground and can only be taken out, never put back, so each pass works on
  // what the one before left.
  std::fill(ground, ground + count, 1);
  if (progress) {
    progress->SetRange32(0, kDomains * kProgressPerDomain);
    progress->SetPos(0);
  }
  MccCellIndex index;
  MccSurfaceBuffers buffers;
  std::vector<float> surface;
  std::size_t remaining = count;
  for (int domain = 0; domain < kDomains; ++domain) {
    // The index depends on the positions and the cell size alone, so one per pass is enough.
    if (!gridlib::BuildCellIndex(x, y, count, scale * kDomainCell[domain], kMaxCells, index)) return 0;
    const double threshold = curvatureThreshold + domain * kDomainThresholdStep;
    int iteration = 0;
    for (; iteration < kMaxIterations; ++iteration) {
      if (statusText)
        statusText->Format("Scale domain %d of %d, iteration %d", domain + 1, kDomains, iteration + 1);
      if (Stopped(abortFlag)) return 0;
      // The surface is computed again from the points still in the ground, so points that were
      // hidden by higher ones can stand out in the next iteration.
      ComputeSmoothedSurface(index, z, ground, buffers, surface);
      if (Stopped(abortFlag)) return 0;
      const std::size_t removed = RemoveRaisedPoints(index, surface, x, y, z, threshold, ground);
      // The share is taken of the count before this removal: with 100000 points left, 900 removed
      // ends the first pass (limit 1000) but not the third (limit 100).
      const bool converged =
          static_cast<double>(removed) < kDomainStopShare[domain] * static_cast<double>(remaining);
      remaining -= removed;
      // Capped at 99 within a pass, so the bar reaches the next hundred only when the pass ends:
      // in the second pass, iteration 1 shows 110 and iteration 12 shows 199.
      if (progress)
        progress->SetPos(domain * kProgressPerDomain +
                         std::min((iteration + 1) * kProgressPerIteration, kProgressPerDomain - 1));
      if (converged) break;
    }
    m_DomainIterations.push_back(iteration + 1);
    if (progress) progress->SetPos((domain + 1) * kProgressPerDomain);
  }
  return Stopped(abortFlag) ? 0 : 1;
}

// The output is not opened until the classification has succeeded, so a stopped run or refused
// parameters leave an existing file as it was.
int CMCCGroundFilter::Process(double scale, double curvatureThreshold, const char* inputLas,
                              const char* outputLas, CProgressCtrl* progress, CString* statusText,
                              int* abortFlag) {
  std::vector<double> x, y, z;
  if (!ReadPoints(inputLas, x, y, z)) return 0;
  std::vector<std::uint8_t> ground(x.size(), 1);
  if (!Classify(x.data(), y.data(), z.data(), x.size(), scale, curvatureThreshold, ground.data(), progress,
                statusText, abortFlag)) {
    return 0;
  }
  x = {}, y = {}, z = {};
  return WriteClassified(inputLas, outputLas, ground) ? 1 : 0;
}
