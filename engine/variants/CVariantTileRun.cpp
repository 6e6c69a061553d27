// One tile of an area through a DSM-tile variant pipeline.
#include "engine/variants/CVariantTileRun.h"

#include <gdal_priv.h>
#include <omp.h>
#include <opencv2/core/core_c.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <filesystem>
#include <memory>
#include <mutex>
#include <opencv2/core/utility.hpp>

#include "engine/clouds/TileInfoFile.h"
#include "engine/common/CStatus.h"
#include "engine/common/ImageRows.h"
#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/AreaLog.h"
#include "engine/reconstruction/CAreaImageCache.h"
#include "engine/reconstruction/CCellCentreSurfaceSampler.h"
#include "engine/reconstruction/CGdalImageOpener.h"
#include "engine/reconstruction/CPairImageCache.h"
#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/SharedFlag.h"
#include "engine/reconstruction/pipelines/CFrameTileRun.h"
#include "engine/reconstruction/pipelines/CRpcPairRectifier.h"
#include "engine/reconstruction/pipelines/CRpcTileModels.h"
#include "engine/reconstruction/pipelines/CRpcTileRun.h"
#include "engine/reconstruction/stages/CMatcherAdmission.h"
#include "engine/reconstruction/stages/CPairWindowReader.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/reconstruction/stages/CensusPairMatching.h"
#include "engine/reconstruction/stages/PairDisparity.h"
#include "engine/reconstruction/stages/RectifiedPair.h"
#include "engine/stereo/geometry/CRPCIntersection.h"
#include "engine/variants/CTileCoverage.h"
#include "engine/variants/GridFusion.h"
#include "engine/variants/PairSchedule.h"
#include "engine/variants/WriteTileGrid.h"
#include "platform/mfc/FilePaths.h"
#include "platform/photogrammetry/ImagePtr.h"
#include "platform/photogrammetry/WriteVtpPolyData.h"

namespace fs = std::filesystem;
using quivane::CStatus;

namespace {

// Pair grids of an rdsm tile differing by more than this many ground sample distances are not fused.
constexpr double kFusionToleranceGsd = 5.0;
// Fewest pair grids an rdsm tile is fused from.
constexpr size_t kFewestFusedGrids = 2;
// Per-call image caches keep every image of the call open.
constexpr int kKeepEveryImage = INT_MAX;
// Windows narrower or lower than this (reduced) are not matched.
constexpr int kSmallestWindow = 16;

// A copy of a grid of heights relative to `height` with absolute heights (no-data stays).
ImagePtr AbsoluteCopy(const IplImage* grid, double height, double& zmin, double& zmax) {
  ImagePtr copy(cvCloneImage(grid));
  zmin = DBL_MAX, zmax = -DBL_MAX;
  for (int y = 0; y < copy->height; ++y) {
    float* row = quivane::FloatRow(copy.get(), y);
    for (int x = 0; x < copy->width; ++x) {
      if (row[x] == kNoDataHeight) continue;
      row[x] = static_cast<float>(row[x] + height);
      zmin = std::min<double>(zmin, row[x]);
      zmax = std::max<double>(zmax, row[x]);
    }
  }
  return copy;
}

void AddSeconds(double* timer, int64_t startTicks) {
  if (timer) *timer += static_cast<double>(cv::getTickCount() - startTicks) / cv::getTickFrequency();
}

// What every pair of a tile shares.
struct PairContext {
  const TileContext& area;
  const VariantProfile& profile;
  const TileFootprint& footprint;
  const CArray<Wml::Point3<double>>& samples;
  CPairImageCache* cache;
  CTileCoverage* coverage;
  CMatcherAdmission* admission;
  RectificationAlgo algo;
  const CString& tileName;
};

}  // namespace

// The working state of one call.
struct CVariantTileRun::Run_ {
  CString name;  // "%d_%d"
  CString output, info, marker;
  std::unique_ptr<CCellCentreSurfaceSampler> sampler;
  std::unique_ptr<CGdalImageOpener> callOpener;  // images opened for this call only
  std::unique_ptr<CPairImageCache> callCache;
  std::unique_ptr<CAreaImageCache::CLease> lease;  // or the reconstructor's cache
  CPairImageCache* cache = nullptr;
  CArray<Wml::Point3<double>> samples;
  std::unique_ptr<CTileCoverage> coverage;
  std::unique_ptr<CMatcherAdmission> admission;  // the census matcher's, for this tile alone
  TileRasters rasters;

