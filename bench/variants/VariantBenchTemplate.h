// The reconstruction template of the variants' benchmarks.
#pragma once

#include "engine/reconstruction/stages/tests/CSyntheticFrameArea.h"

// The tests' tiles of 200 grid cells on the Small scene, the application's (800, overlapping by
// half) on the sample scene; three images per tile (algorithm number 1 sets two itself), the
// automatic disparity range without the default's widening, holes filled.
inline Reconstruction_Parameters VariantBenchTemplate(const stage_tests::CSyntheticFrameArea& scene, bool sampleScene,
                                                      int mode) {
  Reconstruction_Parameters p = scene.Parameters(mode);
  if (sampleScene) {
    p.tileSize = 800;
    p.tileOverlap = 400;
  }
  p.multiView = 3;
  p.disparity = 0;
  p.fillHoles = true;
  p.minArea = 64;
  p.outlierMinPoints = -1;
  return p;
}
