/*
 * Turns fusion settings into a run of the tiled grid writer. A caller fills an R5FusionRun, either
 * field by field with the help of SetR5BlockCleanUps or through BuildDsmRun, and hands it to
 * RunR5Fusion, which derives the writer's options, runs the builder and collects its counts.
 */
#include "engine/clouds/R5FusionRun.h"

#include "engine/clouds/DSMGridOptions.h"

namespace quivane::clouds {

namespace {

constexpr double kRangeSigmaPrecisions = 25.0;
constexpr double kSpaceSigmaPrecisions = 50.0;
// The spread limit of "Build DSM", in height precisions.
constexpr double kBuildDsmSpreadPrecisions = 8.0;

}  // namespace

void SetR5BlockCleanUps(R5FusionOptions& fusion, double heightPrecision, int removeUnsupported,
                        int removeSmallRegions, int smooth, int smoothDiameter, double rangeSigma,
                        double spaceSigma) {
  fusion.removeUnsupported = removeUnsupported != 0;
  fusion.removeSmallRegions = removeSmallRegions != 0;
  fusion.smooth = smooth != 0;
  fusion.smoothDiameter = smoothDiameter;
  // A sigma of 0, below 0 or NaN selects the default. With a height precision of 0.1 the defaults
  // are 2.5 for range and 5 for space.
  fusion.rangeSigma = rangeSigma > 0 ? rangeSigma : kRangeSigmaPrecisions * heightPrecision;
  fusion.spaceSigma = spaceSigma > 0 ? spaceSigma : kSpaceSigmaPrecisions * heightPrecision;
}

R5FusionRun BuildDsmRun(const TiledGridRequest& request, double heightPrecision, bool closeGaps,
                        const CString& projection) {
  R5FusionRun run;
  run.request = request;
  run.fusion.rule = R5FusionOptions::Rule::kRobust;
  run.fusion.spreadLimit = kBuildDsmSpreadPrecisions * heightPrecision;
  run.fusion.removeUnsupported = true;
  run.fusion.removeSmallRegions = true;
  run.fusion.smooth = true;
  run.fusion.smoothDiameter = 7;
  // These sigmas are fixed and do not follow the height precision; they equal the scaled defaults
  // only at a precision of 0.05.
  run.fusion.rangeSigma = 1.25;
  run.fusion.spaceSigma = 2.5;
  run.fusion.stamp = false;
  run.finishingPass = true;
  run.finishing.gapFill =
      closeGaps ? DSMFinishingOptions::GapFill::kMembrane : DSMFinishingOptions::GapFill::kNone;
  run.finishing.heightPrecision = heightPrecision;
  run.finishing.stamp = false;
  run.projection = projection;
  return run;
}

int RunR5Fusion(const R5FusionRun& run, std::uint64_t* bytesRead, DSMCellCounts* cells) {
  TiledGridOptions options = DSMGridOptions();
  // The masks are applied in one place only: by the block loop, or by the finishing pass when
  // there is one.
  options.maskAreaAndHoles = !run.finishingPass;
  options.maskRaster = !run.finishingPass;
  options.previewIndex = TiledGridOptions::PreviewIndex::kTileFromStart;
  options.projectionWkt = run.projection.GetString();
  options.valuesAtCellCorners = true;

  // The builder gets a pointer into `run`, which must therefore outlive it; null means no
  // finishing pass.
  CR5FusionBuilder builder(run.fusion, run.finishingPass ? &run.request : nullptr, run.finishing);
  CTiledGridWriter writer(run.request, options, builder);
  const int completed = writer.Run();
  // The counts are read after the run and handed out even when it did not complete.
  if (bytesRead != nullptr) *bytesRead = builder.BytesRead();
  if (cells != nullptr) *cells = builder.FinishedCells();
  return completed;
}

}  // namespace quivane::clouds
