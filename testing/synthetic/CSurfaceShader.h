// The colour of a synthetic surface point: a procedural texture lit by a fixed sun.
//
// Ground, roofs and walls each get their own texture, rich at every scale from tens of metres down
// to `finestWavelength` (a few ground sample distances), so that dense matching finds no large
// uniform area. The colour depends only on the point and its surface (Lambertian light, no view
// dependence), so every image of a scene sees the same colour at the same ground point.
// `patternScale` multiplies the sizes of the ground's and the roofs' patterns (fields, tints,
// detail), for scenes whose pixels are metres wide.
//
// Colours are linear RGB in [0, 1]. Thread safety: const after construction.
#pragma once

#include <array>
#include <cstdint>

#include "testing/synthetic/SyntheticGeometry.h"

namespace quivane::testing {

class CSurfaceShader {
 public:
  CSurfaceShader(std::uint64_t seed, double finestWavelength, double patternScale = 1.0);

  std::array<double, 3> Colour(const SyntheticHit& hit) const;

 private:
  std::array<double, 3> GroundAlbedo(double x, double y) const;
  std::array<double, 3> RoofAlbedo(int building, double x, double y) const;
  std::array<double, 3> WallAlbedo(int building, const SyntheticHit& hit) const;
  double Detail(std::uint64_t seed, double x, double y, double coarsest, double strength,
                double speckles) const;

  std::uint64_t m_seed;
  double m_finest;
  double m_scale;
};

}  // namespace quivane::testing
