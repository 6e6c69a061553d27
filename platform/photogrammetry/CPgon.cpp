// Polygon operations on GEOS through OGR geometries; area and point tests on the vertices directly.
#include "platform/photogrammetry/CPgon.h"

#include <cpl_error.h>
#include <ogr_geometry.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "platform/tools/CQuietGdalErrors.h"

namespace {

using Ring = std::vector<Wml::Point2<double>>;
using GeometryPtr = std::unique_ptr<OGRGeometry>;

// Twice the signed area (positive counter-clockwise), relative to the first vertex.
double TwiceSignedArea(const Ring& ring) {
  // Sums a fan of triangles from vertex 0. The differences keep the products small, so large
  // ground coordinates do not cost precision. For the square (0,0), (1,0), (1,1), (0,1) the two
  // terms are 1 and 1, giving 2. Fewer than 3 vertices give 0.
  double sum = 0.0;
  for (size_t i = 1; i + 1 < ring.size(); ++i) {
    sum += (ring[i].X() - ring[0].X()) * (ring[i + 1].Y() - ring[0].Y()) -
           (ring[i + 1].X() - ring[0].X()) * (ring[i].Y() - ring[0].Y());
  }
  return sum;
}

// Without repeated vertices, in the given orientation, starting at the lowest-leftmost vertex;
// empty when fewer than 3 vertices remain.
Ring Normalised(const Ring& input, bool counterClockwise) {
  // Only neighbouring repeats are dropped, then the closing point that OGR rings carry: a closed
  // triangle of 4 points becomes 3.
  Ring ring;
  for (const auto& p : input) {
    if (ring.empty() || !(p == ring.back())) ring.push_back(p);
  }
  while (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
  if (ring.size() < 3) return Ring();
  // A ring of zero area counts as clockwise here; FromGeometry drops such rings afterwards.
  if ((TwiceSignedArea(ring) > 0.0) != counterClockwise) std::reverse(ring.begin(), ring.end());
  // A fixed start and orientation give equal rings the same vertex order, so their areas are
  // summed from the same terms in the same order and match to the last bit.
  const auto lowest = std::min_element(ring.begin(), ring.end(), [](const auto& a, const auto& b) {
    return a.Y() < b.Y() || (a.Y() == b.Y() && a.X() < b.X());
  });
  std::rotate(ring.begin(), lowest, ring.end());
  return ring;
}

// Even-odd crossing test of one contour, with the edge rule of point_in_polygon.
bool OddCrossings(const Ring& ring, double x, double y) {
  bool inside = false;
  // j trails i by one and starts at the last vertex, so the implicit closing edge is tested first.
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const double yi = ring[i].Y(), yj = ring[j].Y();
    // A vertex exactly at y counts as not above, so two edges meeting there are not both counted
    // when the contour passes through. Horizontal edges never get in, which keeps yi - yj from
    // being zero.
    if ((yi > y) != (yj > y)) {
      // For an edge from (4,2) to (0,0) and y = 1 the crossing is 4 + (1 - 2) * (0 - 4) / (0 - 2)
      // = 2: a point at x = 1 toggles, one at x = 3 does not.
      const double crossing = ring[j].X() + (y - yj) * (ring[i].X() - ring[j].X()) / (yi - yj);
      if (x < crossing) inside = !inside;
    }
  }
  return inside;
}

// The caller owns the result; here addRingDirectly takes it over. The ring must not be empty,
// because the index is taken modulo its size.
OGRLinearRing* ToLinearRing(const Ring& ring) {
  auto* linear = new OGRLinearRing();
  // OGR wants the first point repeated at the end, hence one more. FALSE skips zero-filling, as
  // every point is set below.
  linear->setNumPoints(static_cast<int>(ring.size()) + 1, FALSE);
  for (size_t i = 0; i <= ring.size(); ++i) {
    const auto& p = ring[i % ring.size()];
    linear->setPoint(static_cast<int>(i), p.X(), p.Y());
  }
  return linear;
}

bool IsFinite(const Ring& ring) {
  for (const auto& p : ring) {
    if (!std::isfinite(p.X()) || !std::isfinite(p.Y())) return false;
  }
  return true;
}

// The ring of an OGR result; empty when GEOS gave a coordinate that is not finite.
Ring FromLinearRing(const OGRLinearRing* linear) {
  Ring ring(linear->getNumPoints());
  for (int i = 0; i < linear->getNumPoints(); ++i) ring[i] = {linear->getX(i), linear->getY(i)};
  return IsFinite(ring) ? ring : Ring();
}

// Gathers the polygons at any nesting depth and leaves out the points and lines that GEOS returns
// where shapes merely touch. The pointers borrow from the geometry, which must outlive the list.
void CollectPolygons(const OGRGeometry* geometry, std::vector<const OGRPolygon*>& polygons) {
  if (geometry == nullptr) return;
  const OGRwkbGeometryType type = wkbFlatten(geometry->getGeometryType());
  if (type == wkbPolygon) {
    polygons.push_back(geometry->toPolygon());
  } else if (type == wkbMultiPolygon || type == wkbGeometryCollection) {
    for (const OGRGeometry* part : geometry->toGeometryCollection()) CollectPolygons(part, polygons);
  }
}

// A valid geometry of the region of a simple or self-crossing ring (even-odd rule); null when
// GEOS cannot make one.
GeometryPtr RepairedPolygon(const Ring& ring) {
  auto polygon = std::make_unique<OGRPolygon>();
  polygon->addRingDirectly(ToLinearRing(ring));
  if (polygon->IsValid()) return polygon;
  // MakeValid returns a new geometry: the bow tie (0,0), (2,2), (2,0), (0,2) becomes two triangles
  // meeting at (1,1). It may also contain lines, which CollectPolygons later ignores.
  GeometryPtr repaired(polygon->MakeValid());
  if (repaired == nullptr || repaired->IsEmpty() || !repaired->IsValid()) return nullptr;
  return repaired;
}

// The numbers 0 to 2 must follow the order of CPgon::Operation, which Combine casts to int;
// ToGeometry passes 3 for the symmetric difference.
GeometryPtr Apply(const OGRGeometry* a, const OGRGeometry* b, int operation) {
  switch (operation) {
    case 0:
      return GeometryPtr(a->Intersection(b));
    case 1:
      return GeometryPtr(a->Union(b));
    case 2:
      return GeometryPtr(a->Difference(b));
    default:
      return GeometryPtr(a->SymDifference(b));
  }
}

}  // namespace

