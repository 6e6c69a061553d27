// The frame's options of the DSM builders: the mosaics (R5ToDSMGrid, RDSMToDSMGrid) take them as
// they are, the DSM of cloud files (CloudsToDSMGrid) and the fusions (R5ToDSMGrid_2, _3) change a few.
#pragma once

#include "engine/clouds/CTiledGridWriter.h"

namespace quivane::clouds {

// Log "DSM.log", blocks outside the area or inside the holes not counted, cancel read after each
// block's progress report, block rectangles drawn, area, holes and mask raster applied per block,
// the preview given (block, cancel, blocks done, blocks to do).
inline TiledGridOptions DSMGridOptions() {
  TiledGridOptions options;
  options.logFileName = "DSM.log";
  options.activeBlockTable = true;
  options.cancelCheck = TiledGridOptions::CancelCheck::kAfterProgress;
  options.drawBlocks = true;
  options.reopenFailureText = " - unable to reopen dsm file";
  options.maskAreaAndHoles = true;
  options.maskRaster = true;
  options.previewIndex = TiledGridOptions::PreviewIndex::kProcessedFromStart;
  return options;
}

}  // namespace quivane::clouds
