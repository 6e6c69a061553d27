// A polygon of one or more contours (outlines and holes) in the plane, with Boolean operations,
// area, bounding box and point-in-polygon.
#pragma once

#include <vector>

#include "platform/maths/Point2.h"

class OGRGeometry;

// Coordinates are doubles in any planar system (ground units or pixels); contours are closed
// implicitly from their last vertex to their first.
//
// Meaning of the contours: the region is that of the even-odd rule, a point being inside when it
// lies inside an odd number of contours; so a contour inside another is a hole, and contours
// given in any orientation or order describe the same region. The polygons that the Boolean
// operations return are normalised: each outline comes first, counter-clockwise, followed by its
// holes, clockwise; every contour starts at its lowest-leftmost vertex and repeats no vertex.
// An empty polygon has no contour.
//
// The Boolean operations run on GEOS (through OGR) in double precision; outlines that cross
// themselves are first repaired into the region of the even-odd rule. Parts of a result that have
// no area (where two polygons only touch along an edge or at a point) are dropped, so polygons
// that touch but do not overlap have an empty intersection.
//
// A plain value. Const operations are thread-safe.
class CPgon {
 public:
  CPgon() = default;
  // Copies `contourCount` contours; contour i has vertexCounts[i] vertices at contours[i].
  // Contours with fewer than 3 vertices are left out.
  CPgon(const Wml::Point2<double>* const* contours, int contourCount, const int* vertexCounts);
  // One contour.
  CPgon(const Wml::Point2<double>* vertices, int count);

  // Adds a contour (copied; fewer than 3 vertices are left out).
  void AddContour(const Wml::Point2<double>* vertices, int count);
  void Clear();

  int GetContourCount() const { return static_cast<int>(m_Contours.size()); }
  bool IsEmpty() const { return m_Contours.empty(); }
  // The vertices of contour `index`, valid until this polygon next changes; false (outputs
  // untouched) for an index out of range.
  bool GetContour(int index, const Wml::Point2<double>*& vertices, int& count) const;
  // True when contour `index` is a hole of a normalised polygon (or lies inside an odd number of
  // the other contours of a polygon as given).
  bool IsHole(int index) const;
  // The bounding box of contour `index`, or of every contour for -1; false when the index is out
  // of range or the polygon is empty.
  bool GetBoundingBox(int index, Wml::Point2<double>& min, Wml::Point2<double>& max) const;

  // The area of the region (holes taken off), >= 0. Equal regions given by the same vertices give
  // exactly the same area, whatever the contours' starting vertex or orientation.
  double GetArea() const;
  // Nonzero when (x, y) lies in the region (even-odd rule; edge points as point_in_polygon).
  int PtInPolygon(double x, double y) const;

  // Intersection, union and difference. Should GEOS fail on a degenerate input, the result is
  // empty. A polygon with a vertex that is not finite counts as having no region (GEOS is never
  // given such a vertex), and no result holds one.
  CPgon operator&(const CPgon& other) const;
  CPgon operator|(const CPgon& other) const;
  CPgon operator-(const CPgon& other) const;
  CPgon& operator&=(const CPgon& other) { return *this = *this & other; }
  CPgon& operator|=(const CPgon& other) { return *this = *this | other; }
  CPgon& operator-=(const CPgon& other) { return *this = *this - other; }

 private:
  enum class Operation { kIntersection, kUnion, kDifference };
  CPgon Combine(const CPgon& other, Operation operation) const;
  // The region as an OGR geometry (valid), or null for an empty polygon. The caller deletes it.
  OGRGeometry* ToGeometry() const;
  static CPgon FromGeometry(const OGRGeometry* geometry);

  std::vector<std::vector<Wml::Point2<double>>> m_Contours;
  std::vector<bool> m_Holes;  // per contour, for a normalised polygon
  bool m_Normalised = false;  // contours as a Boolean operation returns them
};
