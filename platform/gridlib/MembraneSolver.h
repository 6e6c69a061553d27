// The membrane equation over the gaps of a height grid, solved by multigrid-preconditioned
// conjugate gradients.
#pragma once

#include <cstdint>
#include <vector>

namespace gridlib {

enum MembraneCell : std::uint8_t { kMembraneHeight = 0, kMembraneGap = 1, kMembraneBarrier = 2 };

// A grid padded by one ring of barrier cells, so that every cell of the grid has 8 neighbours.
// Cell (x, y) of the grid lies at index (y + 1) * Stride() + (x + 1).
struct MembraneGrid {
  int width = 0;
  int height = 0;
  std::vector<float> z;            // heights, and the values of the gaps
  std::vector<std::uint8_t> kind;  // MembraneCell
  std::vector<int> gaps;           // indices of the gap cells, row-major order

  int Stride() const { return width + 2; }
  int Index(int x, int y) const { return (y + 1) * Stride() + (x + 1); }
  void Resize(int w, int h);
};

// Weight of a diagonal neighbour in the membrane's stencil (edge neighbours weigh 1).
constexpr double kMembraneDiagonalWeight = 0.5;

// Solves, for the gaps, sum over the non-barrier neighbours j of w_j (z - z_j) = 0, the heights
// held fixed: every gap becomes the weighted mean of its neighbours. The gaps' values on entry are
// the first guess. Iterations end once one moves no gap by more than `tolerance`, or after a fixed
// number of them. Every gap must be connected to a height through gaps (8-connectivity). Each
// iteration visits the cells in a fixed order, so the result is reproducible to the bit. Calls
// `pump` (may be null) after each iteration.
void SolveMembrane(MembraneGrid& grid, double tolerance, void (*pump)());

}  // namespace gridlib