  PairContext PairsContext(const TileContext& area, const VariantProfile& profile,
                           const TileFootprint& footprint, RectificationAlgo algo) const {
    return {area, profile, footprint, samples, cache, coverage.get(), admission.get(), algo, name};
  }
};

namespace {

bool MatchPair(const PairContext& c, RectifiedPair& pair, PairDisparity& disparity, CTileTrace& trace) {
  if (c.profile.matcher == VariantMatcher::kCensus) {
    // The census variant converts with the reconstructor's channel setting.
    const SmartRGBToGray_Channel channel = c.area.grayChannel;
    return MatchPairCensus(pair, c.area.params.disparity, *c.admission, c.area.cancel, &channel, disparity,
                           trace);
  }
  return MatchPairSgbm(pair, c.profile.sgbm, disparity, trace);
}

// A pair's own files beside the tile: its grid, its tile info and its uncleaned coloured points.
void WritePairFiles(const PairContext& c, const std::pair<int, int>& indices, const IplImage* grid,
                    const PairPoints& points) {
  const fs::path folder = fs::path(c.area.outputFolder.GetString());
  CString name;
  name.Format("%s_%d_%d", c.tileName.GetString(), indices.first, indices.second);
  const std::string base = (folder / name.GetString()).string();
  const double* origin = c.footprint.origin;

  double geoTransform[6];
  AbsoluteRasterGeoTransform(c.footprint, geoTransform);
  double zmin = 0.0, zmax = 0.0;
  const ImagePtr absolute = AbsoluteCopy(grid, origin[2], zmin, zmax);
  if (zmin > zmax) zmin = zmax = origin[2];  // a grid without heights
  // The pair's files are a by-product beside the tile's output: one that cannot be written does not
  // fail the tile.
  static_cast<void>(WriteTileGrid(absolute.get(), geoTransform, (base + ".rsd").c_str()));
  double bounds[6];
  AbsoluteTileBounds(c.footprint, zmin, zmax, bounds);
  WriteDSMI((base + ".dsmi").c_str(), c.area.cellSize, bounds);
  const auto cloud = vtkSmartPointer<vtkPolyData>::Take(NewPairCloud(points));
  WriteVtpPolyData(cloud, (base + ".vtp").c_str(), origin, nullptr, nullptr, nullptr);
}

// The pair's disparity to its grid, as the variant has it.
PairRasterResult RasterisePair(const PairContext& c, int k, const PairRayIntersection& rays,
                               RectifiedPair& pair, PairDisparity& disparity, TileRasters& rasters,
                               CTileTrace& trace) {
  const std::pair<int, int>& indices = c.footprint.pairs[static_cast<size_t>(k)];
  const PairRasterSettings& settings = c.profile.raster;
  const int* cancel = c.area.cancel;
  const PairSampleFilter filter = c.coverage ? c.coverage->FilterFor(indices.second) : PairSampleFilter();
  if (settings.cleanDisparity && !c.profile.pairFiles)
    return PairToRaster(k, rays, pair, disparity, c.footprint, settings, cancel, rasters, trace, filter);

  // Without hole filling the height direction is not needed; the points keep their colours for the
  // pair's files.
  CleanPairDisparity(disparity, 0, settings, trace);
  PairPoints points;
  IntersectPairSamples(rays, pair, disparity, c.footprint, settings, filter, c.profile.pairFiles, trace,
                       points);
  disparity.Release();
  pair.Release();
  const PairRasterResult result =
      RasterisePairPoints(k, points, c.footprint, settings, cancel, rasters, trace);
  if (result == PairRasterResult::kRaster && c.profile.pairFiles)
    WritePairFiles(c, indices, rasters.rasters.back(), points);
  return result;
}

// True when the pair's windows were read and rectified at a size the matchers can work with, else
// the reason is noted under the pair's name.
bool Rectified(const CStatus& rectified, const RectifiedPair& pair, TileRasters& rasters) {
  if (!rectified) {
    rasters.NotePairFailure(rectified.Reason());
    return false;
  }
  if (pair.w < kSmallestWindow || pair.h < kSmallestWindow) {
    rasters.NotePairFailure("the window is under " + std::to_string(kSmallestWindow) + " pixels");
    return false;
  }
  return true;
}

bool Matched(const PairContext& c, RectifiedPair& pair, PairDisparity& disparity, TileRasters& rasters,
             CTileTrace& trace) {
  if (MatchPair(c, pair, disparity, trace)) return true;
  rasters.NotePairFailure(ReadSharedFlag(c.area.cancel) == 1 ? "cancelled" : "matching failed");
  return false;
}

std::string PairLabel(int k, const imageStruct& left, const imageStruct& right) {
  return "pair " + std::to_string(k) + " (" + left.name.ToStdString() + " - " + right.name.ToStdString() +
         ")";
}

PairRasterResult RunFramePair(const PairContext& c, int k, CTilePairRectifier& rectifier,
                              TileRasters& rasters, CTileTrace& trace) {
  const std::pair<int, int>& indices = c.footprint.pairs[static_cast<size_t>(k)];
  const imageStruct& left = c.footprint.candidates[indices.first];
  const imageStruct& right = c.footprint.candidates[indices.second];
  rasters.StartPair(PairLabel(k, left, right));
  RectifiedPair pair;
  PairDisparity disparity;
  if (!Rectified(rectifier.Rectify(left, right, pair, trace), pair, rasters) ||
      !Matched(c, pair, disparity, rasters, trace))
    return PairRasterResult::kNoRaster;
  return RasterisePair(c, k, CollinearityRays(*left.pOrientation, *right.pOrientation), pair, disparity,
                       rasters, trace);
}

PairRasterResult RunRpcPair(const PairContext& c, int k, TileRasters& rasters, CTileTrace& trace) {
  const std::pair<int, int>& indices = c.footprint.pairs[static_cast<size_t>(k)];
  const imageStruct& left = c.footprint.candidates[indices.first];
  const imageStruct& right = c.footprint.candidates[indices.second];
  rasters.StartPair(PairLabel(k, left, right));
  const std::unique_ptr<CRpcTileModels> models = CRpcTileRun::NewPairModels(c.area, left, right);
  CRpcPairRectifier rectifier(c.samples, RasterFactor(c.area.params.rasterLevel), IPL_DEPTH_8U, c.algo,
                              *models, c.cache);
  RectifiedPair pair;
  RpcRefinement refinement;
  PairDisparity disparity;
  if (!Rectified(rectifier.Rectify(left, right, pair, refinement, trace), pair, rasters) ||
      !Matched(c, pair, disparity, rasters, trace))
    return PairRasterResult::kNoRaster;
  void* const transformers[2] = {left.hRpc, right.hRpc};
  std::unique_ptr<CRPCIntersection> intersection;
  {
    std::lock_guard<std::mutex> lock(CriticalSections::RpcTransform);
    intersection =
        std::make_unique<CRPCIntersection>(2, models->Models().data(), transformers, c.area.geoToProject);
  }
  const PairRayIntersection rays = [&intersection](const Wml::Point2<double>& l, const Wml::Point2<double>& r,
                                                   Wml::Point3<double>& ground) {
    const Wml::Point2<double> pixels[2] = {CRpcTileModels::ToModelPixel(l), CRpcTileModels::ToModelPixel(r)};
    const Wml::Point2<double>* const observations[2] = {&pixels[0], &pixels[1]};
    return intersection->Intersect(observations, nullptr, ground) != 0;
  };
  return RasterisePair(c, k, rays, pair, disparity, rasters, trace);
}

// One pair on whichever thread runs it: nothing it throws leaves the pair (a team's thread must not
// throw out of its region); such a pair gives no grid.
PairRasterResult RunPair(const PairContext& c, int k, CTilePairRectifier& rectifier, TileRasters& rasters,
                         CTileTrace& trace) {
  try {
    return c.profile.rpcImages ? RunRpcPair(c, k, rasters, trace)
                               : RunFramePair(c, k, rectifier, rasters, trace);
  } catch (...) {
    rasters.NotePairFailure(CaughtExceptionReason());
  }
  return PairRasterResult::kNoRaster;
}

}  // namespace

