#include "engine/clouds/R5FusionRun.h"

#include <cpl_error.h>
#include <gdal.h>

#include <filesystem>
#include <system_error>

namespace quivane::clouds {

namespace {

constexpr const char* kLogName = "DSM.log";

bool WriteProjection(const CString& path, const CString& wkt) {
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDatasetH dataset = GDALOpen(path.GetString(), GA_Update);
  bool ok = dataset != nullptr && GDALSetProjection(dataset, wkt.GetString()) == CE_None;
  if (dataset != nullptr) GDALClose(dataset);
  CPLPopErrorHandler();
  return ok;
}

}  // namespace

TiledGridRequest TileGridRequest(CStringArray* tiles, const CString& outputPath, double cellSize, CPgon* area,
                                 CPgon* holes, CProgressCtrl* progress, int* cancel, GridPreviewFunc preview,
                                 void* drawing, void* layer, ProgressFunc progressCallback, IplImage* mask,
                                 double* maskGeoTransform) {
  TiledGridRequest request;
  request.inputs = tiles;
  request.outputPath = outputPath;
  request.cellSize = cellSize;
  request.area = area;
  request.holes = holes;
  request.progress = progress;
  request.cancel = cancel;
  request.preview = preview;
  request.progressCallback = progressCallback;
  request.drawing = drawing;
  request.layer = layer;
  request.mask = mask;
  request.maskGeoTransform = maskGeoTransform;
  return request;
}

int RunR5Fusion(const R5FusionRun& run, std::uint64_t* bytesRead) {
  TiledGridOptions options;
  options.logFileName = kLogName;
  // The log goes only once the finishing pass and the coordinate system are in, so that a run that
  // stops after the block loop is taken up again from the finishing pass. Until then the grid has
  // no coordinate system: the frame resumes only into a grid that is exactly its own.
  options.deleteLogOnSuccess = false;
  options.activeBlockTable = true;
  options.cancelCheck = TiledGridOptions::CancelCheck::kAfterProgress;
  options.drawBlocks = true;
  options.reopenFailureText = " - unable to reopen dsm file";
  options.maskAreaAndHoles = !run.finishingPass;
  options.maskRaster = !run.finishingPass;
  options.previewIndex = TiledGridOptions::PreviewIndex::kTileFromStart;
  options.skipOverviewsWhenNothingDone = true;

  CR5FusionBuilder builder(run.fusion);
  CTiledGridWriter writer(run.request, options, builder);
  const int completed = writer.Run();
  if (bytesRead != nullptr) *bytesRead = builder.BytesRead();
  if (!completed) return 0;
  if (run.finishingPass) {
    CDSMFinishingPass pass(run.request, builder.Raster(), run.finishing);
    if (!pass.Run()) return 0;
  }
  if (!run.projection.IsEmpty() && !WriteProjection(run.request.outputPath, run.projection)) return 0;
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(run.request.outputPath.GetString()).parent_path() / kLogName,
                          ignored);
  return 1;
}

}  // namespace quivane::clouds
