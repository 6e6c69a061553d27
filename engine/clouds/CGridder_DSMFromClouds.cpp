// CGridder: a DSM grid from cloud files, one rasterised tile per file joined along watershed seams.
#include <opencv2/core/core_c.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "engine/clouds/CCloud.h"
#include "engine/clouds/CGridRaster.h"
#include "engine/clouds/CGridder.h"
#include "engine/clouds/GridLog.h"
#include "engine/clouds/GridTypes.h"
#include "engine/clouds/WatershedSeams.h"
#include "engine/common/CStatus.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/mfc/FilePaths.h"
#include "platform/photogrammetry/CPgon.h"
#include "platform/photogrammetry/ImagePtr.h"
#include "platform/tools/GRVTools.h"

using namespace quivane::clouds;
using quivane::CStatus;
namespace fs = std::filesystem;

namespace {

// Holes of a tile are filled in at most this many passes.
constexpr int kTileFillPasses = 64;

constexpr double kLowestStart = 100000.0;
constexpr double kHighestStart = -100000.0;
constexpr int kSpikeLevels = 253;  // grey levels v = 0 ... 252, each with the band v ... v + 8
constexpr int kSpikeBand = 8;
constexpr double kSpikeArea = 64;
constexpr int kSeamMinSide = 60;
constexpr int kSeamRing = 2;
constexpr int kPointsPerPump = 4096;
constexpr const char* kWorldFileName = "grid.tfw";

bool HasGtifExtension(const fs::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".gtif";
}

// The grid: union of the readable headers' rectangles.
struct GridExtent {
  double xmin = std::numeric_limits<double>::max(), xmax = std::numeric_limits<double>::lowest();
  double ymin = std::numeric_limits<double>::max(), ymax = std::numeric_limits<double>::lowest();
  bool any = false;
};

// One file's height tile and its place in the grid.
struct CloudTile {
  cv::Mat heights;  // CV_32F, -9999 where none
  int column = 0, row = 0;
  double lowest = kLowestStart, highest = kHighestStart;
};

class CDSMFromCloudsRun {
 public:
  CDSMFromCloudsRun(double cellSize, CProgressCtrl* progress) : m_cell(cellSize), m_progress(progress) {}
  // A grid that was not completed goes; the file at the output's name stays as it was.
  ~CDSMFromCloudsRun() {
    static_cast<void>(m_grid.Close());
    if (!m_committed && !m_temporary.empty()) RemoveQuietly(m_temporary);
  }
  CDSMFromCloudsRun(const CDSMFromCloudsRun&) = delete;
  CDSMFromCloudsRun& operator=(const CDSMFromCloudsRun&) = delete;
  void SetArea(const CArray<Wml::Point2<double>>* area, const CArray<CArray<Wml::Point2<double>>*>* holes);
  CStatus MeasureFiles(const CStringArray& files);
  CStatus CreateGrid(const fs::path& output);
  void AddFile(const CString& file, bool fillHoles, int index, int count, int* previewData,
               GridPreviewFunc preview);
  CStatus Finish(const fs::path& output);

 private:
  bool Rasterise(const CString& file, CloudTile& tile) const;
  bool ClipToGrid(CloudTile& tile) const;
  void MaskByArea(const cv::Rect& window, cv::Mat& heights) const;
  void Step() {
    if (m_progress != nullptr) m_progress->OffsetPos(1);
    GRV_PumpMessages();
  }

