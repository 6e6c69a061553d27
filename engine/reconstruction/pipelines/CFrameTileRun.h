// One tile of a frame-camera area through the stages of the tile pipelines of algorithms 5 and 8:
// placing the tile on the ground and choosing its stereo pairs, reading and rectifying each pair,
// matching it densely, turning its disparity into a height raster, and writing the tile's files.
//
// Files, in the area's output folder, named "%d_%d" after the tile's top-left grid cell:
//   <name>.dsmi  60-byte tile-info file (WriteDSMI): cell size and the tile's absolute bounds;
//   <name>.r5    the pair rasters as bands (WriteTileBands), written last and under a temporary name,
//                so that its existence means the tile is complete.
// A tile that fails leaves neither file, and its outcome says why (the loop frame logs it and marks
// the tile with "<name>.skip").
//
// The two algorithms differ in their pair test (algorithm 8 compares only the attitudes about x and
// y), their window reads (algorithm 8 reads multi-spectral images through their chosen band) and
// their matching and cleaning stages (OpenCV's semi-global block matcher, or the census matcher
// under memory admission).
//
// Cancel: the pair loop stops before the next pair once the area's abort flag is 1, and the tile
// then writes nothing.
//
// Thread safety: one run per tile, on the thread the loop gives it. It reads the area through the
// loop's tile context (TileContext.h); shared data is taken under the named critical sections
// (reference lookups, GDAL reads, the image cache).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/CStatus.h"
#include "engine/reconstruction/TileFootprint.h"
#include "engine/reconstruction/TileLoop.h"
#include "engine/reconstruction/pipelines/TileFiles.h"
#include "engine/reconstruction/stages/PairRaster.h"

class CDemUtils;
class CMatcherAdmission;
class CTileTrace;

enum class FrameMatcher {
  kSgbm,    // algorithm 5: OpenCV's semi-global block matcher
  kCensus,  // algorithm 8: the census and semi-global matcher
};

class CFrameTileRun {
 public:
  CFrameTileRun(const TileContext& context, TileTask& task, FrameMatcher matcher);
  ~CFrameTileRun();
  CFrameTileRun(const CFrameTileRun&) = delete;
  CFrameTileRun& operator=(const CFrameTileRun&) = delete;

  // Runs the tile; the outcome says whether its files were written.
  TileOutcome Run();

 private:
  quivane::CStatus PlaceTile(CDemUtils& sampler, CTileTrace& trace);
  void RegisterImages();
  void RunPairs(CTileTrace& trace);
  bool MatchPair(struct RectifiedPair& pair, struct PairDisparity& disparity, CTileTrace& trace);
  CMatcherAdmission& Admission();

  const TileContext& m_Context;
  TileTask& m_Task;
  FrameMatcher m_Matcher;
  TileFiles m_Files;
  TileFootprint m_Footprint;
  CArray<Wml::Point3<double>> m_Samples;  // reference-surface points over the tile
  TileRasters m_Rasters;
  // A census admission of this tile alone, when the loop did not prepare one for its run.
  std::unique_ptr<CMatcherAdmission> m_OwnAdmission;
};

// The raster factor of a raster level: 2 to the level, 1 for levels of 0 and below.
int RasterFactor(int rasterLevel);

// Steps that every tile pipeline shares.
// The outcome of a tile without output, with the reason its log line gives.
TileOutcome FailedTile(const std::string& reason);
// Registers the tile's images with the loop's image cache (CPairImageCache::RegisterTileImages) and
// logs, once per loop, each of them that cannot be opened.
void RegisterTileImages(const TileContext& context, TileTask& task, const std::vector<int>& indices);
// The tile's footprint (BuildTileFootprint, TileFootprint.h); failed when its heights cannot be
// found or another run has taken the tile (TileFiles::Taken).
// Pumps messages on the reporting thread once the footprint stands.
quivane::CStatus BuildFreeTileFootprint(const TileContext& context, const CvRect& tile,
                                        const TileFiles& files, CDemUtils& sampler, TileFootprint& footprint,
                                        const CTileTrace& trace);
// The pair raster settings of the area's template: cell size, point step, outlier radius and
// minimum, spike area and hole filling; `census` selects the census pipelines' cleaning.
PairRasterSettings TileRasterSettings(const TileContext& context, bool census);
// The tile's height samples: ground points on a grid over its ground bounds (step: the larger side
// / sqrt(512), about 23 x 23 points) with the height of `sampler` (the reference surface), else of
// the area's reference mesh (unless meshFallback is false); points without a height are dropped. Takes
// CriticalSections::ReferenceLookup and GdalRead for each row, and pumps messages between rows, outside
// them, on the reporting thread.
void SampleTileHeights(const TileContext& context, CDemUtils& sampler, const TileFootprint& footprint,
                       CArray<Wml::Point3<double>>& samples, const CTileTrace& trace,
                       bool meshFallback = true);
// Writes a tile's files from its pair rasters (in the footprint's local frame: the origin is added
// to heights, geotransform and bounds): first the .dsmi at infoPath, then the .r5 at rasterPath.
// Returns the produced outcome (points, the .r5 path), or an empty outcome, leaving neither file,
// when a write fails.
TileOutcome WriteTileFiles(const TileContext& context, const TileFootprint& footprint, TileRasters& rasters,
                           const CString& rasterPath, const CString& infoPath);
