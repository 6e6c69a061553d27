// The triangulated reference surface and ray queries against it.
#include "engine/reconstruction/ReferenceMesh.h"

#include <gdal_priv.h>
#include <vtkCellLocator.h>
#include <vtkNew.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CriticalSections.h"
#include "engine/stereo/geometry/RpcRays.h"
#include "platform/delaunay/DLVDelaunay2D.h"

namespace {

// The mesh is bounded to about this many grid points, so that ray queries stay fast.
constexpr double kMaxMeshCells = 250000.0;
// Multiplies the direction vector to give the far end of an image ray, so hits beyond that end are
// not found.
constexpr double kRayLength = 1000000.0;
constexpr double kIntersectionTolerance = 1e-5;
// The vertical segment of a mesh-height query spans these heights.
constexpr double kLowestHeight = -10000.0;
constexpr double kHighestHeight = 10000.0;
// Triangles per leaf of the mesh's cell locator (VTK's default is 32).
constexpr int kCellsPerLocatorNode = 4;

// One mutex for the cell locators of all meshes: queries against different surfaces also wait for
// each other. It is taken last and held only for the single query.
std::mutex g_CellLocatorQuery;

// Band 1 as 32-bit floats, with every invalid cell (-9999, the declared no-data value) as NaN.
bool ReadHeights(GDALDataset* dataset, cv::Mat& heights) {
  GDALRasterBand* band = dataset->GetRasterBand(1);
  const int width = dataset->GetRasterXSize(), height = dataset->GetRasterYSize();
  if (!band || width <= 0 || height <= 0) return false;
  heights.create(height, width, CV_32FC1);
  // The zero spacings mean tightly packed rows, which fits because a matrix fresh from create() is
  // continuous. No section is taken here, so a caller whose dataset is shared between threads must
  // hold GdalRead.
  if (band->RasterIO(GF_Read, 0, 0, width, height, heights.ptr<float>(), width, height, GDT_Float32, 0, 0) !=
      CE_None)
    return false;
  int hasNoData = 0;
  // Narrowed to float like the cells, or the equality test could miss: 0.1 as a double differs
  // from 0.1 read as a float.
  const float noData = static_cast<float>(band->GetNoDataValue(&hasNoData));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int row = 0; row < height; ++row) {
    float* cells = heights.ptr<float>(row);
    for (int column = 0; column < width; ++column)
      if (cells[column] == kNoDataHeight || (hasNoData && cells[column] == noData)) cells[column] = nan;
  }
  return true;
}

}  // namespace

// Turns band 1 into points and triangulates them; null when the dataset, its geotransform or its
// heights cannot be read. The grid is taken as axis-aligned, since gt[2] and gt[4] are not used.
vtkPolyData* BuildReferenceMesh(GDALDataset* dataset) {
  double gt[6];
  if (!dataset || dataset->GetRasterCount() < 1 || dataset->GetGeoTransform(gt) != CE_None) return nullptr;
  cv::Mat heights;
  if (!ReadHeights(dataset, heights)) return nullptr;

  const double cells = static_cast<double>(heights.cols) * heights.rows;
  if (cells > kMaxMeshCells) {
    // The square root spreads the reduction over both axes: 1000 x 1000 cells give s = 0.5, hence
    // 500 x 500 = 250000.
    const double s = std::sqrt(kMaxMeshCells / cells);
    const cv::Size size(static_cast<int>(std::lround(heights.cols * s)),
                        static_cast<int>(std::lround(heights.rows * s)));
    cv::Mat resampled;
    // Invalid cells must be NaN by now: interpolation carries NaN into the results it touches,
    // whereas -9999 would blend into plausible but false heights.
    cv::resize(heights, resampled, size, 0.0, 0.0, cv::INTER_LINEAR);
    heights = resampled;
    // Fewer cells cover the same ground, so each grows: with s = 0.5 a cell size of 1 becomes 2.
    // The origin in gt[0] and gt[3] stays.
    gt[1] /= s;
    gt[5] /= s;
  }

  vtkNew<vtkPoints> points;
  // Single precision would round large map coordinates: near 5000000 its steps are 0.5.
  points->SetDataTypeToDouble();
  for (int j = 0; j < heights.rows; ++j) {
    const float* row = heights.ptr<float>(j);
    for (int i = 0; i < heights.cols; ++i) {
      if (std::isnan(row[i]) || row[i] == kNoDataHeight) continue;
      // A GeoTIFF value stands for its cell's area (GDAL's convention, kept by the bilinear
      // resampling): its point is the cell's centre.
      points->InsertNextPoint(gt[0] + (i + 0.5) * gt[1], gt[3] + (j + 0.5) * gt[5], row[i]);
    }
  }
  vtkNew<vtkPolyData> cloud;
  cloud->SetPoints(points);
  // The triangulation holds its own reference to the points, so it outlives the point set.
  return DLV_Delaunay2D(cloud, 0.0, 0);
}

