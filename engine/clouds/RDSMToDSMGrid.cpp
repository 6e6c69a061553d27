// RDSMToDSMGrid: a DSM mosaic of single-band tile grids.
#include "engine/clouds/CRDSMMosaicBuilder.h"
#include "engine/clouds/CTiledGridWriter.h"
#include "engine/clouds/DSMGridOptions.h"
#include "engine/clouds/R5ToDSMGrid.h"

using namespace quivane::clouds;

// Packs the arguments into one request, which the writer runs with the builder that supplies the
// heights. The three unnamed parameters are ignored; heightPrecision bypasses the request and
// reaches the builder alone. The result is whatever Run returns.
int RDSMToDSMGrid(CStringArray* tiles, CString outputPath, double cellSize, double heightPrecision,
                  CPgon* area, CPgon* holes, int /*unused7*/, double /*unused8*/, CProgressCtrl* progress,
                  int* cancel, GridPreviewFunc preview, void* /*unused12*/, void* drawing, void* layer,
                  ProgressFunc progressCallback, IplImage* mask, double* maskGeoTransform) {
  const TiledGridRequest request =
      MakeTiledGridRequest(tiles, outputPath, cellSize, area, holes, progress, cancel, preview, drawing,
                           layer, progressCallback, mask, maskGeoTransform);
  CRDSMMosaicBuilder builder(heightPrecision);
  TiledGridOptions options = DSMGridOptions();
  // Changes this one field of the shared DSM options, before the writer receives them.
  options.valuesAtCellCorners = true;
  CTiledGridWriter writer(request, options, builder);
  return writer.Run();
}
