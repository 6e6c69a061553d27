// The reconstruction template of the variants' benchmarks.
#pragma once

#include "engine/reconstruction/stages/tests/CSyntheticFrameArea.h"

// The variant tests' template (tiles of 200 grid cells) on the Small scene, with the application's
// tiles (800, overlapping by half) on the sample scene.
inline Reconstruction_Parameters VariantBenchTemplate(const stage_tests::CSyntheticFrameArea& scene,
                                                      bool sampleScene, int mode) {
  Reconstruction_Parameters p = scene.VariantParameters(mode);
  if (sampleScene) {
    p.tileSize = 800;
    p.tileOverlap = 400;
  }
  return p;
}
