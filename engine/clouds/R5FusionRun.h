// One run of the DSM fusion from per-tile rasters on the tiled grid writer frame.
#pragma once

#include <cstdint>

#include "engine/clouds/CDSMFinishingPass.h"
#include "engine/clouds/CR5FusionBuilder.h"
#include "engine/clouds/CTiledGridWriter.h"

namespace quivane::clouds {

struct R5FusionRun {
  TiledGridRequest request;
  R5FusionOptions fusion;
  bool finishingPass = true;  // false: the block loop masks each block by the area, holes and mask
  DSMFinishingOptions finishing;
  CString projection;  // WKT of the grid's coordinate system; empty: none
};

// The block clean-ups as the exported fusions (R5ToDSMGrid_2, _3) take them: each flag non-zero
// applies its clean-up; bilateral sigmas not above 0 mean 25 and 50 height precisions.
void SetR5BlockCleanUps(R5FusionOptions& fusion, double heightPrecision, int removeUnsupported,
                        int removeSmallRegions, int smooth, int smoothDiameter, double rangeSigma,
                        double spaceSigma);

// "Build DSM" of the application over `request`: the robust rule with the spread limit of 8 height
// precisions, every block clean-up with the bilateral filter 7 cells wide and sigmas of 1.25 and
// 2.5 ground units, then the finishing pass, which closes the gaps inside the area by the membrane
// when `closeGaps` and fills none otherwise. The run R5ToDSMGrid_2 makes of the same values; the
// caller may still change it before RunR5Fusion.
R5FusionRun BuildDsmRun(const TiledGridRequest& request, double heightPrecision, bool closeGaps,
                        const CString& projection);

// 1 when the grid is complete; 0 otherwise (see R5ToDSMGrid.h). `bytesRead`, when given, receives
// the bytes of band values read from the tile rasters; `cells`, when given, the finishing pass's
// counts of the grid's cells in the area (all 0 without a finishing pass).
int RunR5Fusion(const R5FusionRun& run, std::uint64_t* bytesRead = nullptr, DSMCellCounts* cells = nullptr);

}  // namespace quivane::clouds
