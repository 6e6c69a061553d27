// One tile of an area through a cloud-writing pipeline.
#include "engine/variants/CCloudTileRun.h"

#include <opencv2/core/core_c.h>
#include <vtkAppendPolyData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <filesystem>
#include <memory>
#include <mutex>
#include <opencv2/core/utility.hpp>
#include <string>
#include <vector>

#include "engine/clouds/CCloud.h"
#include "engine/clouds/CDrawingAccess.h"
#include "engine/common/CStatus.h"
#include "engine/reconstruction/AreaLog.h"
#include "engine/reconstruction/CCellCentreSurfaceSampler.h"
#include "engine/reconstruction/CGdalImageOpener.h"
#include "engine/reconstruction/CPairImageCache.h"
#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/SharedFlag.h"
#include "engine/reconstruction/pipelines/CFrameTileRun.h"
#include "engine/reconstruction/stages/CPairWindowReader.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/reconstruction/stages/OutlierRemoval.h"
#include "engine/reconstruction/stages/PairDisparity.h"
#include "engine/reconstruction/stages/RectifiedPair.h"
#include "engine/variants/CTileCoverage.h"
#include "engine/variants/MergePairClouds.h"
#include "engine/variants/TiePointAdjustment.h"
#include "engine/variants/TileViewCandidates.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/mfc/FilePaths.h"
#include "platform/photogrammetry/CPgon.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace fs = std::filesystem;
using quivane::CStatus;

namespace {

// Turns one tile into a .cloud file. The tile is placed on the reference surface and refused if it
// is outside the area, already done or without height; then the images are ranked, the master is
// matched with its partners, and the points are cleaned as one cloud or fused from one cloud per
// pair, fitted to the tie points and written. The steps share the Run_ record and the footprint,
// and each reads what earlier ones left there, so their order is fixed. Failures come back as a
// CStatus, thrown exceptions included.
constexpr int kWorkingColour = 6;
constexpr int kDoneColour = 3;
// Fewest points of a tile (or a pair), as a share of the coverage raster's cells, unless the
// template sets a minimum.
constexpr double kMinPointShare = 0.075;
// The statistical outlier removal of a tile cloud (clean minimum points -2) and of joined pair
// clouds (-3).
constexpr int kStatisticalSetting = -2;
constexpr int kJoinSetting = -3;
constexpr double kTileMultiplier = 1.0;
constexpr double kJoinedMultiplier = 2.0;
// Per-call image caches keep every image of the call open.
constexpr int kKeepEveryImage = INT_MAX;

// VTK objects are reference counted: Delete gives up the one reference held here, and the delete
// operator must not be used on them.
struct PolyDataReleaser {
  void operator()(vtkPolyData* data) const {
    if (data) data->Delete();
  }
};
using PolyDataPtr = std::unique_ptr<vtkPolyData, PolyDataReleaser>;

// The tile polygon misses the area, or lies wholly in its holes.
bool OutsideArea(const TileFootprint& footprint, const CPgon* area, const CPgon* holes) {
  if (!area && !holes) return false;
  Wml::Point2<double> corners[4];
  for (int i = 0; i < 4; ++i)
    corners[i] = Wml::Point2<double>(footprint.corners[i].X(), footprint.corners[i].Y());
  const CPgon tile(corners, 4);
  if (area && (tile & *area).GetContourCount() == 0) return true;
  if (!holes) return false;
  const CPgon inHoles = tile & *holes;
  // A tile only partly in the holes leaves a smaller intersection and is kept; MatchPair then
  // drops its points that fall in a hole.
  return inHoles.GetContourCount() == 1 && inHoles.GetArea() == tile.GetArea();
}

}  // namespace

