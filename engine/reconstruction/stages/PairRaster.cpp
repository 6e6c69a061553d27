// From the disparity of one stereo pair to that pair's height raster over the tile.
#include "engine/reconstruction/stages/PairRaster.h"

#include <opencv2/core/core_c.h>
#include <vtkDelaunay2D.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/core.hpp>

#include "engine/clouds/CGridder.h"
#include "engine/common/ImageRows.h"
#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/SharedFlag.h"
#include "engine/reconstruction/TileFootprint.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/reconstruction/stages/OutlierRemoval.h"
#include "engine/reconstruction/stages/PairDisparity.h"
#include "engine/reconstruction/stages/PolyDataToDEM.h"
#include "engine/reconstruction/stages/RectifiedPair.h"
#include "engine/reconstruction/stages/RowTeam.h"
#include "platform/delaunay/DLVDelaunay2D.h"
#include "platform/photogrammetry/COrientation.h"
#include "platform/photogrammetry/CStereoCollinearity.h"

namespace {

using quivane::FloatRow;

// Disparity probes of the height direction: 50 pixels, halved while the rays miss.
constexpr double kDirectionProbe = 50.0;
// Fewest points of a pair, as a share of its sample positions, unless the template sets a minimum.
constexpr double kMinPointShare = 0.075;
// Samples keep this far from the window's edges and their right pixels from the right image's.
constexpr int kWindowMargin = 3;
constexpr double kRightMargin = 10.0;
// Longest triangle edge of the triangulation, in cells.
constexpr double kMaxEdgeCells = 5.0;
constexpr double kStatisticalMultiplier = 2.0;
constexpr double kDroppedPercentage = 2.0;
constexpr int kRefreshRows = 50;
constexpr int kPointRefreshRows = 10;

// Whether a grey image (of any depth) is not 0 at a pixel; never beyond the image (the census
// images are padded wider than the grey ones).
bool HasContent(const IplImage* grey, int x, int y) {
  if (x < 0 || y < 0 || x >= grey->width || y >= grey->height) return false;
  const char* row = grey->imageData + y * grey->widthStep;
  if (grey->depth == IPL_DEPTH_32F) return reinterpret_cast<const float*>(row)[x] != 0.0f;
  if (grey->depth == IPL_DEPTH_64F) return reinterpret_cast<const double*>(row)[x] != 0.0;
  switch (grey->depth & 255) {  // integer samples of any sign: only the bits count
    case 16:
      return reinterpret_cast<const uint16_t*>(row)[x] != 0;
    case 32:
      return reinterpret_cast<const uint32_t*>(row)[x] != 0;
    default:
      return row[x] != 0;
  }
}

const uchar* ByteRow(const IplImage* image, int y) {
  return reinterpret_cast<const uchar*>(image->imageData + static_cast<std::ptrdiff_t>(y) * image->widthStep);
}

// The disparity at a sub-pixel position, bilinear between the four pixels around it (edges
// replicated), as OpenCV's sub-pixel rectangle of one pixel gives it; NaN when a pixel that weighs
// in has no disparity (the no-data value or NaN), so that a sample next to a hole is dropped.
float Bilinear(const IplImage* image, double x, double y) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = static_cast<float>(x - x0), fy = static_cast<float>(y - y0);
  auto at = [image](int column, int row) {
    column = std::clamp(column, 0, image->width - 1);
    row = std::clamp(row, 0, image->height - 1);
    return FloatRow(image, row)[column];
  };
  const float weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  const float values[4] = {at(x0, y0), at(x0 + 1, y0), at(x0, y0 + 1), at(x0 + 1, y0 + 1)};
  float sum = 0.0f;
  for (int i = 0; i < 4; ++i) {
    if (weights[i] == 0.0f) continue;
    if (values[i] == kNoDataHeight || std::isnan(values[i])) return std::numeric_limits<float>::quiet_NaN();
    sum += weights[i] * values[i];
  }
  return sum;
}

// The disparity of a pixel (no edge replication: outside is no disparity).
float PixelDisparity(const IplImage* image, int x, int y) {
  if (x < 0 || y < 0 || x >= image->width || y >= image->height) return kNoDataHeight;
  return FloatRow(image, y)[x];
}