CVariantTileRun::CVariantTileRun(const TileContext& context, const CvRect& tile, RectificationAlgo algo,
                                 const VariantProfile& profile, CTileTrace& trace)
    : m_Context(context),
      m_Tile(tile),
      m_Algo(algo),
      m_Profile(profile),
      m_Trace(trace),
      m_StartTicks(cv::getTickCount()),
      m_Run(std::make_unique<Run_>()) {}

CVariantTileRun::~CVariantTileRun() = default;

CStatus CVariantTileRun::Run(int* pointCount, CString& resultPath) {
  CStatus status;
  try {
    status = RunTile(pointCount, resultPath);
  } catch (...) {
    // A step of the tile (its footprint, images, fusion or files) threw: nothing leaves the call,
    // which may run on a team's thread; the tile fails.
    status = CStatus::Failed(CaughtExceptionReason());
  }
  if (status) AddSeconds(m_Profile.timers.total, m_StartTicks);
  return status;
}

CStatus CVariantTileRun::RunTile(int* pointCount, CString& resultPath) {
  GDALDataset* reference = m_Context.ReferenceCopy(m_Profile.referenceCopy);
  if (!reference) return CStatus::Failed("the working copy of the reference surface is missing");
  m_Run->sampler = std::make_unique<CCellCentreSurfaceSampler>(reference);
  if (CStatus placed = PlaceTile(); !placed) return placed;
  if (CStatus paired = ChoosePairs(); !paired) return paired;
  m_Trace.Pump();
  if (!SetLocalFrame()) return CStatus::Failed("the tile's local origin cannot be found");
  OpenImages();
  SampleTileHeights(m_Context, *m_Run->sampler, m_Footprint, m_Run->samples, m_Trace);
  if (m_Profile.coverageMask)
    m_Run->coverage = std::make_unique<CTileCoverage>(
        m_Tile, m_Context.gridGeoTransform, RasterFactor(m_Context.params.rasterLevel), m_Context.pointStep);
  if (m_Run->coverage) m_Profile.raster.minimumBase = m_Run->coverage->Cells();
  if (m_Profile.matcher == VariantMatcher::kCensus)
    m_Run->admission = std::make_unique<CMatcherAdmission>(CMatcherAdmission::ReadFreeRamMB(), 1);

  if (m_Profile.pairRun == VariantPairRun::kParallel && m_Profile.pairThreads > 1)
    RunPairsInParallel();
  else
    RunPairsSerially();
  m_Trace.Pump();
  // A tile whose pairs the abort flag cut short writes nothing: written with fewer pairs, it would
  // count as done and a resumed run would keep it so.
  if (ReadSharedFlag(m_Context.cancel) == 1)
    return CStatus::Failed("cancelled before all its pairs were matched");

  TileRasters& rasters = m_Run->rasters;
  if (m_Profile.output == VariantOutput::kRdsm) return WriteRdsm(pointCount, resultPath);
  if (rasters.rasters.empty()) return CStatus::Failed(rasters.NoRasterReason());
  const TileOutcome outcome = WriteTileFiles(m_Context, m_Footprint, rasters, m_Run->output, m_Run->info);
  m_Trace.Pump();
  if (!outcome.Produced()) return outcome.status;
  if (pointCount) *pointCount = outcome.points;
  resultPath = outcome.outputPath;
  return CStatus::Ok();
}

