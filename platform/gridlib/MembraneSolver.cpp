// Multigrid-preconditioned conjugate gradients for the membrane over the gaps of a height grid.
//
// The unknowns are the gaps; heights are fixed, barriers are left out of the stencil. The matrix
// is symmetric positive definite (every gap reaches a height), so conjugate gradients converge
// whatever the shape of the gaps. The preconditioner is one symmetric V-cycle over a pyramid whose
// coarse cells aggregate 2 x 2 cells, with the Galerkin coarse matrices (sums of the fine couplings
// between aggregates), forward Gauss-Seidel before and backward Gauss-Seidel after each coarse
// correction. Aggregation keeps the couplings of the fine grid, so thin walls of barriers between
// gaps stay walls on the coarse grids; the conjugate gradients mend what the piecewise-constant
// corrections miss.
#include "platform/gridlib/MembraneSolver.h"

#include <algorithm>
#include <cmath>

namespace gridlib {

void MembraneGrid::Resize(int w, int h) {
  width = w;
  height = h;
  z.assign(static_cast<size_t>(w + 2) * (h + 2), 0.0f);
  kind.assign(z.size(), kMembraneBarrier);
  gaps.clear();
}

namespace {

constexpr int kMaxIterations = 300;
constexpr int kSmoothingSweeps = 2;
constexpr int kCoarsestSide = 8;
constexpr int kCoarsestSweeps = 30;  // forward and backward pairs on the coarsest grid
// Piecewise-constant corrections of an aggregate fall short by about half of the smooth error they
// stand for (the Galerkin matrix of 2 x 2 aggregates is about twice too stiff); scaling them up
// more than halves the iterations and keeps the cycle symmetric.
constexpr float kCorrectionScale = 1.8f;

struct Neighbour {
  int offset;
  float weight;
};

std::vector<Neighbour> FineNeighbours(int stride) {
  const float d = static_cast<float>(kMembraneDiagonalWeight);
  return {{-stride - 1, d}, {-stride, 1.0f}, {-stride + 1, d}, {-1, 1.0f},
          {1, 1.0f},        {stride - 1, d}, {stride, 1.0f},   {stride + 1, d}};
}

// A coarse grid of aggregates, padded like the fine grid. The matrix row of an unknown i is
// diag[i] x_i - sum of c x_j over its neighbours; each coupling is stored once, at the cell from
// which the neighbour lies east, south-west, south or south-east.
struct CoarseLevel {
  int width = 0;
  int height = 0;
  std::vector<float> diag, east, southWest, south, southEast;
  std::vector<float> x, r;
  std::vector<int> cells;   // unknowns, row-major
  std::vector<int> parent;  // per unknown: its aggregate on the next coarser level

  int Stride() const { return width + 2; }
  int Index(int cx, int cy) const { return (cy + 1) * Stride() + (cx + 1); }
  void Resize(int w, int h) {
    width = w;
    height = h;
    const size_t n = static_cast<size_t>(w + 2) * (h + 2);
    for (std::vector<float>* v : {&diag, &east, &southWest, &south, &southEast, &x, &r}) v->assign(n, 0.0f);
  }
  // Adds c between the distinct neighbouring cells a and b.
  void AddCoupling(int a, int b, float c) {
    if (b < a) std::swap(a, b);
    const int delta = b - a, s = Stride();
    if (delta == 1)
      east[a] += c;
    else if (delta == s - 1)
      southWest[a] += c;
    else if (delta == s)
      south[a] += c;
    else
      southEast[a] += c;
  }
  // Sum of c x_j over the 8 neighbours of i.
  double Gather(int i) const {
    const int s = Stride();
    return double(east[i]) * x[i + 1] + double(southWest[i]) * x[i + s - 1] + double(south[i]) * x[i + s] +
           double(southEast[i]) * x[i + s + 1] + double(east[i - 1]) * x[i - 1] +
           double(southWest[i - s + 1]) * x[i - s + 1] + double(south[i - s]) * x[i - s] +
           double(southEast[i - s - 1]) * x[i - s - 1];
  }
  void Sweep(bool forward) {
    const size_t n = cells.size();
    for (size_t k = 0; k < n; ++k) {
      const int i = cells[forward ? k : n - 1 - k];
      x[i] = static_cast<float>((r[i] + Gather(i)) / diag[i]);
    }
  }
};

// The fine grid's operator and the vectors of the conjugate gradients. Vectors that the stencil
// reads (e, p) are padded grids, zero off the gaps; the others are indexed like grid.gaps.
struct FineSystem {
  const MembraneGrid& grid;
  std::vector<Neighbour> neighbours;
  std::vector<float> diag, r, ap;
  std::vector<int> parent;
  std::vector<float> e, p;