// Whether the square of `radius` around (x, y) lies inside the grey image with content everywhere
// (a radius of 0 asks nothing).
bool BlockHasContent(const IplImage* grey, int x, int y, int radius) {
  if (radius <= 0) return true;
  if (x - radius < 0 || y - radius < 0 || x + radius >= grey->width || y + radius >= grey->height)
    return false;
  for (int v = y - radius; v <= y + radius; ++v)
    for (int u = x - radius; u <= x + radius; ++u)
      if (!HasContent(grey, u, v)) return false;
  return true;
}

// The disparities of the square of `radius` around (x, y) below lo or above hi (bounds taken in
// single precision, as the disparities are); a missing disparity (no-data value, NaN) counts.
int OutOfRangeAround(const IplImage* disparity, int x, int y, int radius, double lo, double hi) {
  const float low = static_cast<float>(lo), high = static_cast<float>(hi);
  int count = 0;
  for (int u = x - radius; u <= x + radius; ++u)
    for (int v = y - radius; v <= y + radius; ++v) {
      const float value = PixelDisparity(disparity, u, v);
      if (!(value >= low && value <= high)) ++count;
    }
  return count;
}

// Refreshes the drawing every `rows` rows, on the first thread of a row team only.
void RefreshEvery(int row, int rows, bool pumpOnly, const CTileTrace& trace) {
  if (row % rows != 0 || !IsTeamLeader()) return;
  if (pumpOnly)
    trace.Pump();
  else
    trace.Refresh();
}

// No disparity wherever the scaled value is 0 or either image lacks content ("InvalidateDisparityRows").
void InvalidateDisparityRows(PairDisparity& disparity, const PairRasterSettings& settings,
                             const CTileTrace& trace) {
  const int threads = std::max(1, settings.rowThreads);
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
  for (int y = 0; y < disparity.disparity->height; ++y) {
    RefreshEvery(y, kRefreshRows, settings.census, trace);
    float* row = FloatRow(disparity.disparity, y);
    const uchar* scaled = ByteRow(disparity.scaled, y);
    for (int x = 0; x < disparity.disparity->width; ++x)
      if (scaled[x] == 0 || !HasContent(disparity.greyLeft, x, y) || !HasContent(disparity.greyRight, x, y))
        row[x] = kNoDataHeight;
  }
}

// Spike cleaning: small islands of the scaled disparity become 0, and every pixel whose scaled
// value is 0 or that lacks content in either image loses its disparity.
void CleanSpikes(PairDisparity& disparity, const PairRasterSettings& settings, CTileTrace& trace) {
  const bool cleans = settings.spikeArea.cleaning == SpikeCleaning::kBelowArea;
  if (settings.census && !cleans) return;
  if (cleans) {
    CGridder::CleanSpikes(disparity.scaled, settings.spikeArea.pixels);
    if (!settings.census) trace.Step("CGridder::CleanSpikes");
  }
  InvalidateDisparityRows(disparity, settings, trace);
  if (settings.census) {
    trace.Step("CGridder::CleanSpikes");
  } else {
    trace.Step("Spikes Filtered");
    trace.Step("Spikes Filtered on low texturing");
  }
}

// Filled pixels get the disparity their scaled value stands for ("RestoreFilledDisparityRows").
void RestoreFilledDisparityRows(PairDisparity& disparity, const IplImage* filled,
                                const PairRasterSettings& settings, const CTileTrace& trace) {
  const int threads = std::max(1, settings.rowThreads);
  const double scale = disparity.scale, dmin = disparity.dmin;
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
  for (int y = 0; y < disparity.disparity->height; ++y) {
    RefreshEvery(y, kRefreshRows, settings.census, trace);
    float* row = FloatRow(disparity.disparity, y);
    const uchar* scaled = ByteRow(disparity.scaled, y);
    const uchar* fill = ByteRow(filled, y);
    for (int x = 0; x < disparity.disparity->width; ++x)
      if (scaled[x] == 0 && fill[x] != 0 && HasContent(disparity.greyLeft, x, y) &&
          HasContent(disparity.greyRight, x, y))
        row[x] = static_cast<float>(fill[x] / scale + dmin);
  }
}

