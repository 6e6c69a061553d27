// One tile of an area of rational polynomial (satellite) images through the stages of the tile
// pipeline of algorithm 9: placing the tile on the ground, choosing its one stereo pair (the two
// images whose ground positions lie nearest to the tile), rectifying and refining the pair,
// matching it with the census matcher at about half resolution, intersecting the viewing rays of
// the two RPC models and writing the tile's files.
//
// Files, in the area's output folder, named "%d_%d" after the tile's top-left grid cell: the .dsmi
// tile-info file and the .r5 band file with the pair's height raster (one band), as the frame
// pipelines write them (WriteTileFiles). A tile that fails leaves neither file; the loop frame then
// marks it with "<name>.skip".
//
// Heights are those of the RPC models (above the ellipsoid for satellite products); x and y are the
// project's (the area's geographic-to-project transformation).
//
// Cancel: the pair is not started once the area's abort flag is 1, and the matcher returns nothing
// when the flag rises while it runs; the tile then produces nothing.
//
// Thread safety: one run per tile, on the thread the loop gives it. It reads the area through the
// loop's tile context (TileContext.h). RPC transformers and coordinate transformations are the
// run's own (CRpcTileModels, CRPCIntersection); shared data is taken under the named critical
// sections (reference lookups, GDAL reads, the image cache).
#pragma once

#include <memory>
#include <string>

#include "engine/common/CStatus.h"
#include "engine/reconstruction/TileFootprint.h"
#include "engine/reconstruction/TileLoop.h"
#include "engine/reconstruction/pipelines/TileFiles.h"
#include "engine/reconstruction/stages/PairRaster.h"

class CDemUtils;
class CRpcTileModels;
class CTileTrace;

class CRpcTileRun {
 public:
  // The most images asked of the image-position locator per tile.
  static constexpr int kNearestImages = 16;

  CRpcTileRun(const TileContext& context, TileTask& task);
  CRpcTileRun(const CRpcTileRun&) = delete;
  CRpcTileRun& operator=(const CRpcTileRun&) = delete;

  // Runs the tile; the outcome says whether its files were written.
  TileOutcome Run();

  // Copies of the (up to 16) images whose ground positions lie nearest to the tile's centre,
  // nearest first, with score 0 and their position in the area (index); no visibility test.
  // Returns their number.
  static int ChooseRpcCandidates(const TileContext& context, TileFootprint& footprint);

  // The tile's local origin: the area's when it has one; otherwise where the left image's centre
  // pixel sees the reference mesh, or, when that ray misses, the model's ground point of the centre
  // pixel at the tile's fallback height (z 0 either way). Then the local bounds and the raster
  // geotransform. False when no origin can be found.
  static bool SetRpcTileLocalFrame(const TileContext& context, CRpcTileModels& models,
                                   TileFootprint& footprint);
  // The models of a pair of images; cloning reads the area's transformations, which other threads
  // may be using, so it happens under their lock.
  static std::unique_ptr<CRpcTileModels> NewPairModels(const TileContext& context, const imageStruct& left,
                                                       const imageStruct& right);

 private:
  quivane::CStatus PlaceTile(CDemUtils& sampler, CTileTrace& trace);
  void RunPair(CRpcTileModels& models, CTileTrace& trace);

  const TileContext& m_Context;
  TileTask& m_Task;
  TileFiles m_Files;
  TileFootprint m_Footprint;
  CArray<Wml::Point3<double>> m_Samples;  // reference-surface points over the tile
  TileRasters m_Rasters;
};
