// A small deterministic random sequence (splitmix64) for laying out synthetic scenes.
//
// The standard library's distributions are not specified bit for bit, so the scenes draw their
// numbers from this class alone: one seed gives the same sequence on every build and machine.
// Not thread-safe; each user owns its instance.
#pragma once

#include <cstdint>

#include "testing/synthetic/SyntheticNoise.h"

namespace quivane::testing {

class CSeededRandom {
 public:
  explicit CSeededRandom(std::uint64_t seed) : m_state(HashMix(seed)) {}

  std::uint64_t Next() {
    m_state += 0x9E3779B97F4A7C15ull;
    return HashMix(m_state);
  }

  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

  // Uniform in [low, high).
  double Uniform(double low, double high) { return low + (high - low) * Unit(); }

 private:
  std::uint64_t m_state;
};

}  // namespace quivane::testing
