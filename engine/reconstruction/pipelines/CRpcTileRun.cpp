// One tile of an area of rational polynomial images through the stages of the pipeline of
// algorithm 9.
#include "engine/reconstruction/pipelines/CRpcTileRun.h"

#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointLocator.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "engine/reconstruction/CCellCentreSurfaceSampler.h"
#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/ReferenceMesh.h"
#include "engine/reconstruction/SharedFlag.h"
#include "engine/reconstruction/pipelines/CFrameTileRun.h"
#include "engine/reconstruction/pipelines/CRpcPairRectifier.h"
#include "engine/reconstruction/pipelines/CRpcTileModels.h"
#include "engine/reconstruction/pipelines/RpcPairMatching.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/reconstruction/stages/PairDisparity.h"
#include "engine/reconstruction/stages/RectifiedPair.h"
#include "engine/stereo/geometry/CRPCIntersection.h"
#include "platform/photogrammetry/GDALExtractROI.h"

using quivane::CStatus;

namespace {

// Starts from the settings shared with the other tile pipelines and replaces only the outlier
// rule.
PairRasterSettings RasterSettings(const TileContext& context) {
  // NaN-marked disparities and the census cleaning order.
  PairRasterSettings settings = TileRasterSettings(context, true);
  // The percentile outlier filter belongs to the frame census pipeline; here its setting selects the
  // radius filter with its default minimum, as any other value does.
  settings.outliers = OutlierRuleFromSetting(context.params.outlierMinPoints, false);
  return settings;
}

}  // namespace

CRpcTileRun::CRpcTileRun(const TileContext& context, TileTask& task)
    : m_Context(context), m_Task(task), m_Files(context.outputFolder, task.tile) {}

// Works in a fixed order: place the tile, build the pair's models, set the local origin, sample
// heights, run the pair, write the files. Each stage reads what earlier ones left in m_Footprint,
// m_Samples or m_Rasters, so the order must be kept.
TileOutcome CRpcTileRun::Run() {
  GDALDataset* reference = m_Context.ReferenceCopy(0);
  if (!reference || !m_Context.pairImages || !m_Context.tileLog)
    return TileOutcome::Failed(CStatus::Failed("the working copy of the reference surface is missing"));
  // The loop found no image that GDAL can open: there is no window to read.
  if (GetGDALDataType(m_Context.windowDepth) == GDT_Unknown)
    return TileOutcome::Failed(CStatus::Failed("no image can be opened"));
  CCellCentreSurfaceSampler sampler(reference);
  CTileTrace trace = CTileTrace::ForTask(m_Context, m_Task);
  if (CStatus placed = PlaceTile(sampler, trace); !placed) return TileOutcome::Failed(placed);

  // PlaceTile succeeds only with at least two candidates, which makes these indices valid. Both
  // are references into the footprint's array, so nothing may be added to or removed from it while
  // they are in use.
  const imageStruct& left = m_Footprint.candidates[0];
  const imageStruct& right = m_Footprint.candidates[1];
  const std::unique_ptr<CRpcTileModels> models = NewPairModels(m_Context, left, right);
  // Fails only when the area gives no origin and neither the reference mesh nor the model yields a
  // ground point for the left image's centre.
  if (!SetRpcTileLocalFrame(m_Context, *models, m_Footprint))
    return TileOutcome::Failed(
        CStatus::Failed("the centre ray of " + left.name.ToStdString() + " meets no ground"));

  // These indices are positions in the area's image list, set by ChooseRpcCandidates, and not the
  // pair's own 0 and 1.
  RegisterTileImages(m_Context, m_Task, {left.index, right.index});
  trace.Step("Images Opened");
  SampleTileHeights(m_Context, sampler, m_Footprint, m_Samples, trace);
  RunPair(*models, trace);
  trace.Pump();
  trace.Line("*** Tile %d - END - %lf sec\n", m_Task.tileNumber, trace.TileSeconds());
  // RunPair returns nothing, so its result is read here: a cancelled, unrectified or unmatched
  // pair leaves no raster, and the reason noted along the way becomes the tile's failure.
  if (m_Rasters.rasters.empty()) return TileOutcome::Failed(CStatus::Failed(m_Rasters.NoRasterReason()));
  TileOutcome outcome = WriteTileFiles(m_Context, m_Footprint, m_Rasters, m_Files.raster, m_Files.info);
  trace.Pump();
  return outcome;
}