// The working state of one call.
struct CCloudTileRun::Run_ {
  CString name;  // "%d_%d"
  CString cloudPath, markerPath;
  std::unique_ptr<CCellCentreSurfaceSampler> sampler;
  CArray<imageStruct> candidates;  // the master first, then its partners in rank order
  // Filled once by ChooseImages and read by the rectifier of every pair.
  CArray<Wml::Point3<double>> samples;
  // Declared before the cache, which is given a raw pointer to it: members are destroyed in
  // reverse order, so the cache goes first.
  std::unique_ptr<CGdalImageOpener> opener;
  std::unique_ptr<CPairImageCache> cache;
  // Exists from ChooseImages until the pairs are done; MinimumPoints may need its cell count, so
  // it must be called in between.
  std::unique_ptr<CTileCoverage> coverage;
  std::unique_ptr<CTileTrace> trace;
  // 0 means that no rectangle was drawn, and nothing is recoloured then.
  uint64_t workingRectangle = 0;
  // Where the progress bar should stand after all planned pairs, whether or not each of them ran.
  int progressTarget = 0;
  bool cancelled = false;
  int minimumPoints = 0;                // of the tile's cloud, fixed once the pairs are done
  PairPoints points;                    // the tile's points (one cloud)
  std::vector<PolyDataPtr> pairClouds;  // or each pair's cloud (pair clouds), null where none
};

CCloudTileRun::CCloudTileRun(const TileContext& context, const CvRect& tile, RectificationAlgo algo,
                             const CloudTileProfile& profile)
    : m_Context(context), m_Tile(tile), m_Algo(algo), m_Profile(profile), m_Run(std::make_unique<Run_>()) {
  // The reporting members are taken from the context only when the profile asks for reports. Later
  // steps test these pointers, not the profile flag.
  if (m_Profile.reports) {
    m_Log = context.log;
    m_UpdateCloud = context.updateCloud;
    m_Progress = context.progress;
    m_TileEntities = context.tileEntities;
  }
  // The same scheme for clipping: OutsideArea and the point filter read a null polygon as no
  // limit.
  if (m_Profile.areaClip) {
    m_AreaPolygon = context.areaPolygon;
    m_HolePolygon = context.holePolygon;
  }
}

// Defined here because Run_ is complete only in this file, and unique_ptr needs the complete type
// to destroy it.
CCloudTileRun::~CCloudTileRun() = default;

void CCloudTileRun::Log(const char* format, ...) const {
  if (!m_Log) return;
  va_list args;
  va_start(args, format);
  CString text;
  text.FormatV(format, args);
  va_end(args);
  // The callback gets a writable buffer that lives only until the call returns, so a receiver that
  // keeps the text must copy it.
  std::string line = text.ToStdString();
  m_Log(line.data());
}

// pointCount may be null. It is set once a cloud reaches WriteCloud, even if the write then fails,
// while cloudPath is set only after a successful write. On earlier failures both stay as the
// caller passed them.
CStatus CCloudTileRun::Run(int* pointCount, CString& cloudPath) {
  try {
    return RunTile(pointCount, cloudPath);
  } catch (...) {
    // A step of the tile threw: nothing leaves the call, which may run on a team's thread; the tile
    // fails.
    const CStatus failed = CStatus::Failed(CaughtExceptionReason());
    Log("tile %d_%d skipped: %s", m_Tile.x, m_Tile.y, failed.Reason().c_str());
    return failed;
  }
}

CStatus CCloudTileRun::RunTile(int* pointCount, CString& cloudPath) {
  GDALDataset* reference = m_Context.reference;
  // Without this option the context's own dataset is sampled, which other threads may be reading
  // too.
  if (m_Profile.workingCopy) {
    // A thread without a working copy of its own cannot sample the surface without a lock.
    reference = m_Profile.referenceCopy >= 0 ? m_Context.ReferenceCopy(m_Profile.referenceCopy) : nullptr;
    if (!reference) return CStatus::Failed("the working copy of the reference surface is missing");
  }
  // Messages are pumped on the calling thread (GRV_PumpMessages does nothing off the user-interface
  // thread).
  m_Run->trace = std::make_unique<CTileTrace>(nullptr, cv::getTickCount(), true, nullptr, 0);
  if (CStatus placed = PlaceTile(reference); !placed) return placed;
  if (CStatus chosen = ChooseImages(); !chosen) return chosen;
  RunPairs();

  Run_& run = *m_Run;
  // Partners skipped for a zero score, or not reached, did not step the bar, so it is put at its
  // planned end here.
  if (m_Progress) m_Progress->SetPos(run.progressTarget);
  GRV_PumpMessages();
  // Must come before the coverage raster is dropped, since the minimum may be derived from its
  // cell count. TileCloud uses the stored value later.
  run.minimumPoints = MinimumPoints();
  run.coverage.reset();
  Log("stereo match done for tile %s", run.name.GetString());
  // The flag is read again because it can be raised during the last pair, after RunPairs last
  // looked at it.
  if (run.cancelled || ReadSharedFlag(m_Context.cancel) == 1) {
    Log("process canceled by user");
    return CStatus::Failed("cancelled before all its pairs were matched");
  }
  // Done before the points are judged, so a tile that ends with too few of them also leaves the
  // working colour.
  RecolourWorkingRectangle();
  // Both branches hand over a cloud that this pointer must delete, or null.
  const PolyDataPtr cloud(m_Profile.pairClouds ? FusePairClouds() : TileCloud());
  // A fused grid without a height gives a cloud without points: no file for it.
  if (!cloud || cloud->GetNumberOfPoints() == 0) return CStatus::Failed("not enough 3d points found");
  return WriteCloud(cloud.get(), pointCount, cloudPath);
}

