// Deterministic hash and gradient noise for the synthetic scenes.
#include "testing/synthetic/SyntheticNoise.h"

#include <cmath>

namespace quivane::testing {

namespace {

double Fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

inline std::uint64_t LatticeHash(std::uint64_t seed, std::int64_t i, std::int64_t j) {
  return HashMix(seed + static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull +
                 static_cast<std::uint64_t>(j) * 0xC2B2AE3D27D4EB4Full);
}

// Dot product of the lattice point's pseudo-random unit gradient (one of 16 directions, a table
// lookup rather than trigonometry, since the renderer evaluates this tens of millions of times)
// with the offset (dx, dy).
double GradientDot(std::uint64_t seed, std::int64_t i, std::int64_t j, double dx, double dy) {
  static constexpr double kCos[16] = {1.0,       0.923880,  0.707107, 0.382683,  0.0,       -0.382683,
                                      -0.707107, -0.923880, -1.0,     -0.923880, -0.707107, -0.382683,
                                      0.0,       0.382683,  0.707107, 0.923880};
  const unsigned k = static_cast<unsigned>(LatticeHash(seed, i, j) >> 60);
  return kCos[k] * dx + kCos[(k + 12) & 15] * dy;
}

}  // namespace

double HashUnit(std::uint64_t seed, std::int64_t i, std::int64_t j) {
  return static_cast<double>(LatticeHash(seed, i, j) >> 11) * (1.0 / 9007199254740992.0);
}

double GradientNoise(std::uint64_t seed, double x, double y) {
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const auto i = static_cast<std::int64_t>(fx);
  const auto j = static_cast<std::int64_t>(fy);
  const double dx = x - fx;
  const double dy = y - fy;
  const double n00 = GradientDot(seed, i, j, dx, dy);
  const double n10 = GradientDot(seed, i + 1, j, dx - 1.0, dy);
  const double n01 = GradientDot(seed, i, j + 1, dx, dy - 1.0);
  const double n11 = GradientDot(seed, i + 1, j + 1, dx - 1.0, dy - 1.0);
  const double u = Fade(dx);
  const double v = Fade(dy);
  const double bottom = n00 + u * (n10 - n00);
  const double top = n01 + u * (n11 - n01);
  return bottom + v * (top - bottom);
}

double FractalNoise(std::uint64_t seed, double x, double y, int octaves, double gain) {
  double sum = 0.0;
  double amplitude = 1.0;
  double norm = 0.0;
  double frequency = 1.0;
  for (int k = 0; k < octaves; ++k) {
    // Each octave gets its own seed and a fixed offset so that lattice points do not line up.
    sum += amplitude * GradientNoise(HashMix(seed + static_cast<std::uint64_t>(k)), x * frequency + 0.37 * k,
                                     y * frequency - 0.61 * k);
    norm += amplitude;
    amplitude *= gain;
    frequency *= 2.0;
  }
  return norm > 0.0 ? sum / norm : 0.0;
}

}  // namespace quivane::testing
