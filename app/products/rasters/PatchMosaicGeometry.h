// The geometry of the overview mosaic ("PatchMosaic"): its pixel size, extent, raster size and
// the ground model that the images are composited onto. Coordinates of the extent and the mesh
// are relative to the centre offset (cx, cy, 0); mosaic pixel (i, j) samples the ground at
// (xmin + cx + i g, ymax + cy - j g). Blocks (MosaicBlock) are 64 x 64 pixels.
#pragma once

#include <vector>

class vtkCellLocator;

constexpr int kMosaicBlock = 64;
// The largest mosaic built: sides of at most 65536 pixels and at most 2^30 pixels in all.
constexpr int kMosaicMaxSide = 65536;
constexpr double kMosaicMaxPixels = 1073741824.0;

struct PatchMosaicGeometry {
  double g = 0.0;                                         // pixel size
  double cx = 0.0, cy = 0.0;                              // centre offset (cz = 0)
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;  // relative to the offset
  double zmin = 0.0, zmax = 0.0;                          // height range of the ground points
  int width = 0, height = 0;                              // W, H: multiples of 64
  vtkCellLocator* ground = nullptr;                       // the ground mesh's locator (relative coordinates)
};

// W and H of an extent at pixel size g: trunc(extent / g), lowered to a multiple of 64.
void MosaicRasterSize(double xmin, double xmax, double ymin, double ymax, double g, int& width, int& height);

// The first hit of the vertical segment through (x, y) (relative coordinates) from zmax + 100 down
// to zmin - 100 on the ground mesh (tolerance 0.001); false on a miss.
bool GroundHeightAt(const PatchMosaicGeometry& geometry, double x, double y, double& z);

// The pixel size estimated from the camera passports when the project has no ground sample
// distance: (pixel size / focal length) x (mean centre height - mean ground height) for each
// passport, in the given order; the value at position n / 2 (the list is not sorted).
double EstimatedMosaicPixelSize(const std::vector<double>& pixelSizes,
                                const std::vector<double>& focalLengths, double meanCentreHeight,
                                double meanGroundHeight);
