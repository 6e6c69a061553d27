// The algorithms of the area reconstructor's tile pipelines and their numbers.
#pragma once

#include <cstdint>

// An algorithm as Reconstruction_Parameters::mode numbers it (the number is what reconstruction
// templates store). The library converts the number once, with TileAlgorithmOf, and dispatches on
// this type.
enum class TileAlgorithm : int32_t {
  kNone = 0,         // a number without a tile pipeline of the application's loops
  kSgbm = 5,         // semi-global block matching of frame images
  kParallelRpc = 6,  // the pair-parallel pipeline of rational polynomial images
  kCensus = 8,       // the census and semi-global matcher of frame images
  kRpc = 9,          // the tile pipeline of rational polynomial images
};

// The algorithm of an algorithm number; kNone for any number not listed above.
constexpr TileAlgorithm TileAlgorithmOf(int32_t mode) {
  switch (mode) {
    case 5:
      return TileAlgorithm::kSgbm;
    case 6:
      return TileAlgorithm::kParallelRpc;
    case 8:
      return TileAlgorithm::kCensus;
    case 9:
      return TileAlgorithm::kRpc;
    default:
      return TileAlgorithm::kNone;
  }
}