CPgon::CPgon(const Wml::Point2<double>* const* contours, int contourCount, const int* vertexCounts) {
  if (contours == nullptr || vertexCounts == nullptr) return;
  for (int i = 0; i < contourCount; ++i) AddContour(contours[i], vertexCounts[i]);
}

CPgon::CPgon(const Wml::Point2<double>* vertices, int count) { AddContour(vertices, count); }

void CPgon::AddContour(const Wml::Point2<double>* vertices, int count) {
  if (vertices == nullptr || count < 3) return;
  m_Contours.emplace_back(vertices, vertices + count);
  // Keeps m_Holes as long as m_Contours. The value has no meaning until the polygon is normalised,
  // and IsHole does not read it before then.
  m_Holes.push_back(false);
  m_Normalised = false;
}

void CPgon::Clear() {
  m_Contours.clear();
  m_Holes.clear();
  m_Normalised = false;
}

bool CPgon::GetContour(int index, const Wml::Point2<double>*& vertices, int& count) const {
  if (index < 0 || index >= GetContourCount()) return false;
  vertices = m_Contours[index].data();
  count = static_cast<int>(m_Contours[index].size());
  return true;
}

bool CPgon::IsHole(int index) const {
  if (index < 0 || index >= GetContourCount()) return false;
  if (m_Normalised) return m_Holes[index];
  // The first vertex stands for the whole contour, which fits contours that do not cross. The
  // innermost of three nested squares lies in two others and so is not a hole.
  const Wml::Point2<double>& p = m_Contours[index][0];
  bool inside = false;
  for (int i = 0; i < GetContourCount(); ++i) {
    if (i != index && OddCrossings(m_Contours[i], p.X(), p.Y())) inside = !inside;
  }
  return inside;
}

bool CPgon::GetBoundingBox(int index, Wml::Point2<double>& min, Wml::Point2<double>& max) const {
  if (index < -1 || index >= GetContourCount() || IsEmpty()) return false;
  const double inf = std::numeric_limits<double>::infinity();
  Wml::Point2<double> lo(inf, inf), hi(-inf, -inf);
  for (int i = 0; i < GetContourCount(); ++i) {
    if (index != -1 && i != index) continue;
    for (const auto& p : m_Contours[i]) {
      // std::min and std::max keep their first argument when the second is NaN, so a NaN
      // coordinate leaves the box as it was.
      lo = {std::min(lo.X(), p.X()), std::min(lo.Y(), p.Y())};
      hi = {std::max(hi.X(), p.X()), std::max(hi.Y(), p.Y())};
    }
  }
  min = lo;
  max = hi;
  return true;
}