CStatus CCloudTileRun::PlaceTile(GDALDataset* reference) {
  Run_& run = *m_Run;
  {
    // The reconstructor's own dataset is shared with every reader of the reference surface.
    std::lock_guard<std::mutex> lookup(CriticalSections::ReferenceLookup);
    // EvalStereoPair takes these two locks in the same order. Keep it so: two threads taking them
    // in opposite orders could block each other for good.
    std::lock_guard<std::mutex> read(CriticalSections::GdalRead);
    run.sampler = std::make_unique<CCellCentreSurfaceSampler>(reference);
  }
  // The result is only stored here. The area and already-done tests come first, so a finished tile
  // is reported as present even where the surface has no height.
  const bool heights =
      BuildTileFootprint(m_Context, m_Tile, *run.sampler, m_Footprint, m_Profile.meshHeights) != 0;
  if (OutsideArea(m_Footprint, m_AreaPolygon, m_HolePolygon))
    return CStatus::Failed("the tile lies outside the area");

  // The name is the tile's raster corner: x 1200 and y 800 give 1200_800.cloud and 1200_800.skip
  // in the output folder.
  run.name.Format("%d_%d", m_Tile.x, m_Tile.y);
  run.cloudPath = PathIn(m_Context.outputFolder, run.name + ".cloud");
  run.markerPath = PathIn(m_Context.outputFolder, run.name + ".skip");
  // Anything at either path, a folder too, marks the tile as done.
  const bool present = PathExists(run.cloudPath) || PathExists(run.markerPath);
  GRV_PumpMessages();
  if (present) {
    AddTileRectangle(kDoneColour);
    Log("tile %s skipped: already present", run.name.GetString());
    return CStatus::Failed("the tile is done or marked");
  }
  Log("building tile %s...", run.name.GetString());
  if (!heights) {
    AddTileRectangle(kDoneColour);
    Log("tile %s skipped: undefined elevation", run.name.GetString());
    return CStatus::Failed("the reference surface has no height at the tile");
  }
  // The handle is kept so that RunTile can recolour this rectangle once the pairs are matched.
  run.workingRectangle = AddTileRectangle(kWorkingColour);
  GRV_PumpMessages();
  return CStatus::Ok();
}

CStatus CCloudTileRun::ChooseImages() {
  Run_& run = *m_Run;
  ViewCandidateOptions options;
  options.areaPositions = true;  // the pair images are opened by their position in the area
  // A pair needs a master and at least one partner, hence two.
  if (CollectViewCandidates(*m_Context.images, m_Footprint, options, run.candidates) < 2) {
    Log("tile %s skipped: not enough images", run.name.GetString());
    return CStatus::Failed("fewer than two images see the tile");
  }
  {
    // A default-constructed lock holds nothing, so the ranking below runs the same way with or
    // without the section.
    std::unique_lock<std::mutex> section;
    if (m_Profile.rankInTileSection) section = std::unique_lock<std::mutex>(CriticalSections::TileStart);
    SortImagesByScore(run.candidates, CompareImageScoreDescending);
    OrderSlaves(run.candidates, m_Footprint.centre, m_Context.params);
  }

  SampleTileHeights(m_Context, *run.sampler, m_Footprint, run.samples, *run.trace, m_Profile.meshHeights);
  // Points are kept relative to the master's projection centre in plan, heights absolute.
  const Wml::Point3<double>& centre = run.candidates[0].pOrientation->GetN();
  // With the centre at X 500000, a point at X 500120 is stored as 120. The same origin goes to the
  // tie-point fit, the master window and the cloud writer, which would misplace the points if it
  // changed in between.
  m_Footprint.origin[0] = centre.X();
  m_Footprint.origin[1] = centre.Y();
  m_Footprint.origin[2] = 0.0;
  SetTileLocalBounds(m_Footprint, m_Context.cellSize);
  run.coverage = std::make_unique<CTileCoverage>(
      m_Tile, m_Context.gridGeoTransform, RasterFactor(m_Context.params.rasterLevel), m_Context.pointStep);
  Log("stereo match for tile %s started...", run.name.GetString());
  // One step for each planned pair: a bar at 10 with multiView 4 should end at 13.
  if (m_Progress) run.progressTarget = m_Progress->GetPos() + m_Context.params.multiView - 1;
  return CStatus::Ok();
}

