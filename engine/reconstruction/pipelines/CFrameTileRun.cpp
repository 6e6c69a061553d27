// One tile of a frame-camera area through the stages of the tile pipelines of algorithms 5 and 8.
#include "engine/reconstruction/pipelines/CFrameTileRun.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "engine/clouds/TileInfoFile.h"
#include "engine/common/ImageRows.h"
#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/AreaLog.h"
#include "engine/reconstruction/CCellCentreSurfaceSampler.h"
#include "engine/reconstruction/CPairImageOpener.h"
#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/ReferenceMesh.h"
#include "engine/reconstruction/SharedFlag.h"
#include "engine/reconstruction/stages/CMatcherAdmission.h"
#include "engine/reconstruction/stages/CPairWindowReader.h"
#include "engine/reconstruction/stages/CTilePairRectifier.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/reconstruction/stages/CensusPairMatching.h"
#include "engine/reconstruction/stages/PairDisparity.h"
#include "engine/reconstruction/stages/RectifiedPair.h"
#include "engine/reconstruction/stages/SgbmPairMatching.h"
#include "engine/reconstruction/stages/WriteTileBands.h"
#include "platform/mfc/FilePaths.h"

using quivane::CStatus;

namespace {

// Height samples across the tile's larger side: sqrt(512), about 22.6.
constexpr double kSampleDivisor = 22.627416997969522;

// Heights relative to the origin's height become absolute (no-data stays).
void AddHeight(IplImage* raster, double height) {
  // The raster is changed in place, so a second call would add the height twice. With an origin
  // height of 300, a cell of 12.5 becomes 312.5; a cell that equals kNoDataHeight exactly is
  // passed over.
  if (height == 0.0) return;
  for (int y = 0; y < raster->height; ++y) {
    float* row = quivane::FloatRow(raster, y);
    for (int x = 0; x < raster->width; ++x)
      if (row[x] != kNoDataHeight) row[x] = static_cast<float>(row[x] + height);
  }
}

}  // namespace

// Level 3 gives 8 and level 15 gives 32768. Levels of 16 and above fall back to 1, like those of 0
// and below, which keeps the shift within the range of an int.
int RasterFactor(int rasterLevel) { return rasterLevel > 0 && rasterLevel < 16 ? 1 << rasterLevel : 1; }

// The context and the task are kept as references, so both must outlive the run.
CFrameTileRun::CFrameTileRun(const TileContext& context, TileTask& task, FrameMatcher matcher)
    : m_Context(context), m_Task(task), m_Matcher(matcher), m_Files(context.outputFolder, task.tile) {}

// Defined here because m_OwnAdmission needs the complete CMatcherAdmission to delete it.
CFrameTileRun::~CFrameTileRun() = default;

// The stages depend on each other in this order: PlaceTile fills the footprint, RegisterImages
// needs its pairs, the samples need its ground bounds, and RunPairs needs the registered images
// and the samples. Files are written at the very end, so each earlier return leaves none from this
// run.
TileOutcome CFrameTileRun::Run() {
  GDALDataset* reference = m_Context.ReferenceCopy(0);
  if (!reference || !m_Context.pairImages || !m_Context.tileLog)
    return TileOutcome::Failed(CStatus::Failed("the working copy of the reference surface is missing"));
  CCellCentreSurfaceSampler sampler(reference);
  CTileTrace trace = CTileTrace::ForTask(m_Context, m_Task);
  if (CStatus placed = PlaceTile(sampler, trace); !placed) return TileOutcome::Failed(placed);
  RegisterImages();
  trace.Step("Images Opened");
  SampleTileHeights(m_Context, sampler, m_Footprint, m_Samples, trace);
  RunPairs(trace);
  trace.Pump();
  trace.Line("*** Tile %d - END - %lf sec\n", m_Task.tileNumber, trace.TileSeconds());
  // A tile whose pair loop the abort flag cut short writes nothing: written with fewer pairs, it
  // would count as done and a resumed run would keep it so.
  if (ReadSharedFlag(m_Context.cancel) == 1)
    return TileOutcome::Failed(CStatus::Failed("cancelled before all its pairs were matched"));
  // A single pair raster is enough for the tile to be written. With none, the reason is put
  // together from the failures that RunPairs noted.
  if (m_Rasters.rasters.empty()) return TileOutcome::Failed(CStatus::Failed(m_Rasters.NoRasterReason()));
  TileOutcome outcome = WriteTileFiles(m_Context, m_Footprint, m_Rasters, m_Files.raster, m_Files.info);
  trace.Pump();
  return outcome;
}

