// CGridder: the ground filter of a DSM.
#include <gdal.h>
#include <gdal_priv.h>
#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <system_error>
#include <vector>

#include "engine/clouds/BlockClusters.h"
#include "engine/clouds/CGridRaster.h"
#include "engine/clouds/CGridder.h"
#include "engine/clouds/GridLog.h"
#include "engine/clouds/GridTypes.h"
#include "engine/clouds/WatershedSeams.h"
#include "engine/common/CStatus.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/photogrammetry/GDALExtractROI.h"
#include "platform/photogrammetry/ImagePtr.h"
#include "platform/tools/CQuietGdalErrors.h"
#include "platform/tools/GRVTools.h"
#include "platform/tools/LocalPaths.h"

using namespace quivane::clouds;
using quivane::CStatus;
namespace fs = std::filesystem;

namespace {

constexpr int kTileCells = 1024;
constexpr int kTileStride = 768;
constexpr int kMinTileCells = 32;
constexpr int kSeamMinSide = 60;
constexpr int kFilterIterations = 2;
constexpr int kMinWindow = 3;
// Smoothing: samples every 4 cells from -10 to +10; rows up to h - 22 and columns up to w - 11.
constexpr int kSampleOffsets[] = {-10, -6, -2, 2, 6, 10};
constexpr int kSmoothTop = 10, kSmoothLeft = 10, kSmoothRight = 11, kSmoothBottom = 22;

bool HeightRange(const cv::Mat& heights, float& lo, float& hi) {
  bool any = false;
  for (int y = 0; y < heights.rows; ++y) {
    const float* row = heights.ptr<float>(y);
    for (int x = 0; x < heights.cols; ++x) {
      if (row[x] == kNoDataHeight) continue;
      lo = any ? std::min(lo, row[x]) : row[x];
      hi = any ? std::max(hi, row[x]) : row[x];
      any = true;
    }
  }
  return any;
}

// One cell's 8 x 8 block of a grey image, empty cells being 0. The flat case (spread 4 or less)
// gives the inverse-square-distance mean; a wider spread the lower cluster's mean, unless the upper
// cluster (values nearer the top than the bottom; ties go low) holds more than four times as many.
unsigned char FillCell(const cv::Mat& work, int x, int y, bool& filled) {
  int count = 0, lo = 256, hi = -1;
  double weights = 0, weighted = 0;
  for (int r = 0; r < kFillBlockSide; ++r) {
    const unsigned char* row = work.ptr<unsigned char>(y - kFillBlockReach + r) + (x - kFillBlockReach);
    for (int c = 0; c < kFillBlockSide; ++c) {
      const int v = row[c];
      if (v == 0) continue;
      const int d2 =
          (c - kFillBlockReach) * (c - kFillBlockReach) + (r - kFillBlockReach) * (r - kFillBlockReach);
      ++count;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      weights += 1.0 / d2;  // the cell itself (d2 = 0) is empty
      weighted += v / double(d2);
    }
  }
  filled = count > 0;
  if (!filled) return 0;
  // A margin for rounding: a block of equal values must give that value, not one below it.
  if (hi - lo <= 4) return static_cast<unsigned char>(weighted / weights + 1e-9);
  const BlockClusters clusters = SplitBlockClusters<unsigned char>(work, x, y, lo, hi, 0);
  if (clusters.lowerCount == 0 || clusters.upperCount > 4 * clusters.lowerCount)
    return static_cast<unsigned char>(clusters.upperSum / clusters.upperCount);
  return static_cast<unsigned char>(clusters.lowerSum / clusters.lowerCount);
}

// Fills the zeros of a grey image in passes over 8 x 8 blocks, each pass reading the image as it
// stood at its start; the 4 outer rows and columns are left as they are.
cv::Mat FillGrey(const cv::Mat& grey, bool pump) {
  cv::Mat work = grey.clone();
  cv::Mat output = grey.clone();
  for (int pass = 0; pass < CGridder::kMaxFillPasses; ++pass) {
    if (pump) GRV_PumpMessages();
    int fills = 0;
    for (int y = kFillBlockReach; y < work.rows - kFillBlockReach; ++y) {
      const unsigned char* workRow = work.ptr<unsigned char>(y);
      unsigned char* outRow = output.ptr<unsigned char>(y);
      for (int x = kFillBlockReach; x < work.cols - kFillBlockReach; ++x) {
        if (workRow[x] != 0) continue;
        bool filled = false;
        const unsigned char v = FillCell(work, x, y, filled);
        if (!filled) continue;
        outRow[x] = v;
        ++fills;
      }
    }
    output.copyTo(work);
    if (fills == 0) break;
  }
  return output;
}

void FilterTile(IplImage* dsm, IplImage* output, float cellSize, float objectSize, int iterations,
                bool pump) {
  if (dsm == nullptr || output == nullptr) return;
  const cv::Mat heights = cv::cvarrToMat(dsm);
  cv::Mat result = cv::cvarrToMat(output);
  if (heights.type() != CV_32FC1 || result.type() != CV_32FC1 || heights.size() != result.size()) return;
  float lo = 0, hi = 0;
  if (!HeightRange(heights, lo, hi) || !(hi > lo)) {
    heights.copyTo(result);  // nothing to tell ground from objects by
    return;
  }
  // The window always holds neighbours: at least 3 cells, however large the cells are.
  const int n = static_cast<int>(std::lround(objectSize / std::fabs(cellSize)));
  const int window = std::max(2 * (n / 2) + 1, kMinWindow);
  const double scale = 255.0 / (double(hi) - lo);
  cv::Mat grey;
  heights.convertTo(grey, CV_8U, scale, -double(lo) * scale);
  const cv::Mat empty = heights == kNoDataHeight;

  for (int i = 0; i < iterations; ++i) {
    if (pump) GRV_PumpMessages();
    cv::Mat marked;
    cv::adaptiveThreshold(grey, marked, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, window, 0);
    if (pump) GRV_PumpMessages();
    cv::Mat work = grey.clone();
    work.setTo(0, marked | empty);
    grey = FillGrey(work, pump);
  }
  result.setTo(kNoDataHeight);
  for (int y = 0; y < heights.rows; ++y) {
    const float* h = heights.ptr<float>(y);
    const unsigned char* g = grey.ptr<unsigned char>(y);
    float* out = result.ptr<float>(y);
    for (int x = 0; x < heights.cols; ++x)
      if (h[x] != kNoDataHeight && g[x] != 0) out[x] = static_cast<float>(g[x] / scale + lo);
  }
}

struct Tile {
  int x, y, width, height, number;
};

std::vector<Tile> Tiles(int width, int height) {
  std::vector<Tile> tiles;
  int number = 0;
  for (int y = 0; y < height; y += kTileStride)
    for (int x = 0; x < width; x += kTileStride)
      tiles.push_back({x, y, std::min(kTileCells, width - x), std::min(kTileCells, height - y), ++number});
  return tiles;
}

// Markers of a tile joined to the tiles above and left of it: keep the stored values in the top and
// left band of b - 1 cells, take the tile's from 2b - 1 cells on, undecided between.
cv::Mat SeamMarkers(int width, int height, int band) {
  cv::Mat markers(height, width, CV_8U, cv::Scalar(kSeamUndecided));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (y < band - 1 || x < band - 1)
        markers.at<unsigned char>(y, x) = kSeamKeepStored;
      else if (y >= 2 * band - 1 && x >= 2 * band - 1)
        markers.at<unsigned char>(y, x) = kSeamTakeTile;
    }
  }
  return markers;
}

