// What the application hands to the processing library, as the tests of the tile pipelines and
// the sample job make it: the default reconstruction template and the record of an oriented frame
// image. Header only: its users link the library.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/reconstruction/CAreaVorler.h"

namespace quivane::testing {

// The application's settings of the disparity range (automatic), the outlier removal (statistical,
// radius 5), the spike cleaning (off), the raster level (0) and the hole filling (off).
inline void SetApplicationDisparityAndCleaning(Reconstruction_Parameters& p) {
  p.disparity = -1;
  p.outlierRadius = 5;
  p.outlierMinPoints = -2;
  p.minArea = 0;
  p.rasterLevel = 0;
  p.fillHoles = false;
}

// The application's default reconstruction template (cells of 1 unit, tiles of 800 cells
// overlapping by half), with `mode` as algorithm number.
inline Reconstruction_Parameters ApplicationTemplate(int mode) {
  Reconstruction_Parameters p;
  p.step = 1.0;
  p.tileSize = 800;
  p.tileOverlap = 400;
  p.baselineFactor = 0.15;
  p.fiducialPenalty = true;
  p.angularPenalty = 2.0;
  p.multiView = 4;
  p.windowSize = 5;
  SetApplicationDisparityAndCleaning(p);
  p.mode = mode;
  return p;
}

// The record of the frame image `name` at `path`, position `index` in the project's list, with its
// camera passport and orientation (which gives the raster size); both must outlive the record.
inline std::unique_ptr<imageStruct> FrameImageRecord(const std::string& name,
                                                     const std::filesystem::path& path,
                                                     CCameraPassport* passport,
                                                     fenx::COrientation* orientation, int index) {
  auto record = std::make_unique<imageStruct>();
  record->name = name.c_str();
  record->path = path.string().c_str();
  record->pPassport = passport;
  record->pOrientation = orientation;
  record->orientation = *orientation;
  record->index = static_cast<int32_t>(index);
  record->width = orientation->GetRasterWidth();
  record->height = orientation->GetRasterHeight();
  return record;
}

}  // namespace quivane::testing