// Hole filling of the scaled disparity inside the content mask; filled pixels get the disparity
// their scaled value stands for.
void FillHoles(PairDisparity& disparity, int direction, const PairRasterSettings& settings,
               CTileTrace& trace) {
  IplImage* filled = nullptr;
  if (settings.fillHoles) {
    // The gridder keeps no state between calls; variants that serialise it across tiles give a lock.
    std::unique_lock<std::mutex> lock;
    if (settings.holeFillingLock) lock = std::unique_lock<std::mutex>(*settings.holeFillingLock);
    filled = CGridder::FillHoles(disparity.scaled, disparity.contentMask, direction);
    if (!settings.census) trace.Step("CGridder::FillHoles");
  } else if (!settings.census) {
    filled = cvCloneImage(disparity.scaled);
  }
  cvReleaseImage(&disparity.contentMask);
  if (!filled) return;
  trace.Pump();
  RestoreFilledDisparityRows(disparity, filled, settings, trace);
  trace.Pump();
  cvReleaseImage(&filled);
  trace.Step("Holes Filled");
}

// What the sample loop reads for every sample of one pair.
struct SampleContext {
  const PairRayIntersection& rays;
  const RectifiedPair& pair;
  const PairDisparity& disparity;
  const TileFootprint& footprint;
  const PairRasterSettings& settings;
  const PairSampleFilter& filter;
  bool withColours;
};

// The point of one sample position, when every test passes: ground point relative to the
// footprint's origin, and the left window's colour (red, green, blue) when asked.
bool SamplePoint(const SampleContext& c, int x, int y, double point[3], unsigned char colour[3]) {
  const RectifiedPair& pair = c.pair;
  const PairDisparity& disparity = c.disparity;
  const double lo = disparity.minDisparity, hi = disparity.minDisparity + disparity.numDisparities;
  const IplImage* grey = disparity.greyLeft;
  const cv::Point2d p(x + 0.5, y + 0.5);
  const cv::Point2d r = pair.LeftToRectified(p);
  if (!(r.x >= 0 && r.x <= grey->width - 1 && r.y >= 0 && r.y <= grey->height - 1)) return false;
  const int iu = static_cast<int>(std::lround(r.x)), iv = static_cast<int>(std::lround(r.y));
  if (!HasContent(grey, iu, iv) || !BlockHasContent(grey, iu, iv, c.settings.contentBlockRadius))
    return false;
  const double d = Bilinear(disparity.disparity, r.x, r.y);
  if (!(d > lo && d <= hi)) return false;  // also NaN and -9999
  if (c.settings.maxOutOfRangeNeighbours >= 0 &&
      OutOfRangeAround(disparity.disparity, iu, iv, c.settings.contentBlockRadius, lo, hi) >
          c.settings.maxOutOfRangeNeighbours)
    return false;
  if (c.settings.nearestDisparityTest) {
    const double nearest = PixelDisparity(disparity.disparity, iu, iv);
    if (!(nearest >= lo && nearest <= hi)) return false;
  }
  const cv::Point2d right = pair.RectifiedToRight(cv::Point2d(r.x - d, r.y));
  if (!(right.x >= kRightMargin && right.x <= pair.rightWidth - kRightMargin && right.y >= kRightMargin &&
        right.y <= pair.rightHeight - kRightMargin))
    return false;
  Wml::Point3<double> ground;
  if (!c.rays(Wml::Point2<double>(p.x, p.y), Wml::Point2<double>(right.x, right.y), ground)) return false;
  // The sample's pixel of the left window (turned with it when turned).
  long wx = 0, wy = 0;
  if (pair.turned) {
    const cv::Point2d window = pair.LeftToWindow(p);
    wx = std::lround(window.x), wy = std::lround(window.y);
  } else {
    wx = static_cast<long>((p.x - pair.x0L) / pair.factor),
    wy = static_cast<long>((p.y - pair.y0L) / pair.factor);
  }
  const IplImage* window = pair.leftWindow;
  if (window && (wx < 0 || wy < 0 || wx >= window->width || wy >= window->height)) return false;
  if (c.filter) {
    PairSample sample;
    sample.ground = ground;
    sample.measured = disparity.scaled && ByteRow(disparity.scaled, iv)[iu] != 0;
    if (!c.filter(sample)) return false;
  }
  point[0] = ground.X() - c.footprint.origin[0];
  point[1] = ground.Y() - c.footprint.origin[1];
  point[2] = ground.Z() - c.footprint.origin[2];
  if (c.withColours && window) {
    const uchar* pixel = ByteRow(window, static_cast<int>(wy)) + wx * window->nChannels;
    colour[0] = pixel[2], colour[1] = pixel[1], colour[2] = pixel[0];
  }
  return true;
}

