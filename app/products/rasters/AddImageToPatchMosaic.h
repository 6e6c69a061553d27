// Composites one project image into the overview mosaic that BuildPatchMosaic is building.
//
// The image's share starts from the mosaic blocks chosen for it (its seeds): 128-pixel squares
// around them on the image reduced by s, grown by 64 dilations into the inner mask and by 64 more
// into the outer one (scaled down on small reduced images, MosaicSeedGeometryFor). A marker-based watershed
// on the reduced image between "this image" (inner mask) and "elsewhere" (outside the outer mask) places the
// seam along strong image edges. Every mosaic block of the region's ground window is then warped from the
// reduced image with the perspective transform of its four ground corners; a fully covered block replaces the
// mosaic's pixels, a partly covered one is feathered into them (full weight about 8.5 pixels inside its
// covered part). Images are composited in the project's order, so later ones are laid over
// earlier ones where their regions meet.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "app/products/rasters/PatchMosaicGeometry.h"
#include "platform/maths/Point3.h"

class CVorlImage;
class GDALDataset;

// The work images of the compositing, kept from one image to the next.
struct PatchMosaicWork {
  cv::Mat colour;  // the reduced image, blue-green-red
  cv::Mat inner, outer;
  cv::Mat markers;  // 32 this image, 64 elsewhere, 0 undecided
};

// What happened to one image (for the tests and the log).
enum class MosaicImageResult {
  Composited,
  Unreadable,      // the image file cannot be read
  EmptyRegion,     // no seed fell inside the reduced image, so the watershed left it no region
  NoGroundWindow,  // a corner ray of the region misses the ground mesh
  OutsideMosaic,   // the window starts at or beyond the mosaic's right or bottom edge
  WindowTooSmall,  // the window is narrower or lower than one block after clipping
  WriteFailed,     // the composited window could not be written back into the mosaic
};

// The seed squares' side and the number of dilations of each mask on a reduced image of width x
// height pixels: 128 and 64 when its shorter side has at least 512 pixels; on smaller images both
// shrink in proportion to that side (at least 2 and 1), so that squares still fit inside: a
// 640-pixel frame reduced by 5 is only 128 pixels wide.
struct MosaicSeedGeometry {
  int square;
  int growth;
};
constexpr int kSeedReferenceSide = 512;
constexpr int kSeedGrowth = 64;
MosaicSeedGeometry MosaicSeedGeometryFor(int width, int height);

// seeds: absolute ground points, each the centre of a block chosen for this image. s: the
// reduction factor (20, 10 or 5). The image needs its orientation's raster size.
MosaicImageResult AddImageToPatchMosaic(GDALDataset& mosaic, const PatchMosaicGeometry& geometry,
                                        const CVorlImage& image,
                                        const std::vector<Wml::Point3<double>>& seeds, double s,
                                        PatchMosaicWork& work);

// Lays a warped 64 x 64 tile over the old one: a tile whose every pixel is covered (grey above 1)
// replaces it; otherwise the coverage mask, eroded twice, gives through its distance transform
// (scaled by 30, at most 255) the weight q of the tile, and result = trunc(old (1 - q/255)) +
// trunc(tile q/255). A tile without any covered pixel leaves the old one unchanged.
void BlendMosaicTile(const cv::Mat& tile, const cv::Mat& old, cv::Mat& result);
