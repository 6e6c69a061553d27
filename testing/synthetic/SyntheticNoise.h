// Deterministic hash and gradient noise for the synthetic scenes.
//
// Everything here is a pure function of its arguments (no tables, no global state), so results are
// identical for one seed whatever the thread count or call order. Coordinates are in metres of the
// scene's projected system; the caller scales them by a wavelength.
#pragma once

#include <cstdint>

namespace quivane::testing {

// A 64-bit mix of its input (the finaliser of splitmix64); well spread for consecutive inputs.
// Inline: the texture evaluates it several hundred million times per large scene.
inline std::uint64_t HashMix(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// Hash of a seed and two lattice indices, mapped to [0, 1).
double HashUnit(std::uint64_t seed, std::int64_t i, std::int64_t j);

// Smooth (C2) gradient noise of the plane: 0 on every lattice point, about [-0.7, 0.7] in between,
// one lattice cell per unit of x and y.
double GradientNoise(std::uint64_t seed, double x, double y);

// Sum of `octaves` gradient-noise layers, each twice the frequency and `gain` times the amplitude of
// the one before, normalised so that the result stays within about [-0.7, 0.7].
double FractalNoise(std::uint64_t seed, double x, double y, int octaves, double gain = 0.5);

}  // namespace quivane::testing