// (1 - w) old + w filtered, w from the seam weights or 0.5; a side without a height gives way.
void Blend(const cv::Mat& old, const cv::Mat& filtered, const cv::Mat& weights, cv::Mat& result) {
  result.create(old.size(), CV_32F);
  for (int y = 0; y < old.rows; ++y) {
    for (int x = 0; x < old.cols; ++x) {
      const float o = old.at<float>(y, x), f = filtered.at<float>(y, x);
      float w = weights.empty() ? 0.5f : weights.at<unsigned char>(y, x) / 255.0f;
      if (o == kNoDataHeight)
        w = 1;
      else if (f == kNoDataHeight)
        w = 0;
      result.at<float>(y, x) = (1 - w) * o + w * f;
    }
  }
}

cv::Mat TileSeamWeights(const cv::Mat& filtered) {
  const int shorter = std::min(filtered.cols, filtered.rows);
  float lo = 0, hi = 0;
  if (shorter < kSeamMinSide || !HeightRange(filtered, lo, hi)) return cv::Mat();
  const int band = std::min((kTileCells - kTileStride) / 3, shorter / 3);
  return WatershedSeamWeights(filtered, lo, hi, SeamMarkers(filtered.cols, filtered.rows, band), band);
}

void SmoothTile(const cv::Mat& a, cv::Mat& b) {
  for (int y = kSmoothTop; y <= a.rows - kSmoothBottom; ++y) {
    for (int x = kSmoothLeft; x <= a.cols - kSmoothRight; ++x) {
      if (a.at<float>(y, x) == kNoDataHeight) continue;
      double sum = 0;
      int count = 0;
      for (int dy : kSampleOffsets) {
        for (int dx : kSampleOffsets) {
          const float v = a.at<float>(y + dy, x + dx);
          if (v == kNoDataHeight) continue;
          sum += v;
          ++count;
        }
      }
      b.at<float>(y, x) = count > 0 ? static_cast<float>(sum / count) : kNoDataHeight;
    }
  }
}