// The sample rows and columns of the left window (every `step` pixels, 3 pixels inside it).
std::vector<int> SampleLines(int origin, int size, double step) {
  std::vector<int> lines;
  for (int v = origin + kWindowMargin; v < origin + size - kWindowMargin; v = static_cast<int>(v + step))
    lines.push_back(v);
  return lines;
}

}  // namespace

// The sample rows dealt to `threads` threads in turn, listed thread by thread: a static split of the
// list gives every thread every threads-th row, and joining the threads' points in thread order
// keeps the list's order.
std::vector<int> DealSampleRows(const std::vector<int>& rows, int threads) {
  std::vector<int> list;
  list.reserve(rows.size());
  for (int t = 0; t < threads; ++t)
    for (size_t k = static_cast<size_t>(t); k < rows.size(); k += static_cast<size_t>(threads))
      list.push_back(rows[k]);
  return list;
}

namespace {

// The points of one sample row: coordinates, and colours when the pair's points carry them.
struct RowPoints {
  std::vector<double> xyz;
  std::vector<unsigned char> rgb;
};

// The points of sample row y, column by column, appended to `mine` (black where the sample has no
// colour); `beforeSample` runs before each sample.
template <typename BeforeSample>
void SampleRow(const SampleContext& c, int y, const std::vector<int>& columns, bool keepColours,
               BeforeSample&& beforeSample, RowPoints& mine) {
  for (int x : columns) {
    beforeSample();
    double point[3];
    unsigned char colour[3] = {0, 0, 0};
    if (!SamplePoint(c, x, y, point, colour)) continue;
    mine.xyz.insert(mine.xyz.end(), point, point + 3);
    if (keepColours) mine.rgb.insert(mine.rgb.end(), colour, colour + 3);
  }
}

void AppendRowPoints(const RowPoints& mine, PairPoints& out) {
  for (size_t i = 0; i < mine.xyz.size(); i += 3) out.points->InsertNextPoint(&mine.xyz[i]);
  if (out.colours)
    for (size_t i = 0; i < mine.rgb.size(); i += 3) out.colours->InsertNextTypedTuple(&mine.rgb[i]);
}

// The intersection on the calling thread, row by row.
void IntersectRowsInTurn(const SampleContext& c, const std::vector<int>& rows,
                         const std::vector<int>& columns, const CTileTrace& trace, PairPoints& out) {
  const auto nothingBefore = [] {};  // the drawing is refreshed between rows
  RowPoints mine;
  for (size_t row = 0; row < rows.size(); ++row) {
    if (row % kPointRefreshRows == 0) trace.Refresh();
    mine.xyz.clear();
    mine.rgb.clear();
    SampleRow(c, rows[row], columns, out.colours != nullptr, nothingBefore, mine);
    AppendRowPoints(mine, out);
  }
}

// The row-parallel intersection ("IntersectSampleRows"): the rows dealt to the threads in turn, each
// row's points kept apart and joined in row order, so that the cloud is the one of a single thread
// whatever the team's size (its triangulation depends on the points' order).
void IntersectSampleRows(const SampleContext& c, const std::vector<int>& rows,
                         const std::vector<int>& columns, int threads, const CTileTrace& trace,
                         PairPoints& out) {
  std::vector<int> indices(rows.size());
  for (size_t k = 0; k < rows.size(); ++k) indices[k] = static_cast<int>(k);
  const std::vector<int> dealt = DealSampleRows(indices, threads);
  std::vector<RowPoints> perRow(rows.size());
  const bool keepColours = out.colours != nullptr;
  const auto pumpOnLeader = [&trace] {
    if (IsTeamLeader()) trace.Pump();
  };
#pragma omp parallel for schedule(static) num_threads(threads)
  for (size_t k = 0; k < dealt.size(); ++k) {
    const size_t row = static_cast<size_t>(dealt[k]);
    RowPoints& mine = perRow[row];
    try {
      SampleRow(c, rows[row], columns, keepColours, pumpOnLeader, mine);
    } catch (...) {
      mine = RowPoints();  // nothing leaves a team's thread: a row without memory gives no point
    }
  }
  for (const RowPoints& mine : perRow) AppendRowPoints(mine, out);
}

using PolyDataPtr = vtkSmartPointer<vtkPolyData>;

// The cloud without its outliers (the cloud itself when the rule removes none), or null when none
// remains.
PolyDataPtr RemoveOutliers(vtkPolyData* cloud, const PairRasterSettings& settings) {
  const PairOutlierRule& rule = settings.outliers;
  switch (rule.method) {
    case PairOutlierMethod::kStatistical:
      return PolyDataPtr::Take(StatisticalOutlierRemoval(cloud, kStatisticalMultiplier, 0));
    case PairOutlierMethod::kNone:
      return cloud;
    case PairOutlierMethod::kPercentile:
      return PolyDataPtr::Take(
          StatisticalOutlierRemoval_Perc(cloud, settings.cellSize, kDroppedPercentage, 0));
    case PairOutlierMethod::kMinNeighbours:
      break;
  }
  return PolyDataPtr::Take(
      CleanOutliers(cloud, settings.cellSize, settings.outlierRadius, rule.minNeighbours, 0));
}

// A triangulation of the cloud in plan, or null: Delvane's, or VTK's with an alpha of 5 cells.
PolyDataPtr Triangulate(vtkPolyData* cloud, const PairRasterSettings& settings) {
  const double limit = kMaxEdgeCells * settings.cellSize;
  if (settings.triangulator == PairTriangulator::kDelvane)
    return PolyDataPtr::Take(DLV_Delaunay2D(cloud, limit, 0));
  vtkNew<vtkDelaunay2D> delaunay;
  delaunay->SetInputData(cloud);
  delaunay->SetAlpha(limit);
  delaunay->Update();
  const auto triangles = PolyDataPtr::New();
  triangles->ShallowCopy(delaunay->GetOutput());
  if (triangles->GetNumberOfPolys() == 0) return nullptr;
  return triangles;
}

}  // namespace

