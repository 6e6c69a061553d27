// What sets one cloud-writing tile pipeline apart from its siblings: each runs the same steps
// (CCloudTileRun) with its own record, which keeps every constant and switch of its design.
// CloudTileProfiles.cpp builds the records from the serial pipeline's.
#pragma once

#include "engine/reconstruction/stages/CTilePairRectifier.h"
#include "engine/reconstruction/stages/PairRaster.h"
#include "engine/reconstruction/stages/SgbmPairMatching.h"

struct TileContext;

struct CloudTileProfile {
  // The reference surface the tile samples: the reconstructor's own dataset (the serial pipelines,
  // on the caller's thread), or with workingCopy the working copy of the thread index referenceCopy
  // (a tile whose index has no copy, a negative one included, is not run).
  bool workingCopy = false;
  int referenceCopy = -1;
  // Log texts, progress per stereo pair, tile rectangles on the drawing and the UpdateCloudFunc call
  // of a written cloud (the serial pipelines); the per-thread ones report nothing.
  bool reports = true;
  // Heights that the reference surface lacks, at the corners and the samples, from the mesh.
  bool meshHeights = false;
  // A tile that misses the area polygon or lies wholly in a hole is not run, and points outside the
  // area or inside a hole are dropped.
  bool areaClip = true;
  // The candidates are sorted and ranked inside the tile loop's section (the per-thread pipelines).
  bool rankInTileSection = false;
  // The clean minimum points -2 selects the statistical outlier removal (multiplier 1) instead of
  // the radius test.
  bool statisticalCleaning = false;
  // Every pair keeps its own cloud, cleaned by itself, and the pair clouds are fused (MergePairClouds)
  // or, for the clean minimum points -3, joined and cleaned statistically (multiplier 2).
  bool pairClouds = false;
  SgbmMatchSettings sgbm;
  PairRectifierOptions rectifier;
  PairRasterSettings raster;
};

// CAreaVorler::ProcessTile: the serial pipeline.
CloudTileProfile SerialCloudProfile(const TileContext& context);
// CAreaVorler::ProcessTile_Jurla: heights completed from the mesh, no area clipping, the twins'
// disparity range and matcher, and the disparity-neighbourhood test of a matched pixel.
CloudTileProfile ReferenceTwinProfile(const TileContext& context);
// CAreaVorler::ProcessTile_Jurla_Parallel_1 (on the working copy threadIndex, silent, statistical
// cleaning by -2) and _2 (the same with pair clouds).
CloudTileProfile PerThreadCloudProfile(const TileContext& context, int threadIndex, bool pairClouds);