// The rdsm tile: at least two pair grids fused into one grid with some height.
CStatus CVariantTileRun::WriteRdsm(int* pointCount, CString& resultPath) {
  TileRasters& rasters = m_Run->rasters;
  if (rasters.rasters.empty()) return CStatus::Failed(rasters.NoRasterReason());
  if (rasters.rasters.size() < kFewestFusedGrids)
    return CStatus::Failed("one pair gave heights: nothing to fuse");
  FusedGrid fused = FuseTileGrids(rasters.rasters, kFusionToleranceGsd * m_Context.avgGSD);
  const double* origin = m_Footprint.origin;
  bool written = false;
  if (fused.grid && fused.cells > 0) {
    double zmin = 0.0, zmax = 0.0;
    const ImagePtr absolute = AbsoluteCopy(fused.grid, origin[2], zmin, zmax);
    double geoTransform[6], bounds[6];
    AbsoluteRasterGeoTransform(m_Footprint, geoTransform);
    AbsoluteTileBounds(m_Footprint, zmin, zmax, bounds);
    // The tile info first: the grid's existence is what marks the tile as done.
    written = WriteDSMI(m_Run->info.GetString(), m_Context.cellSize, bounds) == 1 &&
              WriteTileGrid(absolute.get(), geoTransform, m_Run->output).IsOk();
    if (!written) {
      RemoveQuietly(m_Run->output);
      RemoveQuietly(m_Run->info);
    }
  }
  const int64_t cells = fused.cells;
  cvReleaseImage(&fused.grid);
  m_Trace.Pump();
  if (cells == 0) return CStatus::Failed("the pairs' heights agree nowhere");
  if (!written)
    return CStatus::WriteFailed("write failure: the tile files cannot be written to " +
                                fs::path(m_Run->output.GetString()).parent_path().string());
  if (pointCount) *pointCount = static_cast<int>(std::min<int64_t>(cells, INT_MAX));
  resultPath = m_Run->output;
  return CStatus::Ok();
}

