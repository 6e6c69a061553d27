// The area mask of a grid run: an 8-bit image over the area's bounding box, 255 on every pixel
// that the union of the project images' footprints touches and 0 elsewhere, with its world file.
// The DSM builder makes the cells that no image sees no-data with it (it takes the nearest mask
// pixel of each cell's point); it is written beside the grid as AreaMap.tif and AreaMap.tfw.
//
// The mask never removes a cell inside the area and inside a footprint: a pixel is set when its
// square meets a footprint, however little, and the pixels cover the whole box, with one pixel to
// spare on every side (that outer ring lies wholly outside the box and is left at 0). It keeps
// cells within a pixel's diagonal of the footprints.
//
// Pixel size: 40 ground sample distances, finer where the area is small, so that the box's longer
// side holds at least 256 pixels, but never finer than one ground sample distance; coarser when the
// mask would otherwise hold more than about 16,000,000 pixels.
#pragma once

#include <filesystem>
#include <opencv2/core.hpp>

class CLadrimoDoc;
class CReconstructionArea;

struct AreaMaskLayout {
  double pixel = 0.0;  // ground units
  int width = 0;       // pixels, the outer ring included
  int height = 0;
  // GDAL order, placing the centre of pixel (0, 0): (minimum x - pixel / 2, maximum y + pixel / 2).
  // This is what a world file holds and how the DSM builder reads the mask (the nearest pixel of
  // a point).
  double geoTransform[6] = {0, 0, 0, 0, 0, 0};
};

// The mask's layout over a box (minimum and maximum x and y) for a ground sample distance; no
// pixels (width 0) for a ground sample distance that is not above 0 or a box that is not finite.
AreaMaskLayout ComputeAreaMaskLayout(double minX, double minY, double maxX, double maxY, double gsd);

struct AreaMask {
  AreaMaskLayout layout;
  cv::Mat image;  // CV_8UC1, layout.height x layout.width; empty for no mask
};

// The mask of the area over the project's images' footprints (the drawing's footprint polylines).
// No mask (an empty image) when no image has a footprint: nothing then tells where the images see,
// and the area polygon alone bounds the grid.
AreaMask BuildAreaMask(const CLadrimoDoc& document, const CReconstructionArea& area);

// Writes AreaMap.tif and AreaMap.tfw into folder. The image is written even when the world file
// cannot be. FALSE when the image cannot be written.
bool WriteAreaMask(const AreaMask& mask, const std::filesystem::path& folder);
