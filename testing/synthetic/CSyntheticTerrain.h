// The ground truth of a synthetic scene: smooth hills plus box buildings, and the first hit of a
// ray on that surface.
//
// The hills are an analytic function of (x, y). Inside the modelled rectangle they are sampled on a
// raster of nodes (cellSize apart) and interpolated bilinearly; that raster, with the buildings on
// it, is the surface the renderer sees, so TerrainHeight() and Height() are exact truth for every
// rendered image. Outside the rectangle TerrainHeight() falls back to the analytic hills, which the
// reference surfaces use to extend well beyond the scene.
//
// Coordinates: metres of the scene's projected system (x east, y north, z up).
// Thread safety: const after construction; Intersect() and the height queries may run concurrently.
#pragma once

#include <cstdint>
#include <vector>

#include "testing/synthetic/SyntheticGeometry.h"
#include "testing/synthetic/SyntheticSceneOptions.h"

namespace quivane::testing {

class CSyntheticTerrain {
 public:
  // Models the rectangle `extent` (the raster) and places buildings inside `buildingArea`, which
  // should lie inside the extent. `centreX`, `centreY` anchor the hill pattern.
  CSyntheticTerrain(std::uint64_t seed, const SyntheticTerrainOptions& options, double centreX,
                    double centreY, const SyntheticBox& extent, const SyntheticBox& buildingArea);

  // The analytic hills at (x, y), defined everywhere.
  double HillHeight(double x, double y) const;
  // Ground without buildings: the raster inside the extent, the analytic hills outside.
  double TerrainHeight(double x, double y) const;
  // The surface: the roof of a building covering (x, y), else the ground.
  double Height(double x, double y) const;
  // The building covering (x, y), or -1.
  int BuildingAt(double x, double y) const;

  // First hit of a downward ray (direction z < 0) inside the extent; false when it misses.
  bool Intersect(const SyntheticRay& ray, SyntheticHit& hit) const;

  const SyntheticBox& Extent() const { return m_extent; }
  const std::vector<SyntheticBuilding>& Buildings() const { return m_buildings; }
  double MinHeight() const { return m_minHeight; }  // lowest ground in the extent
  double MaxHeight() const { return m_maxHeight; }  // highest ground or roof in the extent

 private:
  void SampleHills();
  void PlaceBuildings(std::uint64_t seed, const SyntheticBox& area);
  void IndexBlocks();
  float Node(int i, int j) const { return m_nodes[static_cast<std::size_t>(j) * m_nx + i]; }
  bool IntersectBlock(const SyntheticRay& ray, int bx, int by, double ta, double tb, SyntheticHit& hit) const;
  bool IntersectCell(const SyntheticRay& ray, int i, int j, double ta, double tb, SyntheticHit& hit) const;
  bool IntersectBuilding(const SyntheticRay& ray, int index, SyntheticHit& hit) const;

  static constexpr int kBlockCells = 16;  // raster cells per side of an acceleration block

  SyntheticTerrainOptions m_options;
  std::uint64_t m_hillSeed;
  double m_centreX;
  double m_centreY;
  double m_phaseX;
  double m_phaseY;
  SyntheticBox m_extent;
  int m_nx = 0;  // raster nodes
  int m_ny = 0;
  std::vector<float> m_nodes;  // row j (northward from ymin), column i (eastward from xmin)
  std::vector<SyntheticBuilding> m_buildings;
  std::vector<Eigen::Vector2d> m_buildingAxes;  // cos and sin of each building's angle
  int m_bx = 0;                                 // acceleration blocks
  int m_by = 0;
  std::vector<float> m_blockGroundMax;
  std::vector<float> m_blockMax;
  std::vector<std::vector<int>> m_blockBuildings;
  double m_minHeight = 0.0;
  double m_maxHeight = 0.0;
};

}  // namespace quivane::testing
