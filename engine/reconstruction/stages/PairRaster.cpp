// From the disparity of one stereo pair to that pair's height raster over the tile.
#include "engine/reconstruction/stages/PairRaster.h"

#include <opencv2/core/core_c.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <opencv2/core.hpp>

#include "engine/clouds/CGridder.h"
#include "engine/reconstruction/SharedFlag.h"
#include "engine/reconstruction/TileFootprint.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/reconstruction/stages/OutlierRemoval.h"
#include "engine/reconstruction/stages/PairDisparity.h"
#include "engine/reconstruction/stages/PolyDataToDEM.h"
#include "engine/reconstruction/stages/RectifiedPair.h"
#include "platform/delaunay/DLVDelaunay2D.h"
#include "platform/photogrammetry/COrientation.h"
#include "platform/photogrammetry/CStereoCollinearity.h"

namespace {

constexpr float kNoDisparity = -9999.0f;
// Disparity probes of the height direction: 50 pixels, halved while the rays miss.
constexpr double kDirectionProbe = 50.0;
constexpr double kDefaultSpikeArea = 1024.0;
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

struct PolyDataReleaser {
  void operator()(vtkPolyData* data) const {
    if (data) data->Delete();
  }
};
using PolyDataPtr = std::unique_ptr<vtkPolyData, PolyDataReleaser>;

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

float* FloatRow(IplImage* image, int y) {
  return reinterpret_cast<float*>(image->imageData + y * image->widthStep);
}
uchar* ByteRow(IplImage* image, int y) {
  return reinterpret_cast<uchar*>(image->imageData + y * image->widthStep);
}

// The disparity at a sub-pixel position, bilinear between the four pixels around it (edges
// replicated), as OpenCV's sub-pixel rectangle of one pixel gives it.
float Bilinear(const IplImage* image, double x, double y) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = static_cast<float>(x - x0), fy = static_cast<float>(y - y0);
  auto at = [image](int column, int row) {
    column = std::clamp(column, 0, image->width - 1);
    row = std::clamp(row, 0, image->height - 1);
    return reinterpret_cast<const float*>(image->imageData + row * image->widthStep)[column];
  };
  return (1 - fx) * (1 - fy) * at(x0, y0) + fx * (1 - fy) * at(x0 + 1, y0) + (1 - fx) * fy * at(x0, y0 + 1) +
         fx * fy * at(x0 + 1, y0 + 1);
}

// Spike cleaning: small islands of the scaled disparity become 0, and every pixel whose scaled
// value is 0 or that lacks content in either image loses its disparity.
void CleanSpikes(PairDisparity& disparity, const PairRasterSettings& settings, CTileTrace& trace) {
  if (settings.census && settings.minArea == 0) return;
  const double limit = settings.minArea < 0 ? kDefaultSpikeArea : settings.minArea;
  if (settings.minArea != 0) {
    CGridder::CleanSpikes(disparity.scaled, limit);
    if (!settings.census) trace.Step("CGridder::CleanSpikes");
  }
  for (int y = 0; y < disparity.disparity->height; ++y) {
    if (y % kRefreshRows == 0) settings.census ? trace.Pump() : trace.Refresh();
    float* row = FloatRow(disparity.disparity, y);
    const uchar* scaled = ByteRow(disparity.scaled, y);
    for (int x = 0; x < disparity.disparity->width; ++x)
      if (scaled[x] == 0 || !HasContent(disparity.greyLeft, x, y) || !HasContent(disparity.greyRight, x, y))
        row[x] = kNoDisparity;
  }
  if (settings.census) {
    trace.Step("CGridder::CleanSpikes");
  } else {
    trace.Step("Spikes Filtered");
    trace.Step("Spikes Filtered on low texturing");
  }
}

// Hole filling of the scaled disparity inside the content mask; filled pixels get the disparity
// their scaled value stands for.
void FillHoles(PairDisparity& disparity, int direction, const PairRasterSettings& settings,
               CTileTrace& trace) {
  IplImage* filled = nullptr;
  if (settings.fillHoles) {
    // The gridder keeps no state between calls: tiles fill their holes concurrently.
    filled = CGridder::FillHoles(disparity.scaled, disparity.contentMask, direction);
    if (!settings.census) trace.Step("CGridder::FillHoles");
  } else if (!settings.census) {
    filled = cvCloneImage(disparity.scaled);
  }
  cvReleaseImage(&disparity.contentMask);
  if (!filled) return;
  trace.Pump();
  for (int y = 0; y < disparity.disparity->height; ++y) {
    if (y % kRefreshRows == 0) settings.census ? trace.Pump() : trace.Refresh();
    float* row = FloatRow(disparity.disparity, y);
    const uchar* scaled = ByteRow(disparity.scaled, y);
    const uchar* fill = ByteRow(filled, y);
    for (int x = 0; x < disparity.disparity->width; ++x)
      if (scaled[x] == 0 && fill[x] != 0 && HasContent(disparity.greyLeft, x, y) &&
          HasContent(disparity.greyRight, x, y))
        row[x] = static_cast<float>(fill[x] / disparity.scale + disparity.dmin);
  }
  trace.Pump();
  cvReleaseImage(&filled);
  trace.Step("Holes Filled");
}

struct PointSamples {
  vtkNew<vtkPoints> points;  // local frame, single precision
  int64_t positions = 0;     // sample positions visited
};

