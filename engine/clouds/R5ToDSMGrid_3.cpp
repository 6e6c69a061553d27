// R5ToDSMGrid_3: a DSM fused from per-tile rasters by height histograms.
#include "engine/clouds/R5FusionRun.h"
#include "engine/clouds/R5ToDSMGrid.h"

using namespace quivane::clouds;

// Builds the same kind of run as R5ToDSMGrid_2, with another fusion rule and another alternative
// gap filler.
int R5ToDSMGrid_3(CStringArray* tiles, CString& outputPath, double cellSize, double heightPrecision,
                  CPgon* area, CPgon* holes, int finishingPass, double /*unused8*/, CProgressCtrl* progress,
                  int* cancel, GridPreviewFunc preview, void* /*unused12*/, void* drawing, void* layer,
                  ProgressFunc progressCallback, IplImage* mask, double* maskGeoTransform, void* /*unused18*/,
                  void* /*unused19*/, int stamp, double /*unused21*/, int smooth, int smoothDiameter,
                  double rangeSigma, double spaceSigma, int closeGaps, int fillLowest, int lowestWindow,
                  int removeUnsupported, int removeSmallRegions) {
  R5FusionRun run;
  run.request = MakeTiledGridRequest(tiles, outputPath, cellSize, area, holes, progress, cancel, preview,
                                     drawing, layer, progressCallback, mask, maskGeoTransform);

  R5FusionOptions& fusion = run.fusion;
  // The histogram rule is chosen without a spread limit, so that field keeps its default. The
  // height precision serves here only to scale the default sigmas of the clean-ups.
  fusion.rule = R5FusionOptions::Rule::kHistogram;
  SetR5BlockCleanUps(fusion, heightPrecision, removeUnsupported, removeSmallRegions, smooth, smoothDiameter,
                     rangeSigma, spaceSigma);
  fusion.stamp = stamp != 0;

  run.finishingPass = finishingPass != 0;
  // closeGaps wins when both flags are set, so fillLowest counts only while it is 0.
  run.finishing.gapFill = closeGaps != 0    ? DSMFinishingOptions::GapFill::kMembrane
                          : fillLowest != 0 ? DSMFinishingOptions::GapFill::kLowestNeighbour
                                            : DSMFinishingOptions::GapFill::kNone;
  // Handed over as given, whichever filler was chosen; it matters only to the lowest-height one.
  run.finishing.lowestWindow = lowestWindow;
  run.finishing.stamp = stamp != 0;
  // The projection was never set, so it stays empty and the grid gets no coordinate system.
  return RunR5Fusion(run);
}
