// A tile placed on the ground: reference heights, candidate images and stereo pairs.
#include "engine/reconstruction/TileFootprint.h"

#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointLocator.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/CDemUtils.h"
#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/ReferenceMesh.h"
#include "engine/reconstruction/TileContext.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAngularLimit = 0.7853981633974483;  // pi / 4
// Candidate images asked of the image locator per tile.
constexpr int kNearestImages = 16;

// The range is open at 0 and closed at the far edge: for a width of 4000, x = 0 fails and x = 4000
// passes. A raster size left at 0 x 0 sees nothing.
bool SeesPixel(const Wml::Point2<double>& pixel, int width, int height) {
  return pixel.X() > 0.0 && pixel.X() <= width && pixel.Y() > 0.0 && pixel.Y() <= height;
}

}  // namespace

int BuildTileFootprint(const TileContext& context, const CvRect& tile, CDemUtils& referenceSampler,
                       TileFootprint& footprint, bool meshFallback) {
  // Has no dataset: it serves only to turn grid cells into ground x and y, while the heights come
  // from referenceSampler or the mesh.
  CDemUtils grid(nullptr);
  grid.SetGrid(context.gridGeoTransform, context.gridCols, context.gridRows);
  const int x = tile.x, y = tile.y, w = tile.width, h = tile.height;

  // Both locks are held until the function returns, ReferenceLookup taken before GdalRead. The
  // mutexes are not recursive, so a caller must hold neither.
  std::lock_guard<std::mutex> lookup(CriticalSections::ReferenceLookup);
  std::lock_guard<std::mutex> read(CriticalSections::GdalRead);
  // A height from the raster, else from the reference mesh.
  auto height = [&](const Wml::Point2<double>& cell) {
    Wml::Point3<double> point = grid.PixelToGroundPoint(cell);
    if (!referenceSampler.SetPointHeight(point)) {
      // Reset first, because MeshHeightAt leaves the point unchanged when it finds nothing; the
      // no-data value then marks the corner for the fallback below.
      point.Z() = kNoDataHeight;
      if (meshFallback) MeshHeightAt(context.mesh, point);
    }
    return point;
  };

  const Wml::Point2<double> cells[4] = {{double(x), double(y)},
                                        {double(x + w), double(y)},
                                        {double(x + w), double(y + h)},
                                        {double(x), double(y + h)}};
  for (int i = 0; i < 4; ++i) footprint.corners[i] = height(cells[i]);
  // The corners c0, c2 and c3 are the probes: the last of them with a height gives the fallback.
  footprint.fallbackHeight = kNoDataHeight;
  for (int probe : {0, 2, 3})
    if (footprint.corners[probe].Z() != kNoDataHeight)
      footprint.fallbackHeight = footprint.corners[probe].Z();
  // With c0 at 120, c2 without a height and c3 at 95, the fallback is 95 and c2 takes it. When no
  // probe has a height, the corners without one stay at -9999.
  for (Wml::Point3<double>& corner : footprint.corners)
    if (corner.Z() == kNoDataHeight) corner.Z() = footprint.fallbackHeight;

  const Wml::Point3<double>* c = footprint.corners;
  // Averaged only after the corners are filled, so a footprint reported as found never mixes -9999
  // into its centre height; 120 and 95 give 107.5.
  footprint.centre =
      Wml::Point3<double>((c[0].X() + c[2].X()) / 2, (c[0].Y() + c[2].Y()) / 2, (c[0].Z() + c[2].Z()) / 2);
  footprint.groundBounds[0] = footprint.groundBounds[1] = c[0].X();
  footprint.groundBounds[2] = footprint.groundBounds[3] = c[0].Y();
  for (int i = 1; i < 4; ++i) {
    footprint.groundBounds[0] = std::min(footprint.groundBounds[0], c[i].X());
    footprint.groundBounds[1] = std::max(footprint.groundBounds[1], c[i].X());
    footprint.groundBounds[2] = std::min(footprint.groundBounds[2], c[i].Y());
    footprint.groundBounds[3] = std::max(footprint.groundBounds[3], c[i].Y());
  }
  // A height at c1 alone still returns 0. The corners, centre and bounds are written in either
  // case.
  return footprint.fallbackHeight != kNoDataHeight ? 1 : 0;
}