// One point per sample position whose disparity carries it into the right image and whose rays
// meet.
void GeneratePoints(const PairRayIntersection& rays, const RectifiedPair& pair,
                    const PairDisparity& disparity, const TileFootprint& footprint, double step,
                    const CTileTrace& trace, PointSamples& samples) {
  const double lo = disparity.minDisparity, hi = disparity.minDisparity + disparity.numDisparities;
  const IplImage* grey = disparity.greyLeft;
  const int leftWindowWidth = pair.leftWindow ? pair.leftWindow->width : 0;
  const int leftWindowHeight = pair.leftWindow ? pair.leftWindow->height : 0;
  int row = 0;
  for (int y = pair.y0L + kWindowMargin; y < pair.y0L + pair.H - kWindowMargin;
       y = static_cast<int>(y + step), ++row) {
    if (row % kPointRefreshRows == 0) trace.Refresh();
    for (int x = pair.x0L + kWindowMargin; x < pair.x0L + pair.Wf - kWindowMargin;
         x = static_cast<int>(x + step)) {
      ++samples.positions;
      const cv::Point2d p(x + 0.5, y + 0.5);
      const cv::Point2d r = pair.LeftToRectified(p);
      if (!(r.x >= 0 && r.x <= grey->width - 1 && r.y >= 0 && r.y <= grey->height - 1)) continue;
      if (!HasContent(grey, static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)))) continue;
      const double d = Bilinear(disparity.disparity, r.x, r.y);
      if (!(d > lo && d <= hi)) continue;  // also NaN and -9999
      const cv::Point2d right = pair.RectifiedToRight(cv::Point2d(r.x - d, r.y));
      if (!(right.x >= kRightMargin && right.x <= pair.rightWidth - kRightMargin && right.y >= kRightMargin &&
            right.y <= pair.rightHeight - kRightMargin))
        continue;
      Wml::Point3<double> ground;
      if (!rays(Wml::Point2<double>(p.x, p.y), Wml::Point2<double>(right.x, right.y), ground)) continue;
      if (pair.turned) {
        const cv::Point2d window = pair.LeftToWindow(p);
        const long wx = std::lround(window.x), wy = std::lround(window.y);
        if (wx < 0 || wy < 0 || wx >= leftWindowWidth || wy >= leftWindowHeight) continue;
      }
      samples.points->InsertNextPoint(ground.X() - footprint.origin[0], ground.Y() - footprint.origin[1],
                                      ground.Z() - footprint.origin[2]);
    }
  }
}

vtkPolyData* RemoveOutliers(vtkPolyData* cloud, const PairRasterSettings& settings) {
  const int m = settings.outlierMinPoints;
  if (m == -2) return StatisticalOutlierRemoval(cloud, kStatisticalMultiplier, 0);
  if (m == -3) {
    cloud->Register(nullptr);
    return cloud;
  }
  if (m == -4 && settings.census)
    return StatisticalOutlierRemoval_Perc(cloud, settings.cellSize, kDroppedPercentage, 0);
  return CleanOutliers(cloud, settings.cellSize, settings.outlierRadius, m, 0);
}

// The rays of two frame orientations.
PairRayIntersection CollinearityRays(const fenx::COrientation& left, const fenx::COrientation& right) {
  const fenx::CStereoCollinearity rays(&left, &right);
  return [rays](const Wml::Point2<double>& l, const Wml::Point2<double>& r, Wml::Point3<double>& ground) {
    return rays.Intersect(l, r, ground) != 0;
  };
}

}  // namespace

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
  const int direction = HeightDirection(rays, pair);
  if (direction < 0 || !disparity.disparity || !disparity.scaled) {
    tile.NotePairFailure(direction < 0 ? "the rays of the window centre do not meet" : "no disparity");
    return false;
  }

  CleanSpikes(disparity, settings, trace);
  FillHoles(disparity, direction, settings, trace);

  PointSamples samples;
  GeneratePoints(rays, pair, disparity, footprint, std::max(1.0, settings.pointStep), trace, samples);
  trace.Step("3d Points generated");
  disparity.Release();
  pair.Release();

  const int64_t minimum = settings.outlierMinPoints >= 1
                              ? settings.outlierMinPoints
                              : static_cast<int64_t>(static_cast<double>(samples.positions) * kMinPointShare);
  if (ReadSharedFlag(cancel) == 1) {
    tile.NotePairFailure("cancelled");
    return false;
  }
  if (samples.points->GetNumberOfPoints() < minimum) {
    tile.NotePairFailure("too few points (" + std::to_string(samples.points->GetNumberOfPoints()) + " of " +
                         std::to_string(minimum) + " needed)");
    return false;
  }

  vtkNew<vtkPolyData> cloud;
  cloud->SetPoints(samples.points);
  const PolyDataPtr clean(RemoveOutliers(cloud, settings));
  trace.Step("Outliers Removed");
  bool produced = false;
  if (clean) {
    const PolyDataPtr triangles(DLV_Delaunay2D(clean.get(), kMaxEdgeCells * settings.cellSize, 0));
    trace.Step("Dealunay Done");
    // Rasterisation keeps no state between calls: tiles rasterise concurrently.
    IplImage* raster =
        triangles ? PolyDataToDEM(triangles.get(), settings.cellSize, footprint.localBounds) : nullptr;
    trace.Step("PolyDataToDEM");
    if (raster) {
      double bounds[6];
      triangles->GetBounds(bounds);
      tile.rasters.push_back(raster);
      tile.zmin = std::min(tile.zmin, bounds[4]);
      tile.zmax = std::max(tile.zmax, bounds[5]);
      tile.points += triangles->GetNumberOfPoints();
      produced = true;
    }
  }
  if (!produced) tile.NotePairFailure(clean ? "the triangulation gave no raster" : "outlier removal left nothing");
  trace.Line("*** Pair %d - END - %lf sec\n", pairNumber, trace.TileSeconds());
  return produced;
}