// The caller owns the returned reference and must Delete it. The tree is built here, before any
// query.
vtkCellLocator* NewReferenceMeshLocator(vtkPolyData* mesh) {
  vtkCellLocator* locator = vtkCellLocator::New();
  locator->SetDataSet(mesh);
  locator->CacheCellBoundsOn();
  locator->SetNumberOfCellsPerNode(kCellsPerLocatorNode);
  locator->BuildLocator();
  return locator;
}

// Finds a hit only between `from` and `to`; a null locator counts as a miss and leaves `hit`
// alone.
bool IntersectSegmentWithSurface(vtkCellLocator* locator, const double from[3], const double to[3],
                                 double hit[3]) {
  if (!locator) return false;
  double a[3] = {from[0], from[1], from[2]};
  double b[3] = {to[0], to[1], to[2]};
  double t = 0.0, parametric[3];
  int subId = 0;
  std::lock_guard<std::mutex> lock(g_CellLocatorQuery);
  return locator->IntersectWithLine(a, b, kIntersectionTolerance, t, hit, parametric, subId) != 0;
}

// Tries a vertical segment through the mesh first, then the nearest mesh point in plan. The
// incoming Z is ignored, and is overwritten only when 1 is returned.
int MeshHeightAt(const ReferenceMeshLookup& lookup, Wml::Point3<double>& point) {
  if (lookup.locator) {
    const double from[3] = {point.X(), point.Y(), kLowestHeight};
    const double to[3] = {point.X(), point.Y(), kHighestHeight};
    double hit[3];
    if (IntersectSegmentWithSurface(lookup.locator, from, to, hit)) {
      point.Z() = hit[2];
      return 1;
    }
  }
  if (!lookup.flatLocator || !lookup.mesh) return 0;
  // Point locators answer concurrent queries once built (the set-up builds them).
  const double plan[3] = {point.X(), point.Y(), 0.0};
  // There is no distance limit, so a position far outside the mesh still gets the height of its
  // nearest point. The id is then used in `mesh`, so both must number their points alike.
  const vtkIdType id = lookup.flatLocator->FindClosestPoint(plan);
  if (id < 0 || id >= lookup.mesh->GetNumberOfPoints()) return 0;
  double nearest[3];
  lookup.mesh->GetPoint(id, nearest);
  if (nearest[2] == kNoDataHeight) return 0;
  point.Z() = nearest[2];
  return 1;
}

bool IntersectImageRayWithSurface(const imageStruct* image, vtkCellLocator* locator,
                                  OGRCoordinateTransformation* geoToProject, Wml::Point2<double> pixel,
                                  Wml::Point3<double>& ground) {
  if (!image || !locator || !image->hRpc) return false;
  Wml::Point3<double> origin;
  Wml::Vector3<double> direction;
  {
    // Held only while the ray is made and released before the locator's mutex is taken, so the two
    // never nest. The caller must not hold RpcTransform already.
    std::lock_guard<std::mutex> lock(CriticalSections::RpcTransform);
    if (!RpcImageRay(&image->rpcInfo, image->hRpc, geoToProject, pixel, origin, direction)) return false;
  }
  const double from[3] = {origin.X(), origin.Y(), origin.Z()};
  const double to[3] = {origin.X() + kRayLength * direction.X(), origin.Y() + kRayLength * direction.Y(),
                        origin.Z() + kRayLength * direction.Z()};
  double hit[3];
  if (!IntersectSegmentWithSurface(locator, from, to, hit)) return false;
  ground = Wml::Point3<double>(hit[0], hit[1], hit[2]);
  return true;
}

// Averages ground distance per pixel along both axes, from two pairs of pixels around the centre.
// One ray that misses the surface makes the whole estimate kGsdNotMeasured.
double EstimateRpcImageGsd(const imageStruct* image, OGRCoordinateTransformation* geoToProject,
                           vtkCellLocator* locator) {
  if (!image || !locator || !image->hRpc) return kGsdNotMeasured;
  const double w = image->width, h = image->height;
  const Wml::Point2<double> centre(w / 2, h / 2);
  const Wml::Point2<double> pixels[4] = {{centre.X() - w / 4, centre.Y()},
                                         {centre.X() + w / 4, centre.Y()},
                                         {centre.X(), centre.Y() - h / 4},
                                         {centre.X(), centre.Y() + h / 4}};
  Wml::Point3<double> ground[4];
  for (int i = 0; i < 4; ++i)
    if (!IntersectImageRayWithSurface(image, locator, geoToProject, pixels[i], ground[i]))
      return kGsdNotMeasured;
  // The pair lies half the width apart: at 8000 pixels wide, columns 2000 and 6000 whose hits are
  // 2000 units apart give 2000 / 4000 = 0.5. The length is three-dimensional, so height
  // differences count too.
  const double horizontal = (ground[1] - ground[0]).Length() / (w / 2);
  const double vertical = (ground[3] - ground[2]).Length() / (h / 2);
  return (horizontal + vertical) / 2;
}