// Goes from the footprint to the images that see it and on to the pairs, and stops at the first
// stage that leaves too little to work with. The local frame is set last, once at least one pair
// is known to exist.
CStatus CFrameTileRun::PlaceTile(CCellCentreSurfaceSampler& sampler, CTileTrace& trace) {
  const CStatus placed = BuildFreeTileFootprint(m_Context, m_Task.tile, m_Files, sampler, m_Footprint, trace);
  if (!placed) return placed;
  if (ChooseTileCandidates(m_Context, m_Footprint) < 2)
    return CStatus::Failed("fewer than two images see the tile");
  const Reconstruction_Parameters& params = m_Context.params;
  // The count of attitude angles that the pair test compares: two for the census matcher, three
  // for the block matcher.
  const int comparedAngles = m_Matcher == FrameMatcher::kCensus ? 2 : 3;
  if (ChooseStereoPairs(m_Footprint, params.baselineFactor, params.multiView, comparedAngles) <= 0)
    return CStatus::Failed("no pair passed the pair test");
  trace.Step("Pairs Selection");
  SetTileLocalFrame(m_Context, m_Footprint);
  return CStatus::Ok();
}

// A pair holds positions in the candidate list, whereas the cache goes by the index of the image
// in the area, hence the step through candidates. An image is listed once for each pair it belongs
// to: pairs (0, 1) and (0, 2) list candidate 0 twice.
void CFrameTileRun::RegisterImages() {
  std::vector<int> indices;
  for (int k = 0; k < m_Footprint.pairCount; ++k) {
    indices.push_back(m_Footprint.candidates[m_Footprint.pairs[static_cast<size_t>(k)].first].index);
    indices.push_back(m_Footprint.candidates[m_Footprint.pairs[static_cast<size_t>(k)].second].index);
  }
  RegisterTileImages(m_Context, m_Task, indices);
}

void RegisterTileImages(const TileContext& context, TileTask& task, const std::vector<int>& indices) {
  CPairImageCache& cache = *context.pairImages;
  // Registration has to come before the lookups below, which ask the cache what became of each
  // image.
  cache.RegisterTileImages(task.threadIndex, indices);
  const CArray<imageStruct*>& images = *context.images;
  for (int index : indices) {
    GDALDataset* dataset = nullptr;
    IplImage* image = nullptr;
    // An image is reported when the cache knows it but has neither a dataset nor a whole image for
    // it. An index unknown to the cache is passed over in silence.
    if (!cache.Lookup(index, &dataset, &image) || dataset || image) continue;
    // FirstReportOf is asked last, after the range test, so that the one report of an image is
    // claimed just when its line is about to be queued.
    if (index < 0 || index >= images.GetSize() || !context.tileLog->FirstReportOf(index)) continue;
    context.tileLog->Queue(AreaLogLine(context.areaName,
                                       "image %s cannot be opened (%s); its pairs are skipped",
                                       images[index]->name.GetString(), images[index]->path.GetString()));
  }
}

CStatus BuildFreeTileFootprint(const TileContext& context, const CvRect& tile, const TileFiles& files,
                               CCellCentreSurfaceSampler& sampler, TileFootprint& footprint,
                               const CTileTrace& trace) {
  // The result is held back until after the Taken test, so a tile that another run has taken is
  // reported as taken even when its heights are missing too.
  const bool heights = BuildTileFootprint(context, tile, sampler, footprint) != 0;
  // Another run may have finished or given up on this tile since the loop looked.
  if (files.Taken()) return CStatus::Failed("another run has taken the tile");
  if (!heights) return CStatus::Failed("the reference surface has no height under the tile");
  trace.Pump();
  return CStatus::Ok();
}

