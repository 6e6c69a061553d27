// R5ToDSMGrid: a DSM mosaic of per-tile rasters.
#include "engine/clouds/R5ToDSMGrid.h"

#include "engine/clouds/CR5MosaicBuilder.h"
#include "engine/clouds/CTiledGridWriter.h"
#include "engine/clouds/DSMGridOptions.h"

using namespace quivane::clouds;

// Packs the arguments into a request and lets the writer drive the mosaic builder block by block;
// the result is the writer's own.
int R5ToDSMGrid(CStringArray* tiles, CString outputPath, double cellSize, double heightPrecision, CPgon* area,
                CPgon* holes, int /*unused7*/, double /*unused8*/, CProgressCtrl* progress, int* cancel,
                GridPreviewFunc preview, void* /*unused12*/, void* drawing, void* layer,
                ProgressFunc progressCallback, IplImage* mask, double* maskGeoTransform) {
  const TiledGridRequest request =
      MakeTiledGridRequest(tiles, outputPath, cellSize, area, holes, progress, cancel, preview, drawing,
                           layer, progressCallback, mask, maskGeoTransform);
  // The height precision is the one setting the builder takes; everything else reaches the writer
  // through the request.
  CR5MosaicBuilder builder(heightPrecision);
  TiledGridOptions options = DSMGridOptions();
  // Added to the shared DSM options, because cells are tested by their upper-left corner.
  options.valuesAtCellCorners = true;
  CTiledGridWriter writer(request, options, builder);
  return writer.Run();
}
