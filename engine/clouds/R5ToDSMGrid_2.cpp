// R5ToDSMGrid_2: the DSM of "Build DSM", fused from the area's per-tile rasters.
#include "engine/clouds/R5FusionRun.h"
#include "engine/clouds/R5ToDSMGrid.h"

using namespace quivane::clouds;

// Translates the flat argument list into an R5FusionRun. Flags count as set for any non-zero
// value.
int R5ToDSMGrid_2(CStringArray* tiles, CString outputPath, double cellSize, double heightPrecision,
                  CPgon* area, CPgon* holes, int finishingPass, double /*unused8*/, CProgressCtrl* progress,
                  int* cancel, GridPreviewFunc preview, void* /*unused12*/, void* drawing, void* layer,
                  ProgressFunc progressCallback, IplImage* mask, double* maskGeoTransform, void* /*unused18*/,
                  void* /*unused19*/, int stamp, double spreadFactor, int smooth, int smoothDiameter,
                  double rangeSigma, double spaceSigma, int closeGaps, int fillFromHoleBorders,
                  int /*unused28*/, int removeUnsupported, int removeSmallRegions, CString projection) {
  R5FusionRun run;
  run.request = MakeTiledGridRequest(tiles, outputPath, cellSize, area, holes, progress, cancel, preview,
                                     drawing, layer, progressCallback, mask, maskGeoTransform);

  R5FusionOptions& fusion = run.fusion;
  fusion.rule = R5FusionOptions::Rule::kRobust;
  // The limit scales with the precision: a factor of 8 at 0.1 gives 0.8 height units.
  fusion.spreadLimit = spreadFactor * heightPrecision;
  // Passes the sigmas on unchecked, since values not above 0 are replaced there by multiples of
  // the height precision.
  SetR5BlockCleanUps(fusion, heightPrecision, removeUnsupported, removeSmallRegions, smooth, smoothDiameter,
                     rangeSigma, spaceSigma);
  fusion.stamp = stamp != 0;

  run.finishingPass = finishingPass != 0;
  // The membrane takes precedence: with closeGaps and fillFromHoleBorders both set, the second is
  // ignored. The choice has an effect only when the finishing pass runs.
  run.finishing.gapFill = closeGaps != 0             ? DSMFinishingOptions::GapFill::kMembrane
                          : fillFromHoleBorders != 0 ? DSMFinishingOptions::GapFill::kHoleBorders
                                                     : DSMFinishingOptions::GapFill::kNone;
  run.finishing.heightPrecision = heightPrecision;
  run.finishing.stamp = stamp != 0;
  // An empty string leaves the grid without a coordinate system.
  run.projection = projection;
  return RunR5Fusion(run);
}