// Matches the master, candidate 0, with candidates 1 to multiView - 1 as far as they exist. The
// points gather in one set for the tile, or in one cloud per partner when the profile asks for
// pair clouds.
void CCloudTileRun::RunPairs() {
  Run_& run = *m_Run;
  const int multiView = m_Context.params.multiView;
  const int candidates = static_cast<int>(run.candidates.GetSize());
  std::vector<int> pairImages;
  for (int k = 1; k < multiView && k < candidates; ++k) {
    // The master is listed again for each pair: master 7 with partners 2 and 9 gives 7, 2, 7, 9.
    pairImages.push_back(run.candidates[0].index);
    pairImages.push_back(run.candidates[k].index);
  }
  run.opener = std::make_unique<CGdalImageOpener>(*m_Context.images);
  run.cache = std::make_unique<CPairImageCache>(static_cast<int>(m_Context.images->GetSize()), 1,
                                                kKeepEveryImage, 0, run.opener.get());
  run.cache->RegisterTileImages(0, pairImages);
  // Slot k - 1 belongs to partner k. The lower bound of 0 matters for a multiView of 0, whose -1
  // would turn into a huge size_t.
  if (m_Profile.pairClouds) run.pairClouds.resize(static_cast<size_t>(std::max(0, multiView - 1)));

  for (int k = 1; k < multiView && k < candidates; ++k) {
    if (ReadSharedFlag(m_Context.cancel) == 1) {
      run.cancelled = true;
      break;
    }
    if (run.candidates[k].score == 0.0) continue;
    PairPoints pairPoints;
    // In the one-cloud mode every pair adds to the tile's points; otherwise each pair starts from
    // an empty set of its own.
    PairPoints& points = m_Profile.pairClouds ? pairPoints : run.points;
    const bool matched = RunPair(k, points);
    StepProgress(1);
    GRV_PumpMessages();
    // A pair that failed leaves its slot null, which FusePairClouds passes over.
    if (!matched || !m_Profile.pairClouds) continue;
    // A pair that ends with too few points, or under a raised abort flag, ends the pair loop.
    if (ReadSharedFlag(m_Context.cancel) == 1) {
      run.cancelled = true;
      break;
    }
    // The pair that falls short is not stored, but the clouds of earlier pairs stay and are still
    // fused.
    if (points.points->GetNumberOfPoints() < MinimumPoints()) break;
    EndPairCloud(k, points);
  }
}

bool CCloudTileRun::RunPair(int k, PairPoints& points) {
  try {
    return MatchPair(k, points);
  } catch (...) {
    // The pair gives nothing more (its points so far stay); the tile goes on with the next one.
    return false;
  }
}

