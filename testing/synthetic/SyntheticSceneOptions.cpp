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

SyntheticSceneOptions SyntheticSceneOptions::TwoStripAerialBlock() {
  SyntheticSceneOptions o;
  o.seed = 640;
  o.frame.strips = 2;
  o.frame.imagesPerStrip = 2;
  o.frame.width = 640;
  o.frame.height = 1152;
  o.frame.gsd = 6.5;
  o.frame.focalPixels = 1000.0;
  o.frame.pixelSizeMm = 0.12;
  o.frame.forwardOverlap = 0.6;
  o.frame.sideOverlap = 0.3;
  o.frame.attitudeJitter = 0.3;
  o.frame.obliqueTilt = 0.0;
  o.frame.turnOneImage = false;
  o.frame.writeJpeg = false;
  // Relief and buildings at the scale of the pixels: hills of a few kilometres, factory halls and
  // blocks of 50 to 140 m.
  o.terrain.hillAmplitude = 60.0;
  o.terrain.hillWavelength = 2500.0;
  o.terrain.cellSize = 5.0;
  o.terrain.buildingLot = 300.0;
  o.terrain.buildingProbability = 0.5;
  o.terrain.buildingMinSide = 50.0;
  o.terrain.buildingMaxSide = 140.0;
  o.terrain.buildingMinHeight = 10.0;
  o.terrain.buildingMaxHeight = 30.0;
  o.reference.cellSize = 50.0;
  o.reference.smoothing = 150.0;
  o.satellite.enabled = false;
  // The texture's finest detail follows the smallest ground sample distance of the parts; its
  // fields and blotches are as large, in pixels, as those of the decimetre scenes.
  o.satellite.gsd = o.frame.gsd;
  o.textureScale = 10.0;
  return o;
}

SyntheticSceneOptions SyntheticSceneOptions::ObliqueFrameBlock() {
  SyntheticSceneOptions o;
  o.seed = 44;
  o.frame.strips = 2;
  o.frame.imagesPerStrip = 2;
  o.frame.viewTilt = 30.0;
  o.frame.obliqueTilt = 0.0;
  o.frame.turnOneImage = false;
  o.frame.writeJpeg = false;
  o.satellite.enabled = false;
  return o;
}

}  // namespace quivane::testing