// The census flag is passed on in the settings and also takes part in choosing the outlier rule;
// the other values come from the area's template and context alike for both matchers.
PairRasterSettings TileRasterSettings(const TileContext& context, bool census) {
  const Reconstruction_Parameters& params = context.params;
  PairRasterSettings settings;
  settings.cellSize = context.cellSize;
  settings.pointStep = context.pointStep;
  settings.outlierRadius = params.outlierRadius;
  settings.outliers = OutlierRuleFromSetting(params.outlierMinPoints, census);
  settings.spikeArea = SpikeAreaRuleFromSetting(params.minArea);
  settings.fillHoles = params.fillHoles;
  settings.census = census;
  return settings;
}

void SampleTileHeights(const TileContext& context, CCellCentreSurfaceSampler& sampler,
                       const TileFootprint& footprint, CArray<Wml::Point3<double>>& samples,
                       const CTileTrace& trace, bool meshFallback) {
  const double* b = footprint.groundBounds;
  // The bounds are ordered x min, x max, y min, y max. A tile of 226.27 by 113 gets a step of 10,
  // hence 23 columns and 12 rows: the shorter side has fewer samples, not a finer step.
  const double step = std::max(b[1] - b[0], b[3] - b[2]) / kSampleDivisor;
  // Written as a negation so that a NaN step is refused as well as zero; with a step of zero the
  // loops below would never end.
  if (!(step > 0.0)) return;
  for (double y = b[2]; y <= b[3]; y += step) {
    // Messages are pumped between rows, outside the sections: a pumped event may read the surface.
    trace.Pump();
    // Both locks are taken in this order and held for one row, then released before the next pump.
    // Code that needs both must keep the same order, or two threads could block each other.
    std::lock_guard<std::mutex> lookup(CriticalSections::ReferenceLookup);
    std::lock_guard<std::mutex> read(CriticalSections::GdalRead);
    for (double x = b[0]; x <= b[1]; x += step) {
      // The point starts without a height. The surface is asked first and the mesh after it, so
      // the mesh just fills the gaps of the surface.
      Wml::Point3<double> point(x, y, kNoDataHeight);
      if (sampler.SetPointHeight(point) || (meshFallback && MeshHeightAt(context.mesh, point)))
        samples.Add(point);
    }
  }
}

// Takes the pairs one by one through rectifying, matching and rastering, and gathers the results
// in m_Rasters. A pair that fails is noted and skipped, so the others can still give the tile its
// output.
void CFrameTileRun::RunPairs(CTileTrace& trace) {
  const Reconstruction_Parameters& params = m_Context.params;
  const bool census = m_Matcher == FrameMatcher::kCensus;
  const CPairWindowReader reader(m_Context.pairImages, census, census);
  CTilePairRectifier rectifier(m_Samples, RasterFactor(params.rasterLevel), m_Task.algo, reader);
  const PairRasterSettings settings = TileRasterSettings(m_Context, census);

  for (int k = 0; k < m_Footprint.pairCount; ++k) {
    trace.Refresh();
    // Tested before the pair is started, so that a cancelled tile begins no further window reads
    // or matching.
    if (ReadSharedFlag(m_Context.cancel) == 1) break;
    const std::pair<int, int>& indices = m_Footprint.pairs[static_cast<size_t>(k)];
    const imageStruct& left = m_Footprint.candidates[indices.first];
    const imageStruct& right = m_Footprint.candidates[indices.second];
    trace.Line("--- Pair %d (%s - %s) - START\n", k, left.name.GetString(), right.name.GetString());
    trace.ResetStep();
    // Names the pair before any stage runs, so that the failures noted below can be told apart by
    // pair.
    m_Rasters.StartPair("pair " + std::to_string(k) + " (" + left.name.ToStdString() + " - " +
                        right.name.ToStdString() + ")");
    // Declared inside the loop, so that nothing of an earlier pair carries over into this one.
    RectifiedPair pair;
    PairDisparity disparity;
    if (const CStatus rectified = rectifier.Rectify(left, right, pair, trace); !rectified) {
      m_Rasters.NotePairFailure(rectified.Reason());
      continue;
    }
    if (!MatchPair(pair, disparity, trace)) {
      // The flag is read again because it may have been raised during the matching; the pair is
      // then noted as cancelled and not as a failed match.
      m_Rasters.NotePairFailure(ReadSharedFlag(m_Context.cancel) == 1 ? "cancelled" : "matching failed");
      continue;
    }
    MakePairRaster(k, *left.pOrientation, *right.pOrientation, pair, disparity, m_Footprint, settings,
                   m_Context.cancel, m_Rasters, trace);
  }
}