PairOutlierRule OutlierRuleFromSetting(int outlierMinPoints, bool percentileFilter) {
  PairOutlierRule rule;
  switch (outlierMinPoints) {
    case -2:
      rule.method = PairOutlierMethod::kStatistical;
      break;
    case -3:
      rule.method = PairOutlierMethod::kNone;
      break;
    case -4:
      if (percentileFilter) rule.method = PairOutlierMethod::kPercentile;
      break;
    default:
      rule.minNeighbours = std::max(0, outlierMinPoints);
      break;
  }
  return rule;
}

SpikeAreaRule SpikeAreaRuleFromSetting(int minArea) {
  SpikeAreaRule rule;
  if (minArea == 0)
    rule.cleaning = SpikeCleaning::kNone;
  else
    rule.pixels = minArea < 0 ? kDefaultSpikeArea : minArea;
  return rule;
}

PairRayIntersection CollinearityRays(const fenx::COrientation& left, const fenx::COrientation& right) {
  const fenx::CStereoCollinearity rays(&left, &right);
  return [rays](const Wml::Point2<double>& l, const Wml::Point2<double>& r, Wml::Point3<double>& ground) {
    return rays.Intersect(l, r, ground) != 0;
  };
}

PairPoints::PairPoints() : points(vtkPoints::New()) {}

PairPoints::~PairPoints() {
  points->Delete();
  if (colours) colours->Delete();
}