class CGroundFilterRun {
 public:
  CGroundFilterRun(CProgressCtrl* progress, GroundFilterPreviewFunc preview)
      : m_progress(progress), m_preview(preview) {}

  CStatus Run(const fs::path& input, const fs::path& output, float objectSize);

 private:
  CStatus Open(const fs::path& input);
  CStatus Filter(CGridRaster& work, float objectSize);
  CStatus FilterAndJoinTile(const Tile& tile, float cellSize, float objectSize, CGridRaster& work);
  CStatus Smooth(CGridRaster& work, CGridRaster& result);
  // Smooths the filtered grid into a new grid, which then takes the output's name.
  CStatus WriteResult(CGridRaster& work, const fs::path& output);
  void SetRange(int count) {
    if (m_progress != nullptr) m_progress->SetRange32(0, count);
  }
  void SetPos(int position) {
    if (m_progress != nullptr) m_progress->SetPos(position);
  }

  CProgressCtrl* m_progress;
  GroundFilterPreviewFunc m_preview;
  GDALDatasetUniquePtr m_input;
  GridRasterGeometry m_geometry;
  std::string m_projection;
  std::vector<Tile> m_tiles;
};

CStatus CGroundFilterRun::Open(const fs::path& input) {
  std::string refusal;
  {
    CQuietGdalErrors quiet;
    m_input.reset(OpenLocalRaster(input.c_str(), &refusal));
  }
  if (!refusal.empty()) return CStatus::Failed("the DSM " + refusal);
  if (!m_input) return CStatus::Failed("the DSM cannot be opened");
  if (m_input->GetGeoTransform(m_geometry.geoTransform) != CE_None)
    return CStatus::Failed("the DSM has no georeferencing");
  m_geometry.width = m_input->GetRasterXSize();
  m_geometry.height = m_input->GetRasterYSize();
  const char* wkt = m_input->GetProjectionRef();
  m_projection = wkt != nullptr ? wkt : "";
  m_tiles = Tiles(m_geometry.width, m_geometry.height);
  if (m_geometry.width > 0 && m_geometry.height > 0 && m_input->GetRasterCount() > 0) return CStatus::Ok();
  return CStatus::Failed("the DSM has no cells");
}

CStatus CGroundFilterRun::Filter(CGridRaster& work, float objectSize) {
  const float cellSize = static_cast<float>(m_geometry.geoTransform[1]);
  SetRange(static_cast<int>(m_tiles.size()));
  for (const Tile& tile : m_tiles) {
    SetPos(tile.number);
    GRV_PumpMessages();
    if (tile.width < kMinTileCells || tile.height < kMinTileCells) continue;
    CStatus filtered = FilterAndJoinTile(tile, cellSize, objectSize, work);
    if (!filtered) return filtered;
  }
  return CStatus::Ok();
}

// One tile of the DSM filtered and joined to the tiles above and left of it in the work grid.
CStatus CGroundFilterRun::FilterAndJoinTile(const Tile& tile, float cellSize, float objectSize,
                                            CGridRaster& work) {
  ImagePtr dsm(cvCreateImage(cvSize(tile.width, tile.height), IPL_DEPTH_32F, 1));
  const CvRect window = cvRect(tile.x, tile.y, tile.width, tile.height);
  if (!GDALExtractROI(m_input.get(), dsm.get(), &window, kExtractRaw, nullptr))
    return CStatus::Failed("the DSM's cells cannot be read");
  cv::Mat old(tile.height, tile.width, CV_32F);
  CStatus read = work.ReadWindow(tile.x, tile.y, tile.width, tile.height, old.ptr<float>());
  if (!read) return read.Within("the temporary grid");
  ImagePtr filtered(cvCreateImage(cvSize(tile.width, tile.height), IPL_DEPTH_32F, 1));
  FilterTile(dsm.get(), filtered.get(), cellSize, objectSize, kFilterIterations, true);
  if (m_preview != nullptr) {
    int cancel = 0;
    m_preview(dsm.get(), filtered.get(), &cancel);
    if (cancel != 0) return CStatus::Failed("cancelled");
  }
  const cv::Mat heights = cv::cvarrToMat(filtered.get());
  cv::Mat blended;
  Blend(old, heights, TileSeamWeights(heights), blended);
  return work.WriteWindow(tile.x, tile.y, tile.width, tile.height, blended.ptr<float>())
      .Within("the temporary grid");
}