// The census matcher is given the admission and the abort flag. The block matcher gets neither, so
// a cancel raised while it runs is noticed after it returns.
bool CFrameTileRun::MatchPair(RectifiedPair& pair, PairDisparity& disparity, CTileTrace& trace) {
  const Reconstruction_Parameters& params = m_Context.params;
  if (m_Matcher == FrameMatcher::kCensus)
    return MatchPairCensus(pair, params.disparity, Admission(), m_Context.cancel, nullptr, disparity, trace);
  SgbmMatchSettings settings;
  settings.windowSize = params.windowSize;
  settings.disparity = params.disparity;
  return MatchPairSgbm(pair, settings, disparity, trace);
}

CMatcherAdmission& CFrameTileRun::Admission() {
  // The opener's admission comes first because the tiles of the loop share it. Without an opener,
  // or with one that returns null, the tile falls back to its own.
  CPairImageOpener* opener = m_Context.pairImageOpener;
  if (CMatcherAdmission* shared = opener ? opener->MatcherAdmission(m_Context.loopThreads) : nullptr)
    return *shared;
  // A loop that was not prepared for the census pipeline: this tile admits its own matcher.
  if (!m_OwnAdmission)
    m_OwnAdmission =
        std::make_unique<CMatcherAdmission>(CMatcherAdmission::ReadFreeRamMB(), m_Context.loopThreads);
  // Made at the first pair that needs it and reused for the tile's later pairs, so the free memory
  // is read once per tile.
  return *m_OwnAdmission;
}

TileOutcome WriteTileFiles(const TileContext& context, const TileFootprint& footprint, TileRasters& rasters,
                           const CString& rasterPath, const CString& infoPath) {
  // The rasters are made absolute in place here, so this may run just once for a given set of
  // them.
  const double* origin = footprint.origin;
  double geoTransform[6], bounds[6];
  AbsoluteRasterGeoTransform(footprint, geoTransform);
  // AddHeight changes the cells and not zmin and zmax, so the origin's height is added to these
  // separately: a zmin of 5 over an origin at 300 is written as 305.
  AbsoluteTileBounds(footprint, rasters.zmin + origin[2], rasters.zmax + origin[2], bounds);
  for (IplImage* raster : rasters.rasters) AddHeight(raster, origin[2]);

  // The tile-info file first: the raster's existence is what marks the tile as done. A raster that
  // fails leaves nothing at its path (WriteTileBands), so only the tile-info file is taken back.
  if (WriteDSMI(infoPath.GetString(), context.cellSize, bounds) != 1 ||
      !WriteTileBands(rasters.rasters, geoTransform, rasterPath)) {
    // Reached when either write fails. If the tile-info file fails, the raster is not attempted at
    // all.
    RemoveQuietly(infoPath);
    // A write failure: no marker, so that the next run, with space, writes the tile.
    return TileOutcome::Failed(
        CStatus::WriteFailed("write failure: the tile files cannot be written to " +
                             std::filesystem::path(rasterPath.GetString()).parent_path().string()));
  }
  // The count is 64-bit and the outcome takes an int, so 3,000,000,000 points are reported as
  // 2,147,483,647.
  return TileOutcome::Written(static_cast<int>(std::min<int64_t>(rasters.points, INT_MAX)), rasterPath);
}
