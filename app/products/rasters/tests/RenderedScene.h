// A small scene for the raster-product tests: flat ground at 100 with one 10 m box building,
// textured with smooth coloured stripes, and nadir frame images rendered from it by ray casting.
#pragma once

#include <filesystem>
#include <opencv2/core.hpp>

#include "platform/photogrammetry/COrientation.h"

class CCameraPassport;

namespace rasters_testing {

constexpr double kLeft = 600000.0, kTop = 4000050.0;
constexpr double kGround = 100.0, kRoof = 110.0;
constexpr double kBx0 = kLeft + 20, kBx1 = kLeft + 30, kBy0 = kTop - 30, kBy1 = kTop - 20;

bool OnBuilding(double x, double y);
// The colour (blue, green, red) of the ground or roof at (x, y).
cv::Vec3b Texture(double x, double y);
double Grey(const cv::Vec3b& bgr);

// A nadir orientation 200 m above the ground at (x, y): f 50 mm, 0.01 mm pixels (4 cm on the
// ground), size x size pixels.
fenx::COrientation NadirOrientation(double x, double y, int size);

// A nadir frame camera of width x height pixels over (x, y), as a small aerial frame seen at a
// ground sample distance of gsd on the ground: a 120 mm lens with 0.06 mm pixels, flown at
// gsd x 2000 m above the ground.
fenx::COrientation AerialOrientation(double x, double y, int width, int height, double gsd);
constexpr double kAerialFocal = 120.0, kAerialPixel = 0.06;

// A Float32 reference surface (GeoTIFF, no-data -9999) of size x size cells of cellSize, flat at
// the ground height, its upper-left corner at (left, top).
void WriteFlatSurface(const std::filesystem::path& path, double left, double top, double cellSize, int size);

// Renders the scene through the orientation into a 3-band GeoTIFF; tint is added to every colour
// (to tell images apart). Walls are grey (90). With a lens (may be null), the image is the raw frame
// that the lens's distortion makes.
void RenderImage(const std::filesystem::path& path, const fenx::COrientation& orientation, int tint = 0,
                 const CCameraPassport* lens = nullptr);

}  // namespace rasters_testing
