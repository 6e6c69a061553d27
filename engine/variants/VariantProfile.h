// What sets one DSM-tile variant pipeline apart from its siblings: each variant runs the same
// stages (CVariantTileRun) with its own record, which keeps every constant and switch of its
// design. VariantProfiles.cpp builds the record of each variant from the reference pipeline's.
#pragma once

#include "engine/reconstruction/stages/CTilePairRectifier.h"
#include "engine/reconstruction/stages/PairRaster.h"
#include "engine/reconstruction/stages/SgbmPairMatching.h"

struct TileContext;

// Where a variant's pair windows come from.
enum class VariantImageSource {
  kCallDatasets,  // the pairs' image files, opened once for the call and closed at its end
  kAreaCache,     // the reconstructor's image cache, kept across tiles (CAreaImageCache)
};

// How the pairs of a tile run.
enum class VariantPairRun {
  kSerial,    // one after another on the calling thread
  kParallel,  // on a team of pairThreads threads, the pairs in the thread-striped schedule
};

enum class VariantMatcher { kSgbm, kCensus };

// What a tile writes: the pair grids as bands of an .r5, or fused into one grid in an .rdsm.
enum class VariantOutput { kR5, kRdsm };

// Seconds a caller collects over its calls (each may be null; a measured interval is added).
struct VariantTimers {
  double* total = nullptr;  // the whole call, added only when the tile is written
  double* read = nullptr;   // window reads from image datasets
  double* cache = nullptr;  // decoding whole images into the cache, and cutting windows out of them
  double* match = nullptr;  // StereoSGBM's set-up and run
};

struct VariantProfile {
  int referenceCopy = 0;             // the working copy of the reference surface the tile samples
  bool rpcImages = false;            // images with rational polynomial models (frame cameras otherwise)
  bool tooFewPointsEndsTile = true;  // a pair with too few points ends the pair loop (else: next pair)
  bool coverageMask = false;         // later pairs only add where earlier ones measured nothing
  bool pairFiles = false;            // every pair's grid, tile info and coloured cloud beside the tile
  VariantImageSource images = VariantImageSource::kCallDatasets;
  VariantPairRun pairRun = VariantPairRun::kSerial;
  int pairThreads = 1;
  VariantMatcher matcher = VariantMatcher::kSgbm;
  VariantOutput output = VariantOutput::kR5;
  SgbmMatchSettings sgbm;
  PairRectifierOptions rectifier;
  PairRasterSettings raster;
  VariantTimers timers;
};

// The reference pipeline (ProcessTile_Jurla_Parallel_5) on the reference surface's working copy
// `referenceCopy`, and each variant as its differences from it.
VariantProfile ReferenceProfile(const TileContext& context, int referenceCopy);
// ProcessTile_Jurla_Parallel_3 and _4: the pair grids fused into an .rdsm; _4 also writes every
// pair's files and cleans nothing.
VariantProfile RdsmProfile(const TileContext& context, int referenceCopy, bool withPairFiles);
// ProcessTile_Jurla_Parallel_5_1 (images opened once per call) and _5_2 (the image cache): every
// pixel loop of a pair on a team of rowThreads threads, timed.
VariantProfile RowParallelProfile(const TileContext& context, bool imageCache, int rowThreads,
                                  const VariantTimers& timers);
// ProcessTile_Jurla_Parallel_5_4: tiles beside each other, their shared steps under the given locks.
VariantProfile LockGuardedProfile(const TileContext& context, std::mutex* rectificationLock,
                                  std::mutex* holeFillingLock, std::mutex* rasterisationLock);
// ProcessTile_Jurla_Parallel_5_3 and _5_3_RPC: the pairs of a tile on pairThreads threads.
VariantProfile PairParallelProfile(const TileContext& context, bool rpcImages, int pairThreads);
// ProcessTile_Jurla_Parallel_7_1: the census matcher, on the calling thread.
VariantProfile CensusProfile(const TileContext& context);

// The automatic disparity count of the variants that size it from the tile: trunc(tile size x
// 0.32) rounded up to a multiple of 16 (1600 gives 512, 1234 gives 400).
int TileDisparityCount(int tileSize);