// Fills m_Footprint with the tile's placement, its candidates and its single pair. Choosing
// candidates needs the footprint's centre, so the footprint is built first.
CStatus CRpcTileRun::PlaceTile(CCellCentreSurfaceSampler& sampler, CTileTrace& trace) {
  const CStatus placed = BuildFreeTileFootprint(m_Context, m_Task.tile, m_Files, sampler, m_Footprint, trace);
  if (!placed) return placed;
  if (ChooseRpcCandidates(m_Context, m_Footprint) < 2)
    return CStatus::Failed("fewer than two images see the tile");
  // One pair per tile: the nearest image on the left, the second nearest on the right.
  m_Footprint.pairs.assign(1, std::make_pair(0, 1));
  // The multi-view count can only switch the pair off here: 5 gives min(1, 5) = 1 pair, while 0 or
  // -2 stays below 1 and fails the tile.
  m_Footprint.pairCount = std::min(1, m_Context.params.multiView);
  if (m_Footprint.pairCount <= 0)
    return CStatus::Failed("no pair passed the pair test (multi-view count below 1)");
  trace.Step("Pairs Selection");
  return CStatus::Ok();
}

// Replaces whatever candidates the footprint held. Without a locator the count is 0, which
// PlaceTile turns into a failed tile.
int CRpcTileRun::ChooseRpcCandidates(const TileContext& context, TileFootprint& footprint) {
  footprint.candidates.RemoveAll();
  vtkPointLocator* locator = context.imageCentreLocator;
  if (!locator) return 0;
  vtkNew<vtkIdList> nearest;
  const double plan[3] = {footprint.centre.X(), footprint.centre.Y(), 0.0};
  {
    // The locator is shared by the tile threads; its queries are not documented as reentrant.
    std::lock_guard<std::mutex> lock(CriticalSections::ReferenceLookup);
    // VTK returns the ids ordered from closest to farthest, and the loop below keeps that order;
    // candidates 0 and 1 are therefore the nearest two. The lock covers the query alone, since
    // `nearest` belongs to this call.
    locator->FindClosestNPoints(kNearestImages, plan, nearest);
  }
  const CArray<imageStruct*>& images = *context.images;
  for (vtkIdType k = 0; k < nearest->GetNumberOfIds(); ++k) {
    const vtkIdType id = nearest->GetId(k);
    // Point ids are positions in the area's image list, also for images whose centre ray missed.
    if (id < 0 || id >= images.GetSize() || !images[id]) continue;
    // A copy, so that setting score and index does not alter the area's record, which other tiles
    // read too.
    imageStruct candidate = *images[id];
    candidate.score = 0.0;
    candidate.index = static_cast<int32_t>(id);
    footprint.candidates.Add(candidate);
  }
  return static_cast<int>(footprint.candidates.GetSize());
}

// The order of the list fixes the model numbers used from here on: 0 is the left image, 1 the
// right. The lock is held until the models are built, because their constructor clones both
// transformations.
std::unique_ptr<CRpcTileModels> CRpcTileRun::NewPairModels(const TileContext& context,
                                                           const imageStruct& left,
                                                           const imageStruct& right) {
  const std::vector<const imageStruct*> pair = {&left, &right};
  std::lock_guard<std::mutex> lock(CriticalSections::RpcTransform);
  return std::make_unique<CRpcTileModels>(pair, context.geoToProject, context.projectToGeo);
}

