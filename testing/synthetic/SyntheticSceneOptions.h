// Settings of a synthetic scene: terrain, frame block, satellite images, reference surface.
//
// Every length is in metres of the scene's projected system, every angle in degrees, every image
// size in pixels. One seed and one set of options give byte-identical files. Presets: Small() for
// unit and end-to-end tests (renders in seconds on one core), Sample() for the sample project,
// Benchmark() for throughput measurements, TwoImageStrip() for the coverage of a stereo overlap,
// TwoStripAerialBlock() for a small-scale aerial job of few, small frames, ObliqueFrameBlock() for
// a few oblique frames of a drone.
#pragma once

#include <cstdint>

namespace quivane::testing {

struct SyntheticTerrainOptions {
  double baseHeight = 250.0;         // mean ground height
  double hillAmplitude = 20.0;       // heights stay within base +- amplitude
  double hillWavelength = 300.0;     // size of the largest hills
  double cellSize = 1.0;             // raster cell of the truth terrain (bilinear between nodes)
  double buildingLot = 45.0;         // buildings stand on a grid of lots of this side, one at most per lot
  double buildingProbability = 0.6;  // share of lots that hold a building
  double buildingMinSide = 8.0;
  double buildingMaxSide = 24.0;
  double buildingMinHeight = 5.0;  // roof above the highest ground under the footprint
  double buildingMaxHeight = 15.0;
};

// A block of frame images in strips along x (image columns along the flight at kappa 0), nadir
// unless viewTilt turns every view forward along its flight: the projection centres then move back
// by as much, so that each view still looks at the ground that its nadir twin would see.
struct SyntheticFrameOptions {
  int strips = 2;
  int imagesPerStrip = 4;
  int width = 400;             // pixels
  int height = 300;            // pixels
  double gsd = 0.5;            // ground sample distance at the mean ground height
  double focalPixels = 380.0;  // focal length in pixels
  double pixelSizeMm = 0.006;  // pixel pitch written to the camera passport
  // The lens's Brown distortion (CBrownDistortion's coefficients), written to the camera passport;
  // the images are rendered through it, so they are the raw frames of that lens. All 0: none.
  double k1 = 0.0, k2 = 0.0, k3 = 0.0, p1 = 0.0, p2 = 0.0;
  double forwardOverlap = 0.62;
  double sideOverlap = 0.33;
  double attitudeJitter = 0.6;  // degrees, uniform +- on omega, phi and kappa
  double obliqueTilt = 6.0;     // degrees of phi added to one image; 0 for none
  double viewTilt = 0.0;        // degrees every image looks forward along its flight; 0 for nadir views
  bool turnOneImage = true;     // one image with kappa turned by 90 degrees
  bool writeJpeg = true;        // also write every image as JPEG into a folder of its own
  int jpegQuality = 95;
  int tiePoints = 40;  // ground points seen by at least two images
  double areaMargin =
      0.15;  // the area keeps this share of the smaller footprint side inside the stereo cover
};

// Pushbroom satellite images over the area: a forward, a nadir and a backward view of one pass.
struct SyntheticSatelliteOptions {
  bool enabled = true;
  double gsd = 0.5;            // along and across track at the mean ground height
  double altitude = 500000.0;  // above the mean ground height
  double heading = -100.0;     // degrees counter-clockwise from east of the flight direction
  double pitch = 15.0;         // degrees, forward and backward view angles
  double roll = 3.0;           // degrees, cross-track view angle shared by the views
  double margin = 30.0;        // ground margin around the area polygon that each image covers
  bool panchromatic = false;   // one grey band (the mean of red, green and blue) instead of RGB
};

// The coarse reference surfaces handed to the reconstruction.
struct SyntheticReferenceOptions {
  double cellSize = 10.0;       // Float32 GeoTIFF in the project system
  double margin = 1500.0;       // beyond the scene in every direction
  double smoothing = 20.0;      // half side of the averaging window of the terrain
  double srtmArcSeconds = 1.0;  // cell of the Int16 WGS84 tile
};

struct SyntheticSceneOptions {
  std::uint64_t seed = 1;
  int epsg = 32632;           // projected system of the scene (WGS 84 / UTM zone 32N)
  double centreX = 500000.0;  // scene centre in the projected system
  double centreY = 5000000.0;
  int supersampling = 2;      // samples per pixel side (n x n per pixel)
  double textureScale = 1.0;  // size of the texture patterns of ground and roofs (1: decimetre pixels)
  SyntheticTerrainOptions terrain;
  SyntheticFrameOptions frame;
  SyntheticSatelliteOptions satellite;
  SyntheticReferenceOptions reference;

  static SyntheticSceneOptions Small();
  static SyntheticSceneOptions Sample();
  static SyntheticSceneOptions Benchmark();
  // Two nadir images of one strip with 60 % forward overlap, and the area reaching the edges of
  // their overlap: the strip end of an aerial block, to measure how much of a two-image overlap the
  // reconstruction covers.
  static SyntheticSceneOptions TwoImageStrip();
  // Two strips of two 640 x 1152 frames at 6.5 m ground sample distance (120 mm lens, 0.12 mm
  // pixels, 6.5 km above the ground; 60 % forward, 30 % side overlap): a small-scale aerial job
  // over rolling terrain with large buildings, no satellite images.
  static SyntheticSceneOptions TwoStripAerialBlock();
  // Four frames of a drone in two strips of two, each looking 30 degrees forward along its flight
  // (the strips flown in opposite directions), over the small scene's ground; no satellite images.
  // The ground right below a camera lies outside its own view.
  static SyntheticSceneOptions ObliqueFrameBlock();
};

}  // namespace quivane::testing