double CPgon::GetArea() const {
  if (IsEmpty()) return 0.0;
  if (!m_Normalised) {
    // GEOS reports the problems of degenerate inputs through CPLError; the operations here answer
    // for them with their results, so the messages are kept off the caller's error handler.
    CQuietGdalErrors quiet;
    GeometryPtr geometry(ToGeometry());
    // The converted polygon is normalised, so the inner call takes the direct sum below and goes
    // no deeper. A null geometry converts to an empty polygon and gives 0.
    return FromGeometry(geometry.get()).GetArea();
  }
  double twice = 0.0;
  for (int i = 0; i < GetContourCount(); ++i) {
    const double a = std::abs(TwiceSignedArea(m_Contours[i]));
    // A 4 by 4 outline with a 1 by 1 hole gives 32 - 2 = 30, halved to 15.
    twice += m_Holes[i] ? -a : a;
  }
  return std::max(0.0, twice * 0.5);
}

// Parity runs over all contours together: a point inside an outline and its hole toggles twice and
// ends outside.
int CPgon::PtInPolygon(double x, double y) const {
  bool inside = false;
  for (const Ring& ring : m_Contours) {
    if (OddCrossings(ring, x, y)) inside = !inside;
  }
  return inside ? 1 : 0;
}

CPgon CPgon::operator&(const CPgon& other) const { return Combine(other, Operation::kIntersection); }
CPgon CPgon::operator|(const CPgon& other) const { return Combine(other, Operation::kUnion); }
CPgon CPgon::operator-(const CPgon& other) const { return Combine(other, Operation::kDifference); }

CPgon CPgon::Combine(const CPgon& other, Operation operation) const {
  // Has to precede the conversions, since their validity checks already report through CPLError.
  CQuietGdalErrors quiet;
  GeometryPtr a(ToGeometry()), b(other.ToGeometry());
  // A null side has no region: the intersection is empty, a difference keeps the left side, and a
  // union keeps the other one. Going through FromGeometry normalises the side that is kept.
  if (a == nullptr || b == nullptr) {
    if (operation == Operation::kIntersection) return CPgon();
    if (operation == Operation::kDifference || b == nullptr) return FromGeometry(a.get());
    return FromGeometry(b.get());
  }
  GeometryPtr result = Apply(a.get(), b.get(), static_cast<int>(operation));
  return FromGeometry(result.get());  // a null result (GEOS failed) is the empty polygon
}

OGRGeometry* CPgon::ToGeometry() const {
  if (IsEmpty()) return nullptr;
  // GEOS crashes on coordinates that are not finite (an infinite and a NaN corner): such a
  // polygon has no region that GEOS could be given.
  for (const Ring& ring : m_Contours) {
    if (!IsFinite(ring)) return nullptr;
  }
  if (m_Normalised) {
    auto multi = std::make_unique<OGRMultiPolygon>();
    std::unique_ptr<OGRPolygon> current;
    for (int i = 0; i < GetContourCount(); ++i) {
      // Relies on each outline being followed directly by its own holes: an outline hands the
      // finished polygon to the collection and starts the next.
      if (!m_Holes[i]) {
        if (current) multi->addGeometryDirectly(current.release());
        current = std::make_unique<OGRPolygon>();
      }
      if (current) current->addRingDirectly(ToLinearRing(m_Contours[i]));
    }
    if (current) multi->addGeometryDirectly(current.release());
    return multi.release();
  }
  // The even-odd region of several contours is the symmetric difference of their regions.
  GeometryPtr region;
  for (const Ring& ring : m_Contours) {
    GeometryPtr polygon = RepairedPolygon(ring);
    // A contour that cannot be repaired adds nothing and the others still count, whereas a failed
    // combination below gives up the whole region.
    if (polygon == nullptr) continue;
    region = region == nullptr ? std::move(polygon) : Apply(region.get(), polygon.get(), 3);
    if (region == nullptr) return nullptr;
  }
  return region.release();
}

CPgon CPgon::FromGeometry(const OGRGeometry* geometry) {
  CPgon result;
  std::vector<const OGRPolygon*> polygons;
  CollectPolygons(geometry, polygons);
  for (const OGRPolygon* polygon : polygons) {
    const OGRLinearRing* exterior = polygon->getExteriorRing();
    if (exterior == nullptr) continue;
    Ring outline = Normalised(FromLinearRing(exterior), true);
    // Skipping an outline skips its holes too, so no hole is stored without the outline it belongs
    // to.
    if (outline.empty() || TwiceSignedArea(outline) == 0.0) continue;
    result.m_Contours.push_back(std::move(outline));
    result.m_Holes.push_back(false);
    for (int i = 0; i < polygon->getNumInteriorRings(); ++i) {
      Ring hole = Normalised(FromLinearRing(polygon->getInteriorRing(i)), false);
      if (hole.empty() || TwiceSignedArea(hole) == 0.0) continue;
      result.m_Contours.push_back(std::move(hole));
      result.m_Holes.push_back(true);
    }
  }
  result.m_Normalised = true;
  return result;
}
