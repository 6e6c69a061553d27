// What the area set-up refuses before it samples: images whose orientation or size no camera can
// have, and a ground sample distance that no tile grid can be laid with.
#pragma once

#include <string>

#include "engine/reconstruction/CAreaVorler.h"

// The widest and highest image the set-up accepts, in pixels: more than any frame camera or
// satellite scene has, and far from where pixel arithmetic in int overflows.
constexpr int kMaxImageSide = 1 << 20;
// The largest projection centre coordinate the set-up accepts, in ground units: a million
// kilometres in a metric system, beyond any orbit and far from where squares overflow.
constexpr double kMaxGroundCoordinate = 1e9;
// The most tile-grid cells an area may span on a side (its extent over the ground sample distance).
constexpr double kMaxGridCells = 1 << 30;

// Why an image cannot take part in a set-up ("projection centre (x, y, z) is not finite", ...), or
// empty when it can. Frame images: a finite projection centre within kMaxGroundCoordinate, a finite
// rotation, a positive finite focal length and pixel matrices, a raster of 0 to kMaxImageSide
// pixels a side. Rational polynomial images: a size of 0 to kMaxImageSide pixels a side. A frame
// image without orientation is not judged here (it cannot see the area).
std::string ImageSetupDefect(const imageStruct& image);

// Why the ground sample distance cannot lay a tile grid over the bounds (xmin, xmax, ymin, ymax),
// or empty: it must be finite and positive, and the area no wider or higher than kMaxGridCells.
std::string GsdSetupDefect(double gsd, const double bounds[4]);