// Rectifies the two images, matches them, cleans the disparities and intersects the rays into
// ground points. A stage without a result ends the pair with false; points are added only by the
// last step, so such a pair adds none.
bool CCloudTileRun::MatchPair(int k, PairPoints& points) {
  Run_& run = *m_Run;
  const imageStruct& master = run.candidates[0];
  const imageStruct& partner = run.candidates[k];
  CPairWindowReader reader(run.cache.get(), false);
  CTilePairRectifier rectifier(run.samples, RasterFactor(m_Context.params.rasterLevel), m_Algo, reader,
                               m_Profile.rectifier);
  RectifiedPair pair;
  PairDisparity disparity;
  CTileTrace& trace = *run.trace;
  if (!rectifier.Rectify(master, partner, pair, trace) ||
      !MatchPairSgbm(pair, m_Profile.sgbm, disparity, trace))
    return false;
  const PairRayIntersection rays = CollinearityRays(*master.pOrientation, *partner.pOrientation);
  const int direction = HeightDirection(rays, pair);
  // The cleaning below needs the direction, so a negative one, meaning none was found, ends the
  // pair here.
  if (direction < 0) return false;
  CleanPairDisparity(disparity, direction, m_Profile.raster, trace);

  const PairSampleFilter covered = run.coverage->FilterFor(k);
  const CPgon* area = m_AreaPolygon;
  const CPgon* holes = m_HolePolygon;
  // The coverage cell is marked before the polygon tests: a point dropped there still marks it.
  const PairSampleFilter filter = [&covered, area, holes](const PairSample& sample) {
    if (!covered(sample)) return false;
    const double x = sample.ground.X(), y = sample.ground.Y();
    // With both polygons set, a point must lie inside the area and outside the holes.
    return (!area || area->PtInPolygon(x, y)) && (!holes || !holes->PtInPolygon(x, y));
  };
  IntersectPairSamples(rays, pair, disparity, m_Footprint, m_Profile.raster, filter, true, trace, points);
  return true;
}

// A setting of 1 or more is the minimum itself. Anything else, the special values -2 and -3
// included, means 7.5 percent of the coverage cells, rounded down: 1010 cells give 75.75 and so
// 75, while 13 cells or fewer give 0.
int CCloudTileRun::MinimumPoints() const {
  const int setting = m_Context.params.outlierMinPoints;
  if (setting >= 1) return setting;
  return static_cast<int>(static_cast<double>(m_Run->coverage->Cells()) * kMinPointShare);
}

// Setting -2 cleans the pair's cloud statistically, and -3 stores it raw because FusePairClouds
// cleans the joined cloud instead. Any other value goes to CleanOutliers as its minimum point
// count.
void CCloudTileRun::EndPairCloud(int k, PairPoints& points) {
  const int setting = m_Context.params.outlierMinPoints;
  PolyDataPtr cloud(NewPairCloud(points));
  vtkPolyData* cleaned = cloud.get();
  if (setting == kStatisticalSetting)
    cleaned = StatisticalOutlierRemoval(cloud.get(), kTileMultiplier, 0);
  else if (setting != kJoinSetting)
    cleaned = CleanOutliers(cloud.get(), m_Context.cellSize, m_Context.params.outlierRadius, setting, 1);
  // When the result is the input itself, ownership must pass to the slot, or the cloud would be
  // deleted twice. Otherwise the raw cloud is deleted on return.
  if (cleaned == cloud.get()) cloud.release();
  m_Run->pairClouds[static_cast<size_t>(k - 1)].reset(cleaned);
}

vtkPolyData* CCloudTileRun::TileCloud() {
  Run_& run = *m_Run;
  // Tested on the raw points, before any cleaning; the cleaned cloud is not held against this
  // minimum again here.
  if (run.points.points->GetNumberOfPoints() < run.minimumPoints) {
    Log("tile %s skipped: not enough 3d points found", run.name.GetString());
    return nullptr;
  }
  const PolyDataPtr cloud(NewPairCloud(run.points));
  Log("cleaning tile %s...", run.name.GetString());
  const Reconstruction_Parameters& params = m_Context.params;
  // Statistical removal takes both the profile's consent and setting -2; every other combination
  // goes to CleanOutliers.
  vtkPolyData* cleaned = m_Profile.statisticalCleaning && params.outlierMinPoints == kStatisticalSetting
                             ? StatisticalOutlierRemoval(cloud.get(), kTileMultiplier, 0)
                             : CleanOutliers(cloud.get(), m_Context.cellSize, params, 1);
  if (!cleaned) Log("tile %s skipped: not enough 3d points found", run.name.GetString());
  return cleaned;
}

