// The ground truth of a synthetic scene: smooth hills plus box buildings.
#include "testing/synthetic/CSyntheticTerrain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "testing/synthetic/CSeededRandom.h"
#include "testing/synthetic/SyntheticNoise.h"

namespace quivane::testing {

namespace {

// Builds a height grid from noise and a periodic swell, sets rotated boxes on it and answers
// height and ray queries against the combined surface. The constructor's order matters: sampling
// the hills fills the nodes, placing buildings reads ground heights from them, and indexing the
// blocks needs both. Ray queries then walk coarse blocks, skip those whose highest point lies
// below the ray, test the buildings listed there and walk the fine cells for the ground. Both
// walks share one grid traversal, which goes from near to far, so the search can stop at the first
// hit.
constexpr double kPi = 3.141592653589793;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Visits, in order along the ray, the cells of a regular grid (origin gx0, gy0, square cells of
// side `cell`, nx x ny cells) that the ray's ground track crosses for t in [t0, t1]. visit(ix, iy,
// ta, tb) gets the cell and the part of [t0, t1] inside it and returns true to stop the walk.
template <typename Visit>
void WalkGrid(const SyntheticRay& ray, double t0, double t1, double gx0, double gy0, double cell, int nx,
              int ny, Visit visit) {
  const double ox = ray.origin.x();
  const double oy = ray.origin.y();
  const double dx = ray.direction.x();
  const double dy = ray.direction.y();
  // Clip [t0, t1] to the grid rectangle.
  const double bounds[2][2] = {{gx0, gx0 + nx * cell}, {gy0, gy0 + ny * cell}};
  const double o[2] = {ox, oy};
  const double d[2] = {dx, dy};
  for (int axis = 0; axis < 2; ++axis) {
    // A ray parallel to this axis never crosses its borders, and dividing by zero would spoil the
    // limits. It either misses the grid altogether or is not limited by this axis.
    if (d[axis] == 0.0) {
      if (o[axis] < bounds[axis][0] || o[axis] > bounds[axis][1]) return;
      continue;
    }
    double ta = (bounds[axis][0] - o[axis]) / d[axis];
    double tb = (bounds[axis][1] - o[axis]) / d[axis];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
  }
  if (t0 > t1) return;

  const double px = ox + t0 * dx;
  const double py = oy + t0 * dy;
  // Entering exactly at the far border, or rounding there, yields index nx, one too many; the
  // clamp brings it back to the last cell.
  int ix = std::clamp(static_cast<int>(std::floor((px - gx0) / cell)), 0, nx - 1);
  int iy = std::clamp(static_cast<int>(std::floor((py - gy0) / cell)), 0, ny - 1);
  const int stepX = dx > 0.0 ? 1 : -1;
  const int stepY = dy > 0.0 ? 1 : -1;
  // Infinity marks an axis the ray does not move along, so its border is never the next one
  // reached.
  double tMaxX = kInfinity;
  double tMaxY = kInfinity;
  double tDeltaX = kInfinity;
  double tDeltaY = kInfinity;
  if (dx != 0.0) {
    // Ray parameter of the next border ahead. With gx0 = 0, cells of 10, ox = 3 and dx = 2, the
    // first border comes at 3.5 and the following ones 5 apart, at 8.5 and so on.
    tMaxX = (gx0 + (ix + (dx > 0.0 ? 1 : 0)) * cell - ox) / dx;
    tDeltaX = cell / std::abs(dx);
  }
  if (dy != 0.0) {
    tMaxY = (gy0 + (iy + (dy > 0.0 ? 1 : 0)) * cell - oy) / dy;
    tDeltaY = cell / std::abs(dy);
  }
  double t = t0;
  while (true) {
    const double tExit = std::min({tMaxX, tMaxY, t1});
    // The maximum guards against rounding that puts a border slightly before the current position,
    // which would hand the visitor a reversed interval.
    if (visit(ix, iy, t, std::max(t, tExit))) return;
    if (tExit >= t1) return;
    // On a tie the walk steps in y first and then visits a cell with an interval of zero length
    // before stepping in x, so a ray through a corner still moves by one neighbour at a time.
    if (tMaxX < tMaxY) {
      ix += stepX;
      tMaxX += tDeltaX;
    } else {
      iy += stepY;
      tMaxY += tDeltaY;
    }
    if (ix < 0 || iy < 0 || ix >= nx || iy >= ny) return;
    t = tExit;
  }
}

// Smallest root in [0, limit] of a s^2 + b s + c, or a negative value when there is none. c > 0.
double FirstRoot(double a, double b, double c, double limit) {
  // Slack proportional to the interval keeps roots that rounding pushes just past a cell border.
  // Without it, a ray could slip between two neighbouring cells.
  const double slack = 1e-9 * (1.0 + limit);
  const double scale = std::abs(b) + std::abs(c);
  // With a negligible square term the equation is linear. As c is positive, only a falling line
  // reaches zero.
  if (std::abs(a) <= 1e-14 * scale) {
    if (b >= 0.0) return -1.0;
    const double s = -c / b;
    return s <= limit + slack ? std::min(s, limit) : -1.0;
  }
  const double discriminant = b * b - 4.0 * a * c;
  if (discriminant < 0.0) return -1.0;
  // Adding values of equal sign avoids cancellation, and the other root follows from the product c
  // / a. For a = 1, b = -5, c = 6, q is 3 and the roots are 3 and 6 / 3 = 2; after the swap, 2 is
  // returned if the limit allows it.
  const double q = -0.5 * (b + std::copysign(std::sqrt(discriminant), b));
  double r1 = q / a;
  double r2 = q != 0.0 ? c / q : r1;
  if (r1 > r2) std::swap(r1, r2);
  for (const double r : {r1, r2}) {
    if (r >= -slack && r <= limit + slack) return std::clamp(r, 0.0, limit);
  }
  return -1.0;
}

}  // namespace

CSyntheticTerrain::CSyntheticTerrain(std::uint64_t seed, const SyntheticTerrainOptions& options,
                                     double centreX, double centreY, const SyntheticBox& extent,
                                     const SyntheticBox& buildingArea)
    : m_options(options),
      m_hillSeed(HashMix(seed ^ 0x48494C4Cull)),
      m_centreX(centreX),
      m_centreY(centreY),
      m_extent(extent) {
  CSeededRandom random(m_hillSeed);
  // The phases must be drawn before SampleHills, since HillHeight reads them.
  m_phaseX = random.Uniform(0.0, 2.0 * kPi);
  m_phaseY = random.Uniform(0.0, 2.0 * kPi);
  SampleHills();
  PlaceBuildings(seed, buildingArea);
  IndexBlocks();
}

// Defined for any position, not just the sampled extent, which is why TerrainHeight can fall back
// on it. Offsets are taken from the scene centre, so the swell does not depend on large map
// coordinates.
double CSyntheticTerrain::HillHeight(double x, double y) const {
  const double lambda = m_options.hillWavelength;
  const double dx = x - m_centreX;
  const double dy = y - m_centreY;
  const double noise = FractalNoise(m_hillSeed, dx / lambda, dy / lambda, 3) / 0.7;
  // A regular swell under the noise keeps tens of metres of relief in every window of a wavelength.
  const double swell = std::sin(2.0 * kPi * dx / (1.3 * lambda) + m_phaseX) *
                       std::cos(2.0 * kPi * dy / (1.1 * lambda) + m_phaseY);
  return m_options.baseHeight + m_options.hillAmplitude * (0.55 * noise + 0.45 * swell);
}

void CSyntheticTerrain::SampleHills() {
  const double cell = m_options.cellSize;
  // One node more than cells. A width of 101 with cells of 2 needs 51 cells and 52 nodes.
  m_nx = static_cast<int>(std::ceil(m_extent.Width() / cell)) + 1;
  m_ny = static_cast<int>(std::ceil(m_extent.Height() / cell)) + 1;
  // The extent grows to whole cells, 102 in that example, so that Contains and the node grid
  // describe the same area.
  m_extent.xmax = m_extent.xmin + (m_nx - 1) * cell;
  m_extent.ymax = m_extent.ymin + (m_ny - 1) * cell;
  m_nodes.resize(static_cast<std::size_t>(m_nx) * m_ny);
#pragma omp parallel for schedule(static)
  // Rows can be computed in parallel because m_nodes already has its final size and each iteration
  // writes only its own row.
  for (int j = 0; j < m_ny; ++j) {
    for (int i = 0; i < m_nx; ++i) {
      m_nodes[static_cast<std::size_t>(j) * m_nx + i] =
          static_cast<float>(HillHeight(m_extent.xmin + i * cell, m_extent.ymin + j * cell));
    }
  }
}

void CSyntheticTerrain::PlaceBuildings(std::uint64_t seed, const SyntheticBox& area) {
  const SyntheticTerrainOptions& o = m_options;
  CSeededRandom random(HashMix(seed ^ 0x424C4447ull));
  // Only whole lots are used; a strip narrower than a lot at the east or north edge stays without
  // buildings.
  const int lotsX = static_cast<int>(std::floor(area.Width() / o.buildingLot));
  const int lotsY = static_cast<int>(std::floor(area.Height() / o.buildingLot));
  const double street = 2.0;
  for (int ly = 0; ly < lotsY; ++ly) {
    for (int lx = 0; lx < lotsX; ++lx) {
      if (random.Unit() >= o.buildingProbability) continue;
      double length = random.Uniform(o.buildingMinSide, o.buildingMaxSide);
      double width = random.Uniform(o.buildingMinSide, o.buildingMaxSide);
      const double angle = random.Uniform(0.0, kPi);
      const double roofHeight = random.Uniform(o.buildingMinHeight, o.buildingMaxHeight);
      // Keeping the footprint's circumscribed circle this far inside the lot stops neighbours from
      // overlapping at any angle and leaves at least 4 m between them. This needs a buildingLot
      // above 4.
      const double maxRadius = 0.5 * o.buildingLot - street;
      double radius = 0.5 * std::hypot(length, width);
      if (radius > maxRadius) {
        // Both sides shrink by the same factor. In a lot of 40 the largest radius is 18, so a 30
        // by 30 building with radius 21.2 becomes about 25.5 by 25.5. The result may be smaller
        // than buildingMinSide.
        length *= maxRadius / radius;
        width *= maxRadius / radius;
        radius = maxRadius;
      }
      // The room left in the lot bounds the random shift, so a building at the largest radius
      // stays in the middle.
      const double play = maxRadius - radius;
      SyntheticBuilding b;
      b.cx = area.xmin + (lx + 0.5) * o.buildingLot + random.Uniform(-play, play);
      b.cy = area.ymin + (ly + 0.5) * o.buildingLot + random.Uniform(-play, play);
      // The longer side becomes axis 0, the direction given by angle; IntersectBuilding relies on
      // the same assignment.
      b.halfLength = 0.5 * std::max(length, width);
      b.halfWidth = 0.5 * std::min(length, width);
      b.angle = angle;
      // The roof stands above the highest ground under the footprint, the walls reach below the
      // lowest, so that no ray sees under a building on a slope.
      double groundMin = kInfinity;
      double groundMax = -kInfinity;
      const double c = std::cos(angle);
      const double s = std::sin(angle);
      // Samples 5 by 5 points across the rotated footprint; the outermost lie on its edges and
      // corners.
      for (int u = -2; u <= 2; ++u) {
        for (int v = -2; v <= 2; ++v) {
          const double a = 0.5 * u * b.halfLength;
          const double w = 0.5 * v * b.halfWidth;
          const double g = TerrainHeight(b.cx + c * a - s * w, b.cy + s * a + c * w);
          groundMin = std::min(groundMin, g);
          groundMax = std::max(groundMax, g);
        }
      }
      b.zBottom = groundMin - 1.0;
      b.zTop = groundMax + roofHeight;
      m_buildings.push_back(b);
    }
  }
}

void CSyntheticTerrain::IndexBlocks() {
  // Division rounded up, so that a partial block at the edge counts: with 100 cells and 16 per
  // block, 115 / 16 gives 7.
  m_bx = (m_nx - 1 + kBlockCells - 1) / kBlockCells;
  m_by = (m_ny - 1 + kBlockCells - 1) / kBlockCells;
  const std::size_t blocks = static_cast<std::size_t>(m_bx) * m_by;
  m_blockGroundMax.assign(blocks, -std::numeric_limits<float>::max());
  m_blockBuildings.assign(blocks, {});
  m_minHeight = kInfinity;
  m_maxHeight = -kInfinity;
  for (int j = 0; j < m_ny; ++j) {
    for (int i = 0; i < m_nx; ++i) {
      const float h = Node(i, j);
      m_minHeight = std::min(m_minHeight, static_cast<double>(h));
      m_maxHeight = std::max(m_maxHeight, static_cast<double>(h));
      // A node on a block border belongs to the blocks on both sides.
      for (int by = std::max(0, (j - 1) / kBlockCells); by <= std::min(m_by - 1, j / kBlockCells); ++by) {
        for (int bx = std::max(0, (i - 1) / kBlockCells); bx <= std::min(m_bx - 1, i / kBlockCells); ++bx) {
          float& blockMax = m_blockGroundMax[static_cast<std::size_t>(by) * m_bx + bx];
          blockMax = std::max(blockMax, h);
        }
      }
    }
  }
  // Two maxima are kept. This one is raised by roofs below and lets Intersect skip a whole block,
  // while m_blockGroundMax stays free of roofs so that IntersectBlock can skip the ground alone.
  m_blockMax = m_blockGroundMax;
  const double blockSide = kBlockCells * m_options.cellSize;
  for (int index = 0; index < static_cast<int>(m_buildings.size()); ++index) {
    const SyntheticBuilding& b = m_buildings[index];
    // Cosine and sine are stored once per building, in the same order as m_buildings, so one index
    // serves both.
    m_buildingAxes.emplace_back(std::cos(b.angle), std::sin(b.angle));
    m_maxHeight = std::max(m_maxHeight, b.zTop);
    const SyntheticBox box = b.Bounds();
    const int bx0 = std::max(0, static_cast<int>(std::floor((box.xmin - m_extent.xmin) / blockSide)));
    const int bx1 = std::min(m_bx - 1, static_cast<int>(std::floor((box.xmax - m_extent.xmin) / blockSide)));
    const int by0 = std::max(0, static_cast<int>(std::floor((box.ymin - m_extent.ymin) / blockSide)));
    const int by1 = std::min(m_by - 1, static_cast<int>(std::floor((box.ymax - m_extent.ymin) / blockSide)));
    for (int by = by0; by <= by1; ++by) {
      for (int bx = bx0; bx <= bx1; ++bx) {
        const std::size_t k = static_cast<std::size_t>(by) * m_bx + bx;
        // A building reaching across several blocks is listed in each of them, so a lookup needs
        // only the block it falls in.
        m_blockBuildings[k].push_back(index);
        m_blockMax[k] = std::max(m_blockMax[k], static_cast<float>(b.zTop));
      }
    }
  }
}

// Bilinear interpolation between four nodes, the same surface IntersectCell solves for. The two
// must change together, or points placed by height would no longer lie where rays hit.
double CSyntheticTerrain::TerrainHeight(double x, double y) const {
  if (!m_extent.Contains(x, y)) return HillHeight(x, y);
  const double cell = m_options.cellSize;
  const double u = (x - m_extent.xmin) / cell;
  const double v = (y - m_extent.ymin) / cell;
  // At the far edge u equals m_nx - 1; the clamp picks the last cell and fu becomes 1, so no node
  // outside the grid is read.
  const int i = std::clamp(static_cast<int>(std::floor(u)), 0, m_nx - 2);
  const int j = std::clamp(static_cast<int>(std::floor(v)), 0, m_ny - 2);
  const double fu = u - i;
  const double fv = v - j;
  const double bottom = Node(i, j) + fu * (Node(i + 1, j) - Node(i, j));
  const double top = Node(i, j + 1) + fu * (Node(i + 1, j + 1) - Node(i, j + 1));
  return bottom + fv * (top - bottom);
}

// Returns -1 outside the extent or where no building covers the point. The first match is enough
// because the lots keep buildings apart.
int CSyntheticTerrain::BuildingAt(double x, double y) const {
  if (!m_extent.Contains(x, y)) return -1;
  const double blockSide = kBlockCells * m_options.cellSize;
  const int bx = std::min(m_bx - 1, static_cast<int>((x - m_extent.xmin) / blockSide));
  const int by = std::min(m_by - 1, static_cast<int>((y - m_extent.ymin) / blockSide));
  for (const int index : m_blockBuildings[static_cast<std::size_t>(by) * m_bx + bx]) {
    if (m_buildings[index].Covers(x, y)) return index;
  }
  return -1;
}

double CSyntheticTerrain::Height(double x, double y) const {
  const int building = BuildingAt(x, y);
  return building >= 0 ? m_buildings[building].zTop : TerrainHeight(x, y);
}

bool CSyntheticTerrain::Intersect(const SyntheticRay& ray, SyntheticHit& hit) const {
  const double oz = ray.origin.z();
  const double dz = ray.direction.z();
  // Only descending rays are traced; level and rising ones, and a NaN direction, count as misses.
  // The height tests further down depend on this, as they take the end of an interval for its
  // lowest point.
  if (!(dz < 0.0)) return false;
  // Limits the walk to the height range of the scene. From 220 with dz = -1, a maximum of 160 and
  // a minimum of 80, t runs from 60 to 140.01; the extra centimetre keeps a hit on the lowest
  // ground inside the interval.
  const double t0 = std::max(0.0, (m_maxHeight - oz) / dz);
  const double t1 = (m_minHeight - 0.01 - oz) / dz;
  if (t1 < t0) return false;
  bool found = false;
  WalkGrid(ray, t0, t1, m_extent.xmin, m_extent.ymin, kBlockCells * m_options.cellSize, m_bx, m_by,
           [&](int bx, int by, double ta, double tb) {
             // If the ray is still above everything in the block when leaving it, the block cannot
             // be hit.
             if (oz + dz * tb > m_blockMax[static_cast<std::size_t>(by) * m_bx + bx]) return false;
             found = IntersectBlock(ray, bx, by, ta, tb, hit);
             return found;
           });
  return found;
}

bool CSyntheticTerrain::IntersectBlock(const SyntheticRay& ray, int bx, int by, double ta, double tb,
                                       SyntheticHit& hit) const {
  const std::size_t k = static_cast<std::size_t>(by) * m_bx + bx;
  const double slack = 1e-9 * (1.0 + std::abs(tb));
  bool found = false;
  for (const int index : m_blockBuildings[k]) {
    SyntheticHit candidate;
    // A building may extend into later blocks, so its entry counts only inside this block's
    // interval. Otherwise a distant wall could be reported before nearer ground in a block not yet
    // visited.
    if (IntersectBuilding(ray, index, candidate) && candidate.t >= ta - slack && candidate.t <= tb + slack &&
        (!found || candidate.t < hit.t)) {
      hit = candidate;
      found = true;
    }
  }
  // The ground search ends at the building hit, so whatever ground it finds is at least as near
  // and may replace that hit.
  const double tEnd = found ? hit.t : tb;
  const double oz = ray.origin.z();
  const double dz = ray.direction.z();
  if (oz + dz * tEnd > m_blockGroundMax[k]) return found;
  WalkGrid(
      ray, ta, tEnd, m_extent.xmin, m_extent.ymin, m_options.cellSize, m_nx - 1, m_ny - 1,
      [&](int i, int j, double ca, double cb) {
        // A bilinear patch never rises above its highest corner, which makes this cheap test
        // enough to skip the cell.
        const double cellMax = std::max({Node(i, j), Node(i + 1, j), Node(i, j + 1), Node(i + 1, j + 1)});
        if (oz + dz * cb > cellMax) return false;
        SyntheticHit ground;
        if (!IntersectCell(ray, i, j, ca, cb, ground)) return false;
        hit = ground;
        found = true;
        return true;
      });
  return found;
}

bool CSyntheticTerrain::IntersectCell(const SyntheticRay& ray, int i, int j, double ta, double tb,
                                      SyntheticHit& hit) const {
  const double cell = m_options.cellSize;
  // Work from the cell entry so that the quadratic stays well conditioned for distant origins.
  const Eigen::Vector3d p = ray.origin + ta * ray.direction;
  const Eigen::Vector3d& d = ray.direction;
  // Position and direction in cell units, where u and v run from 0 to 1 across the cell.
  const double u0 = (p.x() - (m_extent.xmin + i * cell)) / cell;
  const double v0 = (p.y() - (m_extent.ymin + j * cell)) / cell;
  const double du = d.x() / cell;
  const double dv = d.y() / cell;
  const double h00 = Node(i, j);
  const double a = Node(i + 1, j) - h00;
  const double b = Node(i, j + 1) - h00;
  // The twist term: it is zero when the four corners lie in one plane, and then the equation for s
  // becomes linear.
  const double e = h00 - Node(i + 1, j) - Node(i, j + 1) + Node(i + 1, j + 1);
  // z(s) - h(u(s), v(s)) = qa s^2 + qb s + qc along the ray from the cell entry.
  const double qa = -e * du * dv;
  const double qb = d.z() - a * du - b * dv - e * (u0 * dv + v0 * du);
  const double qc = p.z() - h00 - a * u0 - b * v0 - e * u0 * v0;
  double s = 0.0;
  // A ray already at or below the surface on entry, for instance through rounding at a cell
  // border, is taken to hit right there with s = 0.
  if (qc > 0.0) {
    s = FirstRoot(qa, qb, qc, tb - ta);
    if (s < 0.0) return false;
  }
  const double u = u0 + du * s;
  const double v = v0 + dv * s;
  hit.kind = SyntheticHit::Kind::kGround;
  hit.t = ta + s;
  hit.point = p + s * d;
  // The slopes in u and v are divided by the cell size to get slopes per metre; negated, with 1
  // for z, they give the upward normal.
  hit.normal = Eigen::Vector3d(-(a + e * v) / cell, -(b + e * u) / cell, 1.0).normalized();
  hit.building = -1;
  return true;
}

bool CSyntheticTerrain::IntersectBuilding(const SyntheticRay& ray, int index, SyntheticHit& hit) const {
  const SyntheticBuilding& b = m_buildings[index];
  const double c = m_buildingAxes[index].x();
  const double s = m_buildingAxes[index].y();
  const double rx = ray.origin.x() - b.cx;
  const double ry = ray.origin.y() - b.cy;
  // The ray in the building's own frame: axis 0 along it, axis 1 across it, axis 2 up.
  const double o[3] = {c * rx + s * ry, -s * rx + c * ry, ray.origin.z()};
  const double d[3] = {c * ray.direction.x() + s * ray.direction.y(),
                       -s * ray.direction.x() + c * ray.direction.y(), ray.direction.z()};
  const double low[3] = {-b.halfLength, -b.halfWidth, b.zBottom};
  const double high[3] = {b.halfLength, b.halfWidth, b.zTop};
  double tNear = -kInfinity;
  double tFar = kInfinity;
  int entryAxis = -1;
  for (int axis = 0; axis < 3; ++axis) {
    if (d[axis] == 0.0) {
      if (o[axis] < low[axis] || o[axis] > high[axis]) return false;
      continue;
    }
    double ta = (low[axis] - o[axis]) / d[axis];
    double tb = (high[axis] - o[axis]) / d[axis];
    if (ta > tb) std::swap(ta, tb);
    // The ray is inside the box only once it has passed the entry plane of every axis, so the
    // latest entry counts and its axis names the face hit.
    if (ta > tNear) {
      tNear = ta;
      entryAxis = axis;
    }
    tFar = std::min(tFar, tb);
  }
  // A negative tNear means the origin lies inside the box or beyond its entry face; neither counts
  // as a hit.
  if (entryAxis < 0 || tNear > tFar || tNear < 0.0) return false;
  hit.t = tNear;
  hit.point = ray.origin + tNear * ray.direction;
  hit.building = index;
  // Intersect passes only descending rays, so an entry through the vertical axis is through the
  // roof and not the underside.
  if (entryAxis == 2) {
    hit.kind = SyntheticHit::Kind::kRoof;
    hit.normal = Eigen::Vector3d(0.0, 0.0, 1.0);
  } else {
    hit.kind = SyntheticHit::Kind::kWall;
    // The normal faces against the ray and is then turned back to map axes. With an angle of 90
    // degrees and entry along positive axis 0, it becomes (0, -1, 0).
    const double sign = d[entryAxis] > 0.0 ? -1.0 : 1.0;
    const double nx = entryAxis == 0 ? sign : 0.0;
    const double ny = entryAxis == 1 ? sign : 0.0;
    hit.normal = Eigen::Vector3d(c * nx - s * ny, s * nx + c * ny, 0.0);
  }
  return true;
}

}  // namespace quivane::testing