int ChooseTileCandidates(const TileContext& context, TileFootprint& footprint, bool requireSight) {
  footprint.candidates.RemoveAll();
  if (!context.imageCentreLocator) return 0;
  vtkNew<vtkIdList> nearest;
  // The image centres are stored at z 0, so a query at z 0 ranks them by plan distance alone.
  const double plan[3] = {footprint.centre.X(), footprint.centre.Y(), 0.0};
  {
    // Tile threads share the locator; its queries are not documented as reentrant.
    std::lock_guard<std::mutex> lock(CriticalSections::ReferenceLookup);
    context.imageCentreLocator->FindClosestNPoints(kNearestImages, plan, nearest);
  }
  const CArray<imageStruct*>& images = *context.images;

  for (vtkIdType k = 0; k < nearest->GetNumberOfIds(); ++k) {
    const vtkIdType id = nearest->GetId(k);
    if (id < 0 || id >= images.GetSize()) continue;
    const imageStruct* image = images[id];
    if (!image || !image->pOrientation) continue;
    const fenx::COrientation& orientation = *image->pOrientation;
    int width = 0, height = 0;
    orientation.GetRasterSize(width, height);
    // Computed before the sight test because the score needs it even when only a corner is seen.
    const Wml::Point2<double> fiducial = orientation.Pt3dToFid(footprint.centre);
    bool sees = !requireSight || SeesPixel(orientation.FidToPix(fiducial), width, height);
    // Stops at the first corner seen, and is skipped entirely when the centre is seen or sight is
    // not required.
    for (int i = 0; i < 4 && !sees; ++i)
      sees = SeesPixel(orientation.Pt3dToPix(footprint.corners[i]), width, height);
    if (!sees) continue;
    imageStruct candidate = *image;
    // Where the tile centre falls in the image, also when only a corner is seen.
    candidate.score = std::hypot(fiducial.X(), fiducial.Y());
    candidate.index = static_cast<int32_t>(id);
    footprint.candidates.Add(candidate);
  }
  // Pairs store positions in this list, so the sort must come before ChooseStereoPairs; reordering
  // the candidates later would make the pairs point at other images.
  if (footprint.candidates.GetSize() >= 2) SortImagesByScore(footprint.candidates, CompareStereoPairScore);
  return static_cast<int>(footprint.candidates.GetSize());
}

int ChooseStereoPairs(TileFootprint& footprint, double baselineFactor, int multiView, int comparedAngles) {
  footprint.pairs.clear();
  const int n = static_cast<int>(footprint.candidates.GetSize());
  for (int i = 0; i + 1 < n; ++i) {
    const fenx::COrientation* left = footprint.candidates[i].pOrientation;
    if (!left) continue;
    double ai[3];
    left->GetRotMat().ToEulerAnglesXYZ(ai[0], ai[1], ai[2]);
    for (int j = i + 1; j < n; ++j) {
      const fenx::COrientation* right = footprint.candidates[j].pOrientation;
      if (!right) continue;
      const Wml::Point3<double> pi = left->GetN(), pj = right->GetN();
      const double baseline = (pj - pi).Length();
      // Measured from the midpoint between the two projection centres to the tile centre.
      const double distance = ((pi + pj) / 2.0 - footprint.centre).Length();
      // With a factor of 0.6, a baseline of 300 and a distance of 1000, the ratio is 0.3 and the
      // score 0.7, so the pair passes; a ratio of 0.05 scores 0.45 and is dropped.
      const double score = 1.0 - std::fabs(baselineFactor - baseline / distance);
      // Written as a negated range so that a score that is not a number is rejected too.
      if (!(score >= 0.5 && score <= 2.0)) continue;
      double aj[3];
      right->GetRotMat().ToEulerAnglesXYZ(aj[0], aj[1], aj[2]);
      bool attitudes = true;
      for (int k = 0; k < comparedAngles && k < 3; ++k) {
        double d = std::fabs(aj[k] - ai[k]);
        // Takes the short way round the circle: 3.1 and -3.1 differ by 6.2, which becomes about
        // 0.08.
        if (d > kPi) d = 2 * kPi - d;
        attitudes = attitudes && d <= kAngularLimit;
      }
      if (attitudes) footprint.pairs.emplace_back(i, j);
    }
  }
  // The list keeps every accepted pair; only the count is limited, in the order found and not by
  // score. A negative multiView ends as 0.
  footprint.pairCount = std::min(static_cast<int>(footprint.pairs.size()), multiView);
  if (footprint.pairCount < 0) footprint.pairCount = 0;
  return footprint.pairCount;
}