vtkPolyData* CCloudTileRun::FusePairClouds() {
  Run_& run = *m_Run;
  std::vector<vtkPolyData*> usable;
  // Slots are null for partners that were skipped, failed or never reached.
  for (const PolyDataPtr& cloud : run.pairClouds)
    if (cloud && cloud->GetNumberOfPoints() > 0) usable.push_back(cloud.get());
  if (usable.empty()) return nullptr;

  vtkPolyData* fused = nullptr;
  if (m_Context.params.outlierMinPoints == kJoinSetting) {
    vtkNew<vtkAppendPolyData> join;
    for (vtkPolyData* cloud : usable) join->AddInputData(cloud);
    join->Update();
    fused = StatisticalOutlierRemoval(join->GetOutput(), kJoinedMultiplier, 0);
  } else {
    // The box starts inside out, so the first cloud replaces every bound. Only clouds with points
    // get here, so each has real bounds.
    double bounds[6] = {DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX};
    for (vtkPolyData* cloud : usable) {
      double own[6];
      cloud->GetBounds(own);
      for (int i = 0; i < 6; i += 2) {
        bounds[i] = std::min(bounds[i], own[i]);
        bounds[i + 1] = std::max(bounds[i + 1], own[i + 1]);
      }
    }
    fenx::COrientation windowOrientation;
    // Null when the box misses the master image or its pixels cannot be read. The merge is called
    // all the same, and releasing a null image does nothing.
    IplImage* window = MasterColourWindow(bounds, windowOrientation);
    fused = MergePairClouds(usable, m_Context.cellSize, window, windowOrientation, m_Footprint.origin, 0);
    cvReleaseImage(&window);
  }
  // A lone usable pair cloud comes back as the tile cloud: it leaves the slots.
  for (PolyDataPtr& cloud : run.pairClouds)
    if (cloud.get() == fused) cloud.release();
  return fused;
}

// Returns an image that the caller must release, or null, in which case windowOrientation is left
// untouched.
IplImage* CCloudTileRun::MasterColourWindow(const double* bounds, fenx::COrientation& windowOrientation) {
  // The pixels of the master image that the fused points can be seen at: the image of the box of
  // the pair clouds (fused heights lie within their heights), a pixel wider on every side.
  const imageStruct& master = m_Run->candidates[0];
  const fenx::COrientation& orientation = *master.pOrientation;
  int width = 0, height = 0;
  orientation.GetRasterSize(width, height);
  const double* o = m_Footprint.origin;
  double minColumn = DBL_MAX, maxColumn = -DBL_MAX, minRow = DBL_MAX, maxRow = -DBL_MAX;
  for (int corner = 0; corner < 8; ++corner) {
    // The bits of the corner number choose minimum or maximum: bit 0 for X, bit 1 for Y, bit 2 for
    // height. Corner 5, binary 101, is maximum X, minimum Y, maximum height. The origin is added
    // because cloud coordinates are relative to it, while the projection takes ground coordinates.
    const Wml::Point3<double> ground(bounds[corner & 1] + o[0], bounds[2 + ((corner >> 1) & 1)] + o[1],
                                     bounds[4 + ((corner >> 2) & 1)] + o[2]);
    const Wml::Point2<double> pixel = orientation.Pt3dToPix(ground);
    minColumn = std::min(minColumn, pixel.X()), maxColumn = std::max(maxColumn, pixel.X());
    minRow = std::min(minRow, pixel.Y()), maxRow = std::max(maxRow, pixel.Y());
  }
  // Infinite bounds cannot be cast to int, so they are turned away before the casts below.
  if (!std::isfinite(minColumn) || !std::isfinite(maxColumn) || !std::isfinite(minRow) ||
      !std::isfinite(maxRow))
    return nullptr;
  // x1 and y1 are exclusive ends, hence the 2. Columns 10.4 to 20.3 give x0 = 9 and x1 = 23, so
  // columns 9 to 22 are read. The raster's edges cut the window where it reaches past them.
  const int x0 = std::max(0, static_cast<int>(std::floor(minColumn)) - 1);
  const int y0 = std::max(0, static_cast<int>(std::floor(minRow)) - 1);
  const int x1 = std::min(width, static_cast<int>(std::ceil(maxColumn)) + 2);
  const int y1 = std::min(height, static_cast<int>(std::ceil(maxRow)) + 2);
  if (x1 <= x0 || y1 <= y0) return nullptr;

  IplImage* window = cvCreateImage(cvSize(x1 - x0, y1 - y0), IPL_DEPTH_8U, 3);
  const CPairWindowReader reader(m_Run->cache.get(), false);
  if (!reader.Read(master, cvRect(x0, y0, x1 - x0, y1 - y0), window)) {
    cvReleaseImage(&window);
    return nullptr;
  }
  // The master's orientation with its pixels counted from the window's corner.
  windowOrientation = orientation;
  const Wml::Matrix3<double>& fidToPix = orientation.GetFidToPixMatrix();
  // Only the pixel offset changes; focal length and pixel size stay. An offset of 2000 with x0 =
  // 1500 becomes 500, so a ground point seen at column 1600 of the image lands on column 100 of
  // the window.
  windowOrientation.SetInterior(x1 - x0, y1 - y0, orientation.GetFocalLength(),
                                orientation.GetPixToFidMatrix()(0, 0), fidToPix(0, 2) - x0,
                                fidToPix(1, 2) - y0);
  return window;
}