  explicit FineSystem(const MembraneGrid& g) : grid(g), neighbours(FineNeighbours(g.Stride())) {
    const size_t n = g.gaps.size();
    diag.resize(n);
    r.resize(n);
    ap.resize(n);
    parent.resize(n);
    e.assign(g.z.size(), 0.0f);
    p.assign(g.z.size(), 0.0f);
    for (size_t k = 0; k < n; ++k) {
      double w = 0;
      for (const Neighbour& nb : neighbours)
        if (g.kind[g.gaps[k] + nb.offset] != kMembraneBarrier) w += nb.weight;
      diag[k] = static_cast<float>(w);
    }
  }
  double Gather(const std::vector<float>& v, int i) const {
    double sum = 0;
    for (const Neighbour& nb : neighbours) sum += nb.weight * v[i + nb.offset];
    return sum;
  }
  void Sweep(bool forward) {
    const size_t n = grid.gaps.size();
    for (size_t j = 0; j < n; ++j) {
      const size_t k = forward ? j : n - 1 - j;
      const int i = grid.gaps[k];
      e[i] = static_cast<float>((r[k] + Gather(e, i)) / diag[k]);
    }
  }
};

// The aggregates that received a fine unknown become the coarse level's unknowns, row-major.
void ListUnknowns(const std::vector<std::uint8_t>& known, CoarseLevel& coarse) {
  for (int cy = 0; cy < coarse.height; ++cy)
    for (int cx = 0; cx < coarse.width; ++cx)
      if (known[coarse.Index(cx, cy)]) coarse.cells.push_back(coarse.Index(cx, cy));
}

CoarseLevel CoarsenFine(FineSystem& fine) {
  const MembraneGrid& g = fine.grid;
  CoarseLevel coarse;
  coarse.Resize((g.width + 1) / 2, (g.height + 1) / 2);
  const int s = g.Stride();
  const int forward[4] = {1, s - 1, s, s + 1};
  const float weights[4] = {1.0f, static_cast<float>(kMembraneDiagonalWeight), 1.0f,
                            static_cast<float>(kMembraneDiagonalWeight)};
  auto aggregate = [&](int i) { return coarse.Index((i % s - 1) / 2, (i / s - 1) / 2); };
  std::vector<std::uint8_t> known(coarse.diag.size(), 0);
  for (size_t k = 0; k < g.gaps.size(); ++k) {
    const int i = g.gaps[k];
    const int a = aggregate(i);
    fine.parent[k] = a;
    known[a] = 1;
    coarse.diag[a] += fine.diag[k];
    for (int d = 0; d < 4; ++d) {
      const int j = i + forward[d];
      if (g.kind[j] != kMembraneGap) continue;
      const int b = aggregate(j);
      if (b == a)
        coarse.diag[a] -= 2 * weights[d];
      else
        coarse.AddCoupling(a, b, weights[d]);
    }
  }
  ListUnknowns(known, coarse);
  return coarse;
}

CoarseLevel CoarsenCoarse(CoarseLevel& fine) {
  CoarseLevel coarse;
  coarse.Resize((fine.width + 1) / 2, (fine.height + 1) / 2);
  const int s = fine.Stride();
  auto aggregate = [&](int i) { return coarse.Index((i % s - 1) / 2, (i / s - 1) / 2); };
  std::vector<std::uint8_t> known(coarse.diag.size(), 0);
  fine.parent.resize(fine.cells.size());
  for (size_t k = 0; k < fine.cells.size(); ++k) {
    const int i = fine.cells[k];
    const int a = aggregate(i);
    fine.parent[k] = a;
    known[a] = 1;
    coarse.diag[a] += fine.diag[i];
    const std::pair<int, float> couplings[4] = {{i + 1, fine.east[i]},
                                                {i + s - 1, fine.southWest[i]},
                                                {i + s, fine.south[i]},
                                                {i + s + 1, fine.southEast[i]}};
    for (const auto& [j, c] : couplings) {
      if (c == 0.0f) continue;
      const int b = aggregate(j);
      if (b == a)
        coarse.diag[a] -= 2 * c;
      else
        coarse.AddCoupling(a, b, c);
    }
  }
  ListUnknowns(known, coarse);
  return coarse;
}

std::vector<CoarseLevel> BuildPyramid(FineSystem& fine) {
  std::vector<CoarseLevel> levels;
  if (fine.grid.width <= kCoarsestSide && fine.grid.height <= kCoarsestSide) return levels;
  levels.push_back(CoarsenFine(fine));
  while (levels.back().width > kCoarsestSide || levels.back().height > kCoarsestSide) {
    CoarseLevel next = CoarsenCoarse(levels.back());
    levels.push_back(std::move(next));
  }
  return levels;
}

// x of level k from its right-hand side r (one symmetric V-cycle from zero).
void CycleCoarse(std::vector<CoarseLevel>& levels, size_t k) {
  CoarseLevel& level = levels[k];
  for (int i : level.cells) level.x[i] = 0.0f;
  if (k + 1 == levels.size()) {
    for (int sweep = 0; sweep < kCoarsestSweeps; ++sweep) {
      level.Sweep(true);
      level.Sweep(false);
    }
    return;
  }
  for (int sweep = 0; sweep < kSmoothingSweeps; ++sweep) level.Sweep(true);
  CoarseLevel& next = levels[k + 1];
  for (int i : next.cells) next.r[i] = 0.0f;
  for (size_t c = 0; c < level.cells.size(); ++c) {
    const int i = level.cells[c];
    next.r[level.parent[c]] +=
        static_cast<float>(level.r[i] - (level.diag[i] * double(level.x[i]) - level.Gather(i)));
  }
  CycleCoarse(levels, k + 1);
  for (size_t c = 0; c < level.cells.size(); ++c)
    level.x[level.cells[c]] += kCorrectionScale * next.x[level.parent[c]];
  for (int sweep = 0; sweep < kSmoothingSweeps; ++sweep) level.Sweep(false);
}

// e = M^-1 r, the preconditioner: one symmetric V-cycle from zero.
void Precondition(FineSystem& fine, std::vector<CoarseLevel>& levels) {
  const std::vector<int>& gaps = fine.grid.gaps;
  for (int i : gaps) fine.e[i] = 0.0f;
  if (levels.empty()) {
    for (int sweep = 0; sweep < kCoarsestSweeps; ++sweep) {
      fine.Sweep(true);
      fine.Sweep(false);
    }
    return;
  }
  for (int sweep = 0; sweep < kSmoothingSweeps; ++sweep) fine.Sweep(true);
  CoarseLevel& coarse = levels.front();
  for (int i : coarse.cells) coarse.r[i] = 0.0f;
  for (size_t k = 0; k < gaps.size(); ++k) {
    const int i = gaps[k];
    coarse.r[fine.parent[k]] +=
        static_cast<float>(fine.r[k] - (fine.diag[k] * double(fine.e[i]) - fine.Gather(fine.e, i)));
  }
  CycleCoarse(levels, 0);
  for (size_t k = 0; k < gaps.size(); ++k) fine.e[gaps[k]] += kCorrectionScale * coarse.x[fine.parent[k]];
  for (int sweep = 0; sweep < kSmoothingSweeps; ++sweep) fine.Sweep(false);
}

double DotResidual(const FineSystem& fine) {
  double sum = 0;
  for (size_t k = 0; k < fine.grid.gaps.size(); ++k) sum += double(fine.r[k]) * fine.e[fine.grid.gaps[k]];
  return sum;
}

}  // namespace

void SolveMembrane(MembraneGrid& grid, double tolerance, void (*pump)()) {
  if (grid.gaps.empty()) return;
  FineSystem fine(grid);
  const std::vector<int>& gaps = grid.gaps;
  for (size_t k = 0; k < gaps.size(); ++k) {
    const int i = gaps[k];
    double sum = 0;
    for (const Neighbour& nb : fine.neighbours)
      if (grid.kind[i + nb.offset] != kMembraneBarrier) sum += nb.weight * grid.z[i + nb.offset];
    fine.r[k] = static_cast<float>(sum - fine.diag[k] * double(grid.z[i]));
  }
  std::vector<CoarseLevel> levels = BuildPyramid(fine);

  Precondition(fine, levels);
  for (int i : gaps) fine.p[i] = fine.e[i];
  double rz = DotResidual(fine);
  for (int iteration = 0; iteration < kMaxIterations && rz > 0; ++iteration) {
    double pap = 0;
    for (size_t k = 0; k < gaps.size(); ++k) {
      const int i = gaps[k];
      fine.ap[k] = static_cast<float>(fine.diag[k] * double(fine.p[i]) - fine.Gather(fine.p, i));
      pap += double(fine.p[i]) * fine.ap[k];
    }
    if (!(pap > 0)) break;
    const double alpha = rz / pap;
    double largestMove = 0;
    for (size_t k = 0; k < gaps.size(); ++k) {
      const int i = gaps[k];
      const double move = alpha * fine.p[i];
      grid.z[i] = static_cast<float>(grid.z[i] + move);
      fine.r[k] = static_cast<float>(fine.r[k] - alpha * fine.ap[k]);
      largestMove = std::max(largestMove, std::fabs(move));
    }
    if (pump != nullptr) pump();
    if (largestMove <= tolerance) break;
    Precondition(fine, levels);
    const double next = DotResidual(fine);
    const double beta = next / rz;
    rz = next;
    for (int i : gaps) fine.p[i] = static_cast<float>(fine.e[i] + beta * fine.p[i]);
  }
}

}  // namespace gridlib