void SetTileLocalFrame(const TileContext& context, TileFootprint& footprint) {
  const double* given = context.origin;
  // An origin of all zeros counts as not given. With no pairs either, the footprint keeps the
  // origin it already had.
  if (given[0] != 0.0 || given[1] != 0.0 || given[2] != 0.0) {
    for (int i = 0; i < 3; ++i) footprint.origin[i] = given[i];
  } else if (footprint.pairCount > 0) {
    // Needs the candidates in the order ChooseStereoPairs saw; that function skips null
    // orientations, so this one is set.
    const Wml::Point3<double> centre = footprint.candidates[footprint.pairs[0].first].pOrientation->GetN();
    footprint.origin[0] = centre.X();
    footprint.origin[1] = centre.Y();
    footprint.origin[2] = 0.0;
  }
  SetTileLocalBounds(footprint, context.cellSize);
}

void SetTileLocalBounds(TileFootprint& footprint, double cellSize) {
  const double ox = footprint.origin[0], oy = footprint.origin[1];
  const Wml::Point3<double>* c = footprint.corners;
  // The tile grid is north-up: c0 is the north-west corner, c2 the south-east one.
  footprint.localBounds[0] = c[0].X() - ox;
  footprint.localBounds[1] = c[2].X() - ox;
  footprint.localBounds[2] = c[2].Y() - oy;
  footprint.localBounds[3] = c[0].Y() - oy;
  // An inverted range, so the first height folded in by minimum and maximum replaces both ends.
  footprint.localBounds[4] = DBL_MAX;
  footprint.localBounds[5] = -DBL_MAX;
  // Rows run south, hence the negative cell height: from a corner at (-50, 80) with cells of 0.5,
  // column 10, row 4 lies at (-45, 78).
  const double geoTransform[6] = {footprint.localBounds[0], cellSize, 0.0,
                                  footprint.localBounds[3], 0.0,      -cellSize};
  std::copy(geoTransform, geoTransform + 6, footprint.rasterGeoTransform);
}

void AbsoluteRasterGeoTransform(const TileFootprint& footprint, double geoTransform[6]) {
  std::copy(footprint.rasterGeoTransform, footprint.rasterGeoTransform + 6, geoTransform);
  // Only the corner moves; the cell sizes are the same in both frames.
  geoTransform[0] += footprint.origin[0];
  geoTransform[3] += footprint.origin[1];
}

void AbsoluteTileBounds(const TileFootprint& footprint, double zmin, double zmax, double bounds[6]) {
  const double* local = footprint.localBounds;
  const double* origin = footprint.origin;
  // The heights pass through without origin[2], since they are already absolute. With an origin x
  // of 1000, a local xmin of -50 becomes 950.
  const double absolute[6] = {
      local[0] + origin[0], local[1] + origin[0], local[2] + origin[1], local[3] + origin[1], zmin, zmax};
  std::copy(absolute, absolute + 6, bounds);
}