bool CRpcTileRun::SetRpcTileLocalFrame(const TileContext& context, CRpcTileModels& models,
                                       TileFootprint& footprint) {
  const double* given = context.origin;
  // One component other than zero is enough for the area's origin to be taken whole: (500000, 0,
  // 0) is used as it stands. Three zeros mean that no origin was given.
  if (given[0] != 0.0 || given[1] != 0.0 || given[2] != 0.0) {
    for (int i = 0; i < 3; ++i) footprint.origin[i] = given[i];
  } else {
    if (footprint.candidates.GetSize() < 1) return false;
    const imageStruct& left = footprint.candidates[0];
    // Half the size is the image's middle counted from the pixel corner: 4000 x 3000 gives (2000,
    // 1500). That is already GDAL's frame, so ModelPixelToGround gets it without ToModelPixel.
    const Wml::Point2<double> centre(left.width * 0.5, left.height * 0.5);
    Wml::Point3<double> ground;
    Wml::Point2<double> plan;
    // The mesh is tried first because it gives the ground where the ray really meets the surface.
    // The model is asked only after a miss, and then needs an assumed height.
    if (IntersectImageRayWithSurface(&left, context.mesh.locator, context.geoToProject, centre, ground))
      plan = Wml::Point2<double>(ground.X(), ground.Y());
    else if (!models.ModelPixelToGround(0, centre, footprint.fallbackHeight, plan))
      return false;
    footprint.origin[0] = plan.X();
    footprint.origin[1] = plan.Y();
    footprint.origin[2] = 0.0;
  }
  // Comes last because the bounds are local to the origin that has just been set in the footprint.
  SetTileLocalBounds(footprint, context.cellSize);
  return true;
}

// Rectifies, matches and intersects the one pair, adding its raster to m_Rasters. Failures are
// noted there too, under the pair name given to StartPair, so StartPair must precede the first
// NotePairFailure.
void CRpcTileRun::RunPair(CRpcTileModels& models, CTileTrace& trace) {
  trace.Refresh();
  int* cancel = m_Context.cancel;
  // Returning before StartPair leaves m_Rasters without a pair or a raster, and Run then fails the
  // tile.
  if (ReadSharedFlag(cancel) == 1) return;
  const imageStruct& left = m_Footprint.candidates[0];
  const imageStruct& right = m_Footprint.candidates[1];
  trace.Line("--- Pair %d (%s - %s) - START\n", 0, left.name.GetString(), right.name.GetString());
  trace.ResetStep();
  m_Rasters.StartPair("pair 0 (" + left.name.ToStdString() + " - " + right.name.ToStdString() + ")");

  const Reconstruction_Parameters& params = m_Context.params;
  // The rectifier borrows m_Samples and the models by reference; both outlive it, as the samples
  // are a member and Run owns the models.
  CRpcPairRectifier rectifier(m_Samples, RasterFactor(params.rasterLevel), m_Context.windowDepth, m_Task.algo,
                              models, m_Context.pairImages);
  RectifiedPair pair;
  RpcRefinement refinement;
  PairDisparity disparity;
  if (const CStatus rectified = rectifier.Rectify(left, right, pair, refinement, trace); !rectified) {
    m_Rasters.NotePairFailure(rectified.Reason());
    return;
  }
  if (!MatchRpcPair(pair, refinement, params.disparity, cancel, disparity, trace)) {
    // Matching reports failure in the same way for a raised abort flag and for a real failure, so
    // the flag is read again to note the right reason.
    m_Rasters.NotePairFailure(ReadSharedFlag(cancel) == 1 ? "cancelled" : "matching failed");
    return;
  }

  // Left first, right second, the same order as in Models() and in the observations below.
  void* const transformers[2] = {left.hRpc, right.hRpc};
  std::unique_ptr<CRPCIntersection> intersection;
  {
    // The intersection clones the area's transformation.
    std::lock_guard<std::mutex> lock(CriticalSections::RpcTransform);
    intersection =
        std::make_unique<CRPCIntersection>(2, models.Models().data(), transformers, m_Context.geoToProject);
  }
  // Matching works on OpenCV pixels and the intersection on GDAL's, so both points are shifted by
  // half a pixel first: (10, 20) becomes (10.5, 20.5). The lambda holds `intersection` by
  // reference and must not be kept beyond this function.
  const PairRayIntersection rays = [&intersection](const Wml::Point2<double>& l, const Wml::Point2<double>& r,
                                                   Wml::Point3<double>& ground) {
    const Wml::Point2<double> pixels[2] = {CRpcTileModels::ToModelPixel(l), CRpcTileModels::ToModelPixel(r)};
    const Wml::Point2<double>* const observations[2] = {&pixels[0], &pixels[1]};
    return intersection->Intersect(observations, nullptr, ground) != 0;
  };
  MakePairRaster(0, rays, pair, disparity, m_Footprint, RasterSettings(m_Context), cancel, m_Rasters, trace);
}
