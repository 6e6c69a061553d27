// Resampling of a raster file with GDAL's warper.
#include "app/products/rasters/ResampleRaster.h"

#include <gdal_priv.h>
#include <gdalwarper.h>

#include <cmath>
#include <cstdio>

#include "app/products/rasters/RasterOverviews.h"
#include "platform/tools/CGDALListener.h"

namespace {

// Creates the target of the new size, filled with the source's no-data value; false on failure.
bool CreateTarget(GDALDataset& source, const char* targetPath, int width, int height, double factor,
                  char** options) {
  GDALDriver* driver = source.GetDriver();
  GDALRasterBand* first = source.GetRasterBand(1);
  if (!driver || !first) return false;
  // The new dataset is closed when this function returns, which lets ResampleRaster reopen the
  // file for update.
  GDALDatasetUniquePtr target(driver->Create(targetPath, width, height, source.GetRasterCount(),
                                             first->GetRasterDataType(), options));
  if (!target) return false;
  double g[6] = {0, 1, 0, 0, 0, 1};
  // The origin stays and the pixel grows as the raster shrinks: factor 0.5 turns a pixel of 10
  // into 20. The warper relies on this to match both grids on the ground.
  if (source.GetGeoTransform(g) == CE_None) {
    g[1] /= factor;
    g[5] /= factor;
    target->SetGeoTransform(g);
  }
  const char* projection = source.GetProjectionRef();
  if (projection && *projection) target->SetProjection(projection);
  int hasNoData = 0;
  const double noData = first->GetNoDataValue(&hasNoData);
  // The warp options set no initial destination value, so the warper starts from the pixels
  // already in the file, and those it does not write keep this fill.
  if (hasNoData) {
    target->GetRasterBand(1)->SetNoDataValue(noData);
    target->GetRasterBand(1)->Fill(noData);
  }
  return true;
}

bool Warp(GDALDataset& source, GDALDataset& target, GDALProgressFunc progress, void* progressArg) {
  GDALWarpOptions* options = GDALCreateWarpOptions();
  options->hSrcDS = &source;
  options->hDstDS = &target;
  options->eResampleAlg = GRA_Bilinear;
  options->nBandCount = source.GetRasterCount();
  // These arrays come from CPLMalloc because GDALDestroyWarpOptions frees them with GDAL's own
  // deallocator.
  options->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int) * options->nBandCount));
  options->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int) * options->nBandCount));
  int hasNoData = 0;
  const double noData = source.GetRasterBand(1)->GetNoDataValue(&hasNoData);
  if (hasNoData) {
    options->padfSrcNoDataReal = static_cast<double*>(CPLMalloc(sizeof(double) * options->nBandCount));
    options->padfSrcNoDataImag = static_cast<double*>(CPLMalloc(sizeof(double) * options->nBandCount));
    options->padfDstNoDataReal = static_cast<double*>(CPLMalloc(sizeof(double) * options->nBandCount));
    options->padfDstNoDataImag = static_cast<double*>(CPLMalloc(sizeof(double) * options->nBandCount));
  }
  for (int i = 0; i < options->nBandCount; ++i) {
    // GDAL counts bands from 1. The no-data value of band 1 serves for each band.
    options->panSrcBands[i] = options->panDstBands[i] = i + 1;
    if (hasNoData) {
      options->padfSrcNoDataReal[i] = options->padfDstNoDataReal[i] = noData;
      options->padfSrcNoDataImag[i] = options->padfDstNoDataImag[i] = 0.0;
    }
  }
  options->pfnProgress = progress;
  options->pProgressArg = progressArg;
  // Maps target pixels to source pixels through both georeferences, so the target's geotransform
  // must already be set. The result is null on failure, and then nothing is warped.
  options->pTransformerArg = GDALCreateGenImgProjTransformer(&source, source.GetProjectionRef(), &target,
                                                             target.GetProjectionRef(), FALSE, 0.0, 1);
  options->pfnTransformer = GDALGenImgProjTransform;
  bool warped = false;
  if (options->pTransformerArg) {
    GDALWarpOperation operation;
    warped = operation.Initialize(options) == CE_None &&
             operation.ChunkAndWarpImage(0, 0, target.GetRasterXSize(), target.GetRasterYSize()) == CE_None;
    GDALDestroyGenImgProjTransformer(options->pTransformerArg);
  }
  // The options do not own the transformer, which is why it is destroyed separately above.
  GDALDestroyWarpOptions(options);
  return warped;
}

}  // namespace

int ResampleRaster(const char* sourcePath, const char* targetPath, double factor, char** creationOptions,
                   CGDALListener* listener) {
  // The negated comparison also rejects a NaN factor.
  if (!targetPath || !sourcePath || !(factor > 0.0) || !std::isfinite(factor)) return 0;
  GDALDatasetUniquePtr source(GDALDataset::Open(sourcePath, GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!source || source->GetRasterCount() < 1) return 0;
  // Rounds half up: 1001 pixels at factor 0.5 give 501. A side that rounds to 0 is refused below,
  // and the upper limit keeps the casts to int in range.
  const double width = std::trunc(source->GetRasterXSize() * factor + 0.5);
  const double height = std::trunc(source->GetRasterYSize() * factor + 0.5);
  if (width < 1 || height < 1 || width > 1e9 || height > 1e9) return 0;
  // Clears older errors of this thread, so that a failure recorded before this call cannot fail
  // the test after the flush.
  CPLErrorReset();
  if (!CreateTarget(*source, targetPath, int(width), int(height), factor, creationOptions)) return 0;
  const GDALProgressFunc progress = listener ? GDALProgressToWindows : GDALTermProgress;
  void* const progressArg = listener;
  progress(0.0, "Resizing Image...", progressArg);
  GDALDatasetUniquePtr target(GDALDataset::Open(targetPath, GDAL_OF_RASTER | GDAL_OF_UPDATE));
  // Each stage runs only if the one before it succeeded; the overviews are built last because they
  // are computed from the warped pixels.
  bool done = target && Warp(*source, *target, progress, progressArg) &&
              BuildNearestOverviews(target.get(), progress, progressArg);
  if (target) {
    // Cached blocks may reach the disk only now, and a failed write then shows up in GDAL's error
    // state, so the flush must come before that test. The dataset is closed before any deletion
    // below.
    target->FlushCache();
    done = done && CPLGetLastErrorType() != CE_Failure;
    target.reset();
  }
  if (!done) {
    // Leaves no partial result behind: the driver deletes the files it knows of the dataset, and
    // the plain remove catches a file that the driver could not delete.
    if (GDALDriver* driver = source->GetDriver()) driver->Delete(targetPath);
    std::remove(targetPath);
    return 0;
  }
  return 1;
}
