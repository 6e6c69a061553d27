// Presets of the synthetic scenes.
#include "testing/synthetic/SyntheticSceneOptions.h"

namespace quivane::testing {

SyntheticSceneOptions SyntheticSceneOptions::Small() { return SyntheticSceneOptions(); }

SyntheticSceneOptions SyntheticSceneOptions::Sample() {
  SyntheticSceneOptions o;
  o.seed = 20240917;
  o.supersampling = 2;
  o.frame.strips = 3;
  o.frame.imagesPerStrip = 5;
  o.frame.width = 1200;
  o.frame.height = 900;
  o.frame.gsd = 0.25;
  o.frame.focalPixels = 1100.0;
  o.terrain.cellSize = 0.5;
  o.satellite.gsd = 0.5;
  return o;
}

SyntheticSceneOptions SyntheticSceneOptions::Benchmark() {
  SyntheticSceneOptions o;
  o.seed = 77;
  o.supersampling = 2;
  o.frame.strips = 3;
  o.frame.imagesPerStrip = 6;
  o.frame.width = 3000;
  o.frame.height = 2000;
  o.frame.gsd = 0.12;
  o.frame.focalPixels = 2800.0;
  o.terrain.cellSize = 0.5;
  o.satellite.gsd = 0.3;
  return o;
}

SyntheticSceneOptions SyntheticSceneOptions::TwoImageStrip() {
  SyntheticSceneOptions o;
  o.seed = 515;
  o.frame.strips = 1;
  o.frame.imagesPerStrip = 2;
  o.frame.width = 800;
  o.frame.height = 600;
  o.frame.gsd = 0.25;
  o.frame.focalPixels = 800.0;
  o.frame.forwardOverlap = 0.6;
  o.frame.obliqueTilt = 0.0;
  o.frame.turnOneImage = false;
  o.frame.writeJpeg = false;
  o.frame.areaMargin = 0.0;
  o.terrain.cellSize = 0.5;
  o.satellite.enabled = false;
  return o;
}

}  // namespace quivane::testing
