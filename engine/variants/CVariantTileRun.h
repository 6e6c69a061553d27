// One tile of an area through a DSM-tile variant pipeline: the stages of the tile loops' pipelines
// (engine/reconstruction/stages and pipelines) run with the variant's record (VariantProfile.h).
//
// In order: the tile placed on the reference surface's working copy and its files looked for; the
// images that see the tile (the 16 nearest, scored by how near the image centre they see the tile
// centre) and their stereo pairs (among the multi-view count best images, at most that count less
// one pairs; for rational polynomial images the two nearest images); the tile's local frame; the
// pairs' images opened (once per call, or in the reconstructor's image cache); the tile's height
// samples; per pair rectification, matching, disparity cleaning, intersection, cleaning,
// triangulation and a height grid over the tile; and the tile's files.
//
// Files, in the area's output folder, named "%d_%d" after the tile's top-left grid cell:
//   .r5 + .dsmi   the pair grids as bands and the tile info (WriteTileFiles: the .dsmi first, the
//                 .r5 last and whole, so its existence means a complete tile);
//   .rdsm + .dsmi the pair grids fused (GridFusion.h) into one grid (WriteTileGrid), with the tile
//                 info of the fused heights; written when at least two pairs gave a grid and the
//                 fusion gave some cell a height;
//   per pair "%d_%d_<i>_<j>" with .rsd (its grid), .dsmi (its tile info) and .vtp (its uncleaned
//                 coloured points, with its offset file), when the variant writes pair files.
// Heights in every file are absolute (the local origin's height added). A tile whose files cannot
// be written leaves none of them. A tile whose output or .skip marker exists is not run.
//
// Exceptions (an OpenCV error, a failed allocation) do not leave a call: a pair that throws gives no
// grid, a tile step that throws fails the tile with the reason "failed: <what>".
//
// Cancel: the pair loop stops before the next pair once the abort flag is 1 (a pair-parallel tile
// passes over the pairs it has not started), and the tile writes nothing, so that a later run does
// it again.
//
// Thread safety: tiles of one reconstructor may run at once on different threads, each reading the
// area through the tile context (TileContext.h) it is given (the image cache and the reference
// lookups lock themselves, the GDAL reads take the named sections). Messages are pumped, and
// rectangles lit by other threads shown, through the trace (its reporting thread only).
#pragma once

#include <opencv2/core/types_c.h>

#include <memory>
#include <string>

#include "engine/common/CStatus.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/TileContext.h"
#include "engine/reconstruction/TileFootprint.h"
#include "engine/variants/VariantProfile.h"

class CTileTrace;

class CVariantTileRun {
 public:
  // context: the area's, which outlives the run.
  CVariantTileRun(const TileContext& context, const CvRect& tile, RectificationAlgo algo,
                  const VariantProfile& profile, CTileTrace& trace);
  ~CVariantTileRun();
  CVariantTileRun(const CVariantTileRun&) = delete;
  CVariantTileRun& operator=(const CVariantTileRun&) = delete;

  // Runs the tile. 1 when its files were written: then *pointCount (when not null) holds the
  // points of the pairs' triangulations (.r5) or the fused cells (.rdsm), and resultPath the
  // output's path; 0 otherwise, both left as they were.
  int Run(int* pointCount, CString& resultPath);
  // After a run that wrote nothing: why, for the tile loop's log line.
  const std::string& FailureReason() const { return m_Reason; }
  // After a run that wrote nothing: whether the tile was made but its files could not be written
  // (the loops mark no such tile, so that a later run writes it).
  bool WriteFailed() const { return m_WriteFailed; }

 private:
  struct Run_;
  quivane::CStatus RunTile(int* pointCount, CString& resultPath);
  quivane::CStatus WriteRdsm(int* pointCount, CString& resultPath);
  quivane::CStatus PlaceTile();
  quivane::CStatus ChoosePairs();
  bool SetLocalFrame();
  void OpenImages();
  void RunPairsSerially();
  void RunPairsInParallel();

  const TileContext& m_Context;
  CvRect m_Tile;
  RectificationAlgo m_Algo;
  VariantProfile m_Profile;
  CTileTrace& m_Trace;
  int64_t m_StartTicks;
  TileFootprint m_Footprint;
  std::unique_ptr<Run_> m_Run;  // the call's working state (images, samples, grids)
  std::string m_Reason;
  bool m_WriteFailed = false;
};