  double m_cell;
  CProgressCtrl* m_progress;
  std::unique_ptr<CPgon> m_area, m_holes;
  GridExtent m_extent;
  GridRasterGeometry m_geometry;
  CGridRaster m_grid;
  // GDAL writes the grid by name: into this new file of ours beside the output, renamed over the
  // output once complete, so that a link under the output's name is replaced, never written through.
  fs::path m_temporary;
  bool m_committed = false;
  CStatus m_writeFailure;  // the first tile whose window could not be read or written: the grid is incomplete
};

void CDSMFromCloudsRun::SetArea(const CArray<Wml::Point2<double>>* area,
                                const CArray<CArray<Wml::Point2<double>>*>* holes) {
  if (area != nullptr) m_area = std::make_unique<CPgon>(area->GetData(), static_cast<int>(area->GetSize()));
  if (holes == nullptr) return;
  for (INT_PTR i = 0; i < holes->GetSize(); ++i) {
    const CArray<Wml::Point2<double>>* hole = (*holes)[i];
    if (hole == nullptr) continue;
    const CPgon polygon(hole->GetData(), static_cast<int>(hole->GetSize()));
    if (!m_holes)
      m_holes = std::make_unique<CPgon>(polygon);
    else
      *m_holes |= polygon;
  }
}

CStatus CDSMFromCloudsRun::MeasureFiles(const CStringArray& files) {
  for (INT_PTR i = 0; i < files.GetSize(); ++i) {
    Step();
    double bounds[6];
    int count = 0;
    if (!CCloud::ReadCloudProp(files[i], bounds, count)) continue;
    m_extent.xmin = std::min(m_extent.xmin, bounds[0]);
    m_extent.xmax = std::max(m_extent.xmax, bounds[1]);
    m_extent.ymin = std::min(m_extent.ymin, bounds[2]);
    m_extent.ymax = std::max(m_extent.ymax, bounds[3]);
    m_extent.any = true;
  }
  return m_extent.any ? CStatus::Ok() : CStatus::Failed("no cloud file's header can be read");
}

CStatus CDSMFromCloudsRun::CreateGrid(const fs::path& output) {
  const double columns = std::trunc((m_extent.xmax - m_extent.xmin) / m_cell);
  const double rows = std::trunc((m_extent.ymax - m_extent.ymin) / m_cell);
  if (!(columns >= 1 && rows >= 1 && columns < std::numeric_limits<int>::max() &&
        rows < std::numeric_limits<int>::max()))
    return CStatus::Failed("the clouds' extent does not span a grid of whole cells");
  m_geometry.width = static_cast<int>(columns);
  m_geometry.height = static_cast<int>(rows);
  const double transform[6] = {m_extent.xmin, m_cell, 0, m_extent.ymax, 0, -m_cell};
  std::copy(transform, transform + 6, m_geometry.geoTransform);
  m_temporary = ClaimTemporaryBeside(output.string());
  if (m_temporary.empty()) return CStatus::Failed("the grid cannot be created");
  return m_grid.Create(m_temporary, m_geometry, false);
}

// The file's points into a tile snapped to the grid: a point goes to the nearest cell of its
// coordinates relative to the file's corner, a later point replacing an earlier one; negative
// heights are left out.
bool CDSMFromCloudsRun::Rasterise(const CString& file, CloudTile& tile) const {
  double bounds[6];
  const auto cloud = vtkSmartPointer<vtkPolyData>::Take(CCloud::ReadPolyDataFromCloud(file, 1, bounds));
  if (!cloud) return false;
  const int width = static_cast<int>((bounds[1] - bounds[0]) / m_cell);
  const int height = static_cast<int>((bounds[3] - bounds[2]) / m_cell);
  if (width < 1 || height < 1) return false;
  tile.column = static_cast<int>((bounds[0] - m_extent.xmin) / m_cell);
  tile.row = static_cast<int>((m_extent.ymax - bounds[3]) / m_cell);
  tile.heights.create(height, width, CV_32F);
  tile.heights.setTo(kNoDataHeight);

  double own[6];
  cloud->GetBounds(own);
  vtkPoints* points = cloud->GetPoints();
  const vtkIdType count = points != nullptr ? points->GetNumberOfPoints() : 0;
  for (vtkIdType i = 0; i < count; ++i) {
    if (i % kPointsPerPump == 0) GRV_PumpMessages();
    double p[3];
    points->GetPoint(i, p);
    const double column = std::nearbyint(p[0] / m_cell), row = std::nearbyint((own[3] - p[1]) / m_cell);
    const double z = bounds[4] + p[2];
    if (!(z >= 0) || !(column >= 0 && column < width && row >= 0 && row < height)) continue;
    tile.heights.at<float>(static_cast<int>(row), static_cast<int>(column)) = static_cast<float>(z);
    tile.lowest = std::min(tile.lowest, z);
    tile.highest = std::max(tile.highest, z);
  }
  return true;
}

// Grey levels of the tile's height range (0 where no height, and everywhere for a flat tile).
cv::Mat GreyLevels(const CloudTile& tile) {
  const double scale = tile.highest > tile.lowest ? 255.0 / (tile.highest - tile.lowest) : 0.0;
  cv::Mat grey;
  tile.heights.convertTo(grey, CV_8U, scale, -tile.lowest * scale);
  grey.setTo(0, tile.heights == kNoDataHeight);
  return grey;
}

// Clears the patches of cells within 8 grey levels of each other whose outer contour encloses
// less than 64 cells.
void RemoveSpikes(CloudTile& tile) {
  const cv::Mat grey = GreyLevels(tile);
  cv::Mat spikes = cv::Mat::zeros(grey.size(), CV_8U);
  for (int v = 0; v < kSpikeLevels; ++v) {
    cv::Mat level;
    cv::inRange(grey, cv::Scalar(v), cv::Scalar(v + kSpikeBand), level);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(level, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    for (const std::vector<cv::Point>& contour : contours)
      if (std::fabs(cv::contourArea(contour)) < kSpikeArea)
        cv::fillPoly(spikes, std::vector<std::vector<cv::Point>>{contour}, cv::Scalar(255));
  }
  tile.heights.setTo(kNoDataHeight, spikes);
}

// Seam weights of a tile joined to anything the grid holds around it: the stored values keep a ring
// of 2 cells, the tile takes the cells at least m cells inside.
cv::Mat SeamWeights(const CloudTile& tile) {
  const int shorter = std::min(tile.heights.cols, tile.heights.rows);
  if (shorter < kSeamMinSide) return cv::Mat();
  const int m = std::max(3, static_cast<int>(std::lround(shorter * 0.25 * 0.25 * 3)));
  cv::Mat markers(tile.heights.size(), CV_8U);
  for (int y = 0; y < markers.rows; ++y) {
    for (int x = 0; x < markers.cols; ++x) {
      const int edge = std::min({x, y, markers.cols - 1 - x, markers.rows - 1 - y});
      markers.at<unsigned char>(y, x) = edge < kSeamRing ? kSeamKeepStored
                                        : edge < m       ? kSeamUndecided
                                                         : kSeamTakeTile;
    }
  }
  int aperture = m / 3;
  if (aperture % 2 == 0) --aperture;
  return WatershedSeamWeights(tile.heights, tile.lowest, tile.highest, markers, std::max(aperture, 1));
}

float Weight(const cv::Mat& weights, int x, int y) {
  return weights.empty() ? 0.5f : weights.at<unsigned char>(y, x) / 255.0f;
}

// First join: the tile's heights over the stored ones, negative or missing values giving way.
void JoinTile(const cv::Mat& stored, const cv::Mat& weights, cv::Mat& tile) {
  for (int y = 0; y < tile.rows; ++y) {
    for (int x = 0; x < tile.cols; ++x) {
      const float o = stored.at<float>(y, x), n = tile.at<float>(y, x);
      if (n == kNoDataHeight || n < 0)
        tile.at<float>(y, x) = o;
      else if (!(o == kNoDataHeight || o < 0))
        tile.at<float>(y, x) = (1 - Weight(weights, x, y)) * o + Weight(weights, x, y) * n;
    }
  }
}

void BlendIntoWindow(const cv::Mat& tile, const cv::Mat& weights, cv::Mat& window) {
  for (int y = 0; y < tile.rows; ++y) {
    GRV_PumpMessages();
    for (int x = 0; x < tile.cols; ++x) {
      const float t = tile.at<float>(y, x);
      if (t == kNoDataHeight) continue;
      float& w = window.at<float>(y, x);
      const float share = w == kNoDataHeight ? 1.0f : Weight(weights, x, y);
      w = w == kNoDataHeight ? t : (1 - share) * w + share * t;
    }
  }
}

// Only the part of the tile inside the grid is joined; false when no part is.
bool CDSMFromCloudsRun::ClipToGrid(CloudTile& tile) const {
  const cv::Rect inside = cv::Rect(tile.column, tile.row, tile.heights.cols, tile.heights.rows) &
                          cv::Rect(0, 0, m_geometry.width, m_geometry.height);
  if (inside.empty()) return false;
  tile.heights = tile.heights(inside - cv::Point(tile.column, tile.row)).clone();
  tile.column = inside.x;
  tile.row = inside.y;
  return true;
}

// Clears the cells of the grid's window outside the area or inside the holes, each tested at its
// upper-left corner.
void CDSMFromCloudsRun::MaskByArea(const cv::Rect& window, cv::Mat& heights) const {
  if (!m_area && !m_holes) return;
  for (int y = 0; y < heights.rows; ++y) {
    const double cy = m_extent.ymax - (window.y + y) * m_cell;
    for (int x = 0; x < heights.cols; ++x) {
      const double cx = m_extent.xmin + (window.x + x) * m_cell;
      if ((m_area && !m_area->PtInPolygon(cx, cy)) || (m_holes && m_holes->PtInPolygon(cx, cy)))
        heights.at<float>(y, x) = kNoDataHeight;
    }
  }
}

void CDSMFromCloudsRun::AddFile(const CString& file, bool fillHoles, int index, int count, int* previewData,
                                GridPreviewFunc preview) {
  Step();
  CloudTile tile;
  if (!Rasterise(file, tile)) return;
  RemoveSpikes(tile);
  if (!ClipToGrid(tile)) return;
  const cv::Rect inside(tile.column, tile.row, tile.heights.cols, tile.heights.rows);

  cv::Mat window(inside.height, inside.width, CV_32F);
  CStatus read = m_grid.ReadWindow(inside.x, inside.y, inside.width, inside.height, window.ptr<float>());
  if (!read) {
    if (m_writeFailure) m_writeFailure = read.Within(file.GetString());  // the first one tells
    return;
  }
  const cv::Mat weights = SeamWeights(tile);
  JoinTile(window, weights, tile.heights);
  if (fillHoles) {
    IplImage image = cvIplImage(tile.heights);
    if (ImagePtr filled{CGridder::FillHoles32f(&image, m_cell, kTileFillPasses)})
      cv::cvarrToMat(filled.get()).copyTo(tile.heights);
  }
  BlendIntoWindow(tile.heights, weights, window);  // the join left `window` as read
  MaskByArea(inside, window);
  CStatus written = m_grid.WriteWindow(inside.x, inside.y, inside.width, inside.height, window.ptr<float>());
  if (!written) {
    if (m_writeFailure) m_writeFailure = written.Within(file.GetString());  // the first one tells
    return;
  }
  if (preview != nullptr) {
    IplImage image = cvIplImage(window);
    preview(&image, previewData, index, count);
  }
}

CStatus CDSMFromCloudsRun::Finish(const fs::path& output) {
  if (m_progress != nullptr) m_progress->SetPos(0);
  CStatus written = m_grid.BuildOverviews(GridOverviewLevels(m_geometry.width, m_geometry.height));
  if (written) written = m_grid.Flush();
  const CStatus closed = m_grid.Close();
  if (!m_writeFailure) return m_writeFailure;
  if (!written) return written;
  if (!closed) return closed;
  std::error_code error;
  fs::rename(m_temporary, output, error);
  if (error) return CStatus::Failed("the grid cannot replace " + output.string() + ": " + error.message());
  m_committed = true;
  const double values[6] = {m_cell, 0, 0, -m_cell, m_extent.xmin, m_extent.ymax};
  std::string world;
  for (double v : values) {
    char line[64];
    std::snprintf(line, sizeof line, "%.6lf\n", v);
    world += line;
  }
  const bool ok = WriteFileAtomically((output.parent_path() / kWorldFileName).string(), world);
  return ok ? CStatus::Ok() : CStatus::Failed("the world file cannot be written");
}

// The grid of the cloud files, or why there is none.
CStatus BuildDSMGrid(CStringArray* files, const fs::path& outputPath, double cellSize,
                     const CArray<Wml::Point2<double>>* area,
                     const CArray<CArray<Wml::Point2<double>>*>* holes, bool fillHoles,
                     CProgressCtrl* progress, int* previewData, GridPreviewFunc preview) {
  if (files == nullptr) return CStatus::Failed("no file list was given");
  if (!HasGtifExtension(outputPath)) return CStatus::Failed("the output's name does not end in \".gtif\"");
  if (!(cellSize > 0)) return CStatus::Failed("the cell size is not a positive number");
  CDSMFromCloudsRun run(cellSize, progress);
  run.SetArea(area, holes);
  const int count = static_cast<int>(files->GetSize());
  if (progress != nullptr) {
    progress->SetRange32(0, 2 * count);
    progress->SetPos(0);
  }
  CStatus status = run.MeasureFiles(*files);
  if (status) status = run.CreateGrid(outputPath);
  if (!status) {
    if (progress != nullptr) progress->SetPos(0);
    return status;
  }
  for (int i = 0; i < count; ++i) run.AddFile((*files)[i], fillHoles, i, count, previewData, preview);
  return run.Finish(outputPath);
}

}  // namespace

int CGridder::DSMGridFromCloudFiles(CStringArray* files, CString output, double cellSize,
                                    CArray<Wml::Point2<double>>* area,
                                    CArray<CArray<Wml::Point2<double>>*>* holes, int fillHoles,
                                    CProgressCtrl* progress, int* previewData, GridPreviewFunc preview,
                                    GridValueFunc /*unused1*/, GridValueFunc /*unused2*/) {
  const CStatus status = BuildDSMGrid(files, fs::path(output.GetString()), cellSize, area, holes,
                                      fillHoles != 0, progress, previewData, preview);
  if (!status) WriteGridLog("DSM grid %s not completed: %s", output.GetString(), status.Reason().c_str());
  return status ? 1 : 0;
}