TileRasters::~TileRasters() {
  for (IplImage*& raster : rasters) cvReleaseImage(&raster);
}

std::string TileRasters::NoRasterReason() const {
  if (pairFailures.empty()) return "no pair was tried";
  std::string reason = "no pair gave heights (";
  for (size_t i = 0; i < pairFailures.size(); ++i) reason += (i ? "; " : "") + pairFailures[i];
  return reason + ")";
}

int HeightDirection(const fenx::COrientation& left, const fenx::COrientation& right,
                    const RectifiedPair& pair) {
  return HeightDirection(CollinearityRays(left, right), pair);
}

int HeightDirection(const PairRayIntersection& rays, const RectifiedPair& pair) {
  const cv::Point2d centre((pair.Wf + 2.0 * pair.x0L) * 0.5, (pair.H + 2.0 * pair.y0L) * 0.5);
  const cv::Point2d r = pair.LeftToRectified(centre);
  const Wml::Point2<double> c(centre.x, centre.y);
  for (double probe = kDirectionProbe; probe >= 1.0; probe /= 2) {
    // The right pixels of the disparities -probe and +probe.
    const cv::Point2d minus = pair.RectifiedToRight(cv::Point2d(r.x + probe, r.y));
    const cv::Point2d plus = pair.RectifiedToRight(cv::Point2d(r.x - probe, r.y));
    Wml::Point3<double> atMinus, atPlus;
    if (rays(c, Wml::Point2<double>(minus.x, minus.y), atMinus) &&
        rays(c, Wml::Point2<double>(plus.x, plus.y), atPlus))
      return atPlus.Z() <= atMinus.Z() ? 1 : 0;
  }
  return -1;
}

bool MakePairRaster(int pairNumber, const fenx::COrientation& left, const fenx::COrientation& right,
                    RectifiedPair& pair, PairDisparity& disparity, const TileFootprint& footprint,
                    const PairRasterSettings& settings, const int* cancel, TileRasters& tile,
                    CTileTrace& trace) {
  return MakePairRaster(pairNumber, CollinearityRays(left, right), pair, disparity, footprint, settings,
                        cancel, tile, trace);
}

bool MakePairRaster(int pairNumber, const PairRayIntersection& rays, RectifiedPair& pair,
                    PairDisparity& disparity, const TileFootprint& footprint,
                    const PairRasterSettings& settings, const int* cancel, TileRasters& tile,
                    CTileTrace& trace) {
  return PairToRaster(pairNumber, rays, pair, disparity, footprint, settings, cancel, tile, trace) ==
         PairRasterResult::kRaster;
}

void CleanPairDisparity(PairDisparity& disparity, int direction, const PairRasterSettings& settings,
                        CTileTrace& trace) {
  if (!disparity.disparity || !disparity.scaled) return;
  if (!settings.cleanDisparity) {
    InvalidateDisparityRows(disparity, settings, trace);
    cvReleaseImage(&disparity.contentMask);
    return;
  }
  CleanSpikes(disparity, settings, trace);
  FillHoles(disparity, direction, settings, trace);
}

void IntersectPairSamples(const PairRayIntersection& rays, const RectifiedPair& pair,
                          const PairDisparity& disparity, const TileFootprint& footprint,
                          const PairRasterSettings& settings, const PairSampleFilter& filter,
                          bool withColours, const CTileTrace& trace, PairPoints& out) {
  if (withColours && !out.colours) {
    out.colours = vtkUnsignedCharArray::New();
    out.colours->SetName("RGB");
    out.colours->SetNumberOfComponents(3);
  }
  if (!disparity.disparity || !disparity.greyLeft) return;
  const SampleContext context{rays, pair, disparity, footprint, settings, filter, withColours};
  const double step = std::max(1.0, settings.pointStep);
  const std::vector<int> rows = SampleLines(pair.y0L, pair.H, step);
  const std::vector<int> columns = SampleLines(pair.x0L, pair.Wf, step);
  out.positions += static_cast<int64_t>(rows.size()) * static_cast<int64_t>(columns.size());
  if (settings.rowThreads > 1)
    IntersectSampleRows(context, rows, columns, settings.rowThreads, trace, out);
  else
    IntersectRowsInTurn(context, rows, columns, trace, out);
}