CStatus CVariantTileRun::PlaceTile() {
  Run_& run = *m_Run;
  run.name.Format("%d_%d", m_Tile.x, m_Tile.y);
  const CString& folder = m_Context.outputFolder;
  const char* extension = m_Profile.output == VariantOutput::kR5 ? ".r5" : ".rdsm";
  run.output = PathIn(folder, run.name + extension);
  run.info = PathIn(folder, run.name + ".dsmi");
  run.marker = PathIn(folder, run.name + ".skip");
  const bool heights = BuildTileFootprint(m_Context, m_Tile, *run.sampler, m_Footprint) != 0;
  // A tile whose output or marker exists (a folder too) is done, by this loop or another one.
  if (PathExists(run.output) || PathExists(run.marker)) return CStatus::Failed("the tile is done or marked");
  if (!heights) return CStatus::Failed("the reference surface has no height at the tile");
  return CStatus::Ok();
}

CStatus CVariantTileRun::ChoosePairs() {
  const Reconstruction_Parameters& params = m_Context.params;
  TileFootprint& footprint = m_Footprint;
  if (m_Profile.rpcImages) {
    // The two images nearest to the tile form its one pair.
    if (CRpcTileRun::ChooseRpcCandidates(m_Context, footprint) < 2 || params.multiView < 2)
      return CStatus::Failed("fewer than two images see the tile");
    footprint.pairs.assign(1, std::make_pair(0, 1));
    footprint.pairCount = 1;
    return CStatus::Ok();
  }
  ChooseTileCandidates(m_Context, footprint, false);
  // The census pipeline loads its images by their camera passport: images without one are no
  // candidates.
  for (INT_PTR i = footprint.candidates.GetSize() - 1; i >= 0; --i)
    if (m_Profile.matcher == VariantMatcher::kCensus && !footprint.candidates[i].pPassport)
      footprint.candidates.RemoveAt(i);
  const int n = std::min(static_cast<int>(footprint.candidates.GetSize()), params.multiView);
  if (n < 2) return CStatus::Failed("fewer than two images see the tile");
  // Pairs are sought among the n best-placed images only.
  footprint.candidates.SetSize(n);
  if (ChooseStereoPairs(footprint, params.baselineFactor, params.multiView - 1, 3) <= 0)
    return CStatus::Failed("no pair passed the pair test");
  return CStatus::Ok();
}

bool CVariantTileRun::SetLocalFrame() {
  if (!m_Profile.rpcImages) {
    SetTileLocalFrame(m_Context, m_Footprint);
    return true;
  }
  const std::unique_ptr<CRpcTileModels> models =
      CRpcTileRun::NewPairModels(m_Context, m_Footprint.candidates[0], m_Footprint.candidates[1]);
  return CRpcTileRun::SetRpcTileLocalFrame(m_Context, *models, m_Footprint);
}