CStatus CCloudTileRun::WriteCloud(vtkPolyData* cloud, int* pointCount, CString& cloudPath) {
  Run_& run = *m_Run;
  // Null when there are no tie points or too few of them match the cloud; the cloud is then
  // written unmoved.
  PolyDataPtr adjusted(AdjustPointCloudOnTiePoints(m_Context, cloud, m_Footprint.origin));
  vtkPolyData* written = adjusted ? adjusted.get() : cloud;
  const int result = CCloud::WritePolyDataToCloud(written, run.cloudPath, m_Footprint.origin);
  const int points = static_cast<int>(written->GetNumberOfPoints());
  if (pointCount) *pointCount = points;
  if (!result) {
    Log("tile %s skipped: the cloud file cannot be written", run.name.GetString());
    // A status of its own kind, so that a caller can tell a failed write from a tile that had
    // nothing to write.
    return CStatus::WriteFailed("write failure: the cloud file cannot be written to " +
                                fs::path(run.cloudPath.GetString()).parent_path().string());
  }
  Log("*** tile %s reconstructed (%d 3d points) ***", run.name.GetString(), points);
  cloudPath = run.cloudPath;
  if (m_UpdateCloud) {
    std::string path = run.cloudPath.ToStdString();
    m_UpdateCloud(path.data(), 0, 0, 0, 0);
  }
  return CStatus::Ok();
}

// Returns the new entity's handle, or 0 when nothing was drawn, which is the case without a list
// to record it in, a drawing kit, a drawing or a tile layer.
uint64_t CCloudTileRun::AddTileRectangle(int colour) {
  CDrawingAccess* kit = GetDrawingAccess();
  if (!m_TileEntities || !kit || m_Context.drawing == 0 || m_Context.tileLayer == 0) return 0;
  const double* b = m_Footprint.groundBounds;
  // Held to the end of the method, so the entity is created, styled and added to the shared list
  // as one step among the tile threads.
  std::lock_guard<std::mutex> lock(CriticalSections::Drawing);
  const uint64_t entity = kit->AddRect(m_Context.drawing, m_Footprint.centre.X(), m_Footprint.centre.Y(), 0.0,
                                       b[1] - b[0], b[3] - b[2], 0.0);
  if (entity == 0) return 0;
  kit->EntityPutLayerID(entity, m_Context.drawing, kit->LayerGetID(m_Context.tileLayer));
  kit->EntityPutColor(entity, colour);
  kit->EntityPutFilled(entity, 1);
  kit->Regen(m_Context.drawing);
  m_TileEntities->Add(entity);
  return entity;
}

void CCloudTileRun::RecolourWorkingRectangle() {
  CDrawingAccess* kit = GetDrawingAccess();
  if (!kit || m_Run->workingRectangle == 0) return;
  std::lock_guard<std::mutex> lock(CriticalSections::Drawing);
  kit->EntityPutColor(m_Run->workingRectangle, kDoneColour);
  kit->Update(m_Context.drawing);
}

// Moves the bar from wherever it stands, so the steps of successive tiles add up.
void CCloudTileRun::StepProgress(int delta) {
  if (m_Progress) m_Progress->SetPos(m_Progress->GetPos() + delta);
}
