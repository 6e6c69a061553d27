// What the application hands to the processing library, as the tests of the tile pipelines and
// the sample job make it: the default reconstruction template. Header only: its users link the
// library.
#pragma once

#include "engine/reconstruction/CAreaVorler.h"

namespace quivane::testing {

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
  p.disparity = -1;
  p.outlierRadius = 5;
  p.outlierMinPoints = -2;
  p.minArea = 0;
  p.rasterLevel = 0;
  p.fillHoles = false;
  p.mode = mode;
  return p;
}

}  // namespace quivane::testing
