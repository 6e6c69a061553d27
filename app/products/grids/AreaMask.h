// The area mask of a grid run: an 8-bit image over the area's bounding box, 255 inside the union
// of the project images' footprints and 0 elsewhere and on a one-pixel border, with its world
// file. The DSM builder makes the cells that no image sees no-data with it; it is written beside
// the grid as AreaMap.tif and AreaMap.tfw.
//
// Pixel size: 40 ground sample distances, or more when the mask would otherwise hold more than
// about 16,000,000 pixels.
#pragma once

#include <filesystem>
#include <opencv2/core.hpp>

class CLadrimoDoc;
class CReconstructionArea;

struct AreaMaskLayout {
  double pixel = 0.0;  // ground units
  int width = 0;       // pixels
  int height = 0;
  double geoTransform[6] = {0, 0, 0, 0, 0, 0};  // GDAL order; (minimum x, maximum y) is the corner
};

// The mask's layout over a box (minimum and maximum x and y) for a ground sample distance.
AreaMaskLayout ComputeAreaMaskLayout(double minX, double minY, double maxX, double maxY, double gsd);

struct AreaMask {
  AreaMaskLayout layout;
  cv::Mat image;  // CV_8UC1, layout.height x layout.width; empty when the box is too small for a pixel
};

// The mask of the area over the project's images' footprints (the drawing's footprint polylines).
AreaMask BuildAreaMask(const CLadrimoDoc& document, const CReconstructionArea& area);

// Writes AreaMap.tif and AreaMap.tfw into folder. The image is written even when the world file
// cannot be. FALSE when the image cannot be written.
bool WriteAreaMask(const AreaMask& mask, const std::filesystem::path& folder);