CStatus CGroundFilterRun::Smooth(CGridRaster& work, CGridRaster& result) {
  SetRange(static_cast<int>(m_tiles.size()));
  for (const Tile& tile : m_tiles) {
    SetPos(tile.number);
    GRV_PumpMessages();
    cv::Mat a(tile.height, tile.width, CV_32F), b(tile.height, tile.width, CV_32F);
    CStatus read =
        work.ReadWindow(tile.x, tile.y, tile.width, tile.height, a.ptr<float>()).Within("the temporary grid");
    if (read) read = result.ReadWindow(tile.x, tile.y, tile.width, tile.height, b.ptr<float>());
    if (!read) return read;
    SmoothTile(a, b);
    CStatus written = result.WriteWindow(tile.x, tile.y, tile.width, tile.height, b.ptr<float>());
    if (!written) return written;
  }
  return CStatus::Ok();
}

// Both grids of a run are temporaries of the output (AtomicFile.h), created exclusively: GDAL opens
// its files by name and must not follow a link planted beside the output. The result takes the
// output's name only when complete, replacing a file or a link there; a failed run leaves the
// output as it was.
CStatus CGroundFilterRun::Run(const fs::path& input, const fs::path& output, float objectSize) {
  CStatus opened = Open(input);
  if (!opened) return opened;
  RemoveStaleTemporaries(output.string());  // the grids of runs that were killed
  const fs::path workPath = ClaimTemporaryBeside(output.string());
  if (workPath.empty()) return CStatus::Failed("the temporary grid cannot be created beside the output");
  CGridRaster work;
  CStatus status = work.Create(workPath, m_geometry, false, m_projection).Within("the temporary grid");
  if (status) status = Filter(work, objectSize);
  m_input.reset();
  if (status) status = WriteResult(work, output);
  static_cast<void>(work.Close());  // the temporary grid goes anyway
  std::error_code ignored;
  fs::remove(workPath, ignored);
  SetPos(0);
  GRV_PumpMessages();
  return status;
}

CStatus CGroundFilterRun::WriteResult(CGridRaster& work, const fs::path& output) {
  const fs::path resultPath = ClaimTemporaryBeside(output.string());
  if (resultPath.empty()) return CStatus::Failed("the grid cannot be created beside its output");
  CGridRaster result;
  CStatus status = result.Create(resultPath, m_geometry, false, m_projection);
  if (status) status = Smooth(work, result);
  SetPos(0);
  GRV_PumpMessages();
  if (status) status = result.BuildOverviews(GridOverviewLevels(m_geometry.width, m_geometry.height));
  if (status) status = result.Flush();
  if (status) status = result.Close();
  static_cast<void>(result.Close());  // after a failure: the grid goes below
  std::error_code error;
  if (status) fs::rename(resultPath, output, error);
  if (error) status = CStatus::Failed("the grid cannot take its name: " + error.message());
  if (!status) fs::remove(resultPath, error);
  return status;
}

}  // namespace

void CGridder::m_FilterTile(IplImage* dsm, IplImage* output, float cellSize, float objectSize,
                            int iterations) {
  FilterTile(dsm, output, cellSize, objectSize, iterations, true);
}

void CGridder::m_FilterTile(IplImage* dsm, IplImage* output, float cellSize, float objectSize) {
  FilterTile(dsm, output, cellSize, objectSize, kFilterIterations, false);
}

int CGridder::GroundFilter(CString input, CString output, CString /*secondOutput*/, float objectSize,
                           CProgressCtrl* progress, GroundFilterPreviewFunc preview,
                           GridValueFunc /*unused1*/, GridValueFunc /*unused2*/) {
  CGroundFilterRun run(progress, preview);
  const CStatus status = run.Run(fs::path(input.GetString()), fs::path(output.GetString()), objectSize);
  if (!status) WriteGridLog("Terrain grid %s not completed: %s", output.GetString(), status.Reason().c_str());
  return status ? 1 : 0;
}