vtkPolyData* NewPairCloud(const PairPoints& points) {
  vtkPolyData* cloud = vtkPolyData::New();
  cloud->SetPoints(points.points);
  if (points.colours && points.colours->GetNumberOfTuples() == points.points->GetNumberOfPoints())
    cloud->GetPointData()->SetScalars(points.colours);
  return cloud;
}

PairRasterResult RasterisePairPoints(int pairNumber, PairPoints& points, const TileFootprint& footprint,
                                     const PairRasterSettings& settings, const int* cancel, TileRasters& tile,
                                     CTileTrace& trace) {
  if (ReadSharedFlag(cancel) == 1) {
    tile.NotePairFailure("cancelled");
    return PairRasterResult::kCancelled;
  }
  if (settings.removeOutliers) {
    const int64_t base = settings.minimumBase > 0 ? settings.minimumBase : points.positions;
    const PairOutlierRule& rule = settings.outliers;
    const int64_t minimum = rule.method == PairOutlierMethod::kMinNeighbours && rule.minNeighbours >= 1
                                ? rule.minNeighbours
                                : static_cast<int64_t>(static_cast<double>(base) * kMinPointShare);
    const int64_t count = points.points->GetNumberOfPoints();
    if (count < minimum) {
      tile.NotePairFailure("too few points (" + std::to_string(count) + " of " + std::to_string(minimum) +
                           " needed)");
      return PairRasterResult::kTooFewPoints;
    }
  }

  const PolyDataPtr cloud = PolyDataPtr::Take(NewPairCloud(points));
  const PolyDataPtr clean = settings.removeOutliers ? RemoveOutliers(cloud, settings) : cloud;
  trace.Step("Outliers Removed");
  PairRasterResult result = PairRasterResult::kNoRaster;
  if (clean) {
    const PolyDataPtr triangles = Triangulate(clean, settings);
    trace.Step("Dealunay Done");
    IplImage* raster = nullptr;
    if (triangles) {
      // Rasterisation keeps no state between calls; variants that serialise it across tiles give a lock.
      std::unique_lock<std::mutex> lock;
      if (settings.rasterisationLock) lock = std::unique_lock<std::mutex>(*settings.rasterisationLock);
      raster = PolyDataToDEM(triangles, settings.cellSize, footprint.localBounds);
    }
    trace.Step("PolyDataToDEM");
    if (raster) {
      double bounds[6];
      triangles->GetBounds(bounds);
      tile.rasters.push_back(raster);
      tile.zmin = std::min(tile.zmin, bounds[4]);
      tile.zmax = std::max(tile.zmax, bounds[5]);
      tile.points += triangles->GetNumberOfPoints();
      result = PairRasterResult::kRaster;
    }
  }
  if (result != PairRasterResult::kRaster)
    tile.NotePairFailure(clean ? "the triangulation gave no raster" : "outlier removal left nothing");
  trace.Line("*** Pair %d - END - %lf sec\n", pairNumber, trace.TileSeconds());
  return result;
}

PairRasterResult PairToRaster(int pairNumber, const PairRayIntersection& rays, RectifiedPair& pair,
                              PairDisparity& disparity, const TileFootprint& footprint,
                              const PairRasterSettings& settings, const int* cancel, TileRasters& tile,
                              CTileTrace& trace, const PairSampleFilter& filter) {
  const int direction = HeightDirection(rays, pair);
  if (direction < 0 || !disparity.disparity || !disparity.scaled) {
    tile.NotePairFailure(direction < 0 ? "the rays of the window centre do not meet" : "no disparity");
    return PairRasterResult::kNoRaster;
  }

  CleanPairDisparity(disparity, direction, settings, trace);
  PairPoints points;
  IntersectPairSamples(rays, pair, disparity, footprint, settings, filter, false, trace, points);
  trace.Step("3d Points generated");
  disparity.Release();
  pair.Release();
  return RasterisePairPoints(pairNumber, points, footprint, settings, cancel, tile, trace);
}