void CVariantTileRun::OpenImages() {
  std::vector<int> indices;
  for (int k = 0; k < m_Footprint.pairCount; ++k) {
    const std::pair<int, int>& pair = m_Footprint.pairs[static_cast<size_t>(k)];
    indices.push_back(m_Footprint.candidates[pair.first].index);
    indices.push_back(m_Footprint.candidates[pair.second].index);
  }
  Run_& run = *m_Run;
  if (m_Profile.images == VariantImageSource::kCallDatasets) {
    run.callOpener = std::make_unique<CGdalImageOpener>(*m_Context.images);
    run.callCache = std::make_unique<CPairImageCache>(static_cast<int>(m_Context.images->GetSize()), 1,
                                                      kKeepEveryImage, 0, run.callOpener.get());
    run.callCache->RegisterTileImages(0, indices);
    run.cache = run.callCache.get();
  } else {
    const int64_t start = cv::getTickCount();
    run.lease = m_Context.imageCache->Lease();
    run.lease->Use(indices);
    AddSeconds(m_Profile.timers.cache, start);
    run.cache = run.lease->Cache();
  }
  m_Trace.Pump();
}

void CVariantTileRun::RunPairsSerially() {
  Run_& run = *m_Run;
  CPairWindowReader reader(run.cache, false);
  reader.SetTimers(m_Profile.timers.read, m_Profile.timers.cache);
  CTilePairRectifier rectifier(run.samples, RasterFactor(m_Context.params.rasterLevel), m_Algo, reader,
                               m_Profile.rectifier);
  const PairContext context = run.PairsContext(m_Context, m_Profile, m_Footprint, m_Algo);
  for (int k = 0; k < m_Footprint.pairCount; ++k) {
    m_Trace.Refresh();
    if (ReadSharedFlag(m_Context.cancel) == 1) break;
    const PairRasterResult result = RunPair(context, k, rectifier, run.rasters, m_Trace);
    if (result == PairRasterResult::kCancelled) break;
    if (result == PairRasterResult::kTooFewPoints && m_Profile.tooFewPointsEndsTile) break;
  }
}

void CVariantTileRun::RunPairsInParallel() {
  Run_& run = *m_Run;
  const int threads = m_Profile.pairThreads;
  const std::vector<int> schedule = MakePairSchedule(threads, m_Footprint.pairCount);
  const PairContext context = run.PairsContext(m_Context, m_Profile, m_Footprint, m_Algo);
  std::vector<TileRasters> perThread(static_cast<size_t>(threads));
  const int* cancel = m_Context.cancel;
  const int factor = RasterFactor(m_Context.params.rasterLevel);
  const bool reporting = m_Trace.IsReporting();
#pragma omp parallel num_threads(threads)
  {
    const int thread = omp_get_thread_num();
    // Only the team's first thread, the caller's, pumps messages.
    CTileTrace trace(nullptr, m_StartTicks, reporting && thread == 0, nullptr, 0);
    const CPairWindowReader reader(run.cache, false);
    CTilePairRectifier rectifier(run.samples, factor, m_Algo, reader, m_Profile.rectifier);
    TileRasters& mine = perThread[static_cast<size_t>(thread)];
#pragma omp for schedule(static)
    for (int position = 0; position < static_cast<int>(schedule.size()); ++position) {
      if (ReadSharedFlag(cancel) == 1) continue;
      RunPair(context, schedule[static_cast<size_t>(position)], rectifier, mine, trace);
    }
  }
  // The grids in thread order, each thread's in its own: the schedule's order.
  for (TileRasters& mine : perThread) {
    for (IplImage*& grid : mine.rasters) run.rasters.rasters.push_back(grid);
    mine.rasters.clear();
    for (const std::string& failure : mine.pairFailures) run.rasters.pairFailures.push_back(failure);
    run.rasters.zmin = std::min(run.rasters.zmin, mine.zmin);
    run.rasters.zmax = std::max(run.rasters.zmax, mine.zmax);
    run.rasters.points += mine.points;
  }
}
