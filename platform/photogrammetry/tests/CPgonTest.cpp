/*
 * Checks polygons made of several contours: intersection, union and difference, areas, hole
 * detection, bounding boxes and point tests. Polygons are built from vertex lists, combined with
 * the operators, and the results compared with areas and contour counts worked out by hand. Later
 * tests fix the properties that callers can build on, namely a normalised contour order,
 * bit-identical areas for equal regions, half-open edges, and an empty region for corners that are
 * not finite.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/photogrammetry/CPgon.h"
#include "platform/photogrammetry/PointInPolygon.h"

namespace {

using P = Wml::Point2<double>;
using Contour = std::vector<P>;

CPgon Make(const std::vector<Contour>& contours) {
  CPgon polygon;
  for (const Contour& c : contours) polygon.AddContour(c.data(), static_cast<int>(c.size()));
  return polygon;
}

// Counter-clockwise when x0 < x1 and y0 < y1; the first vertex is not repeated at the end.
Contour Box(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Shoelace sum, with the modulo closing the outline. It is positive for counter-clockwise outlines
// with y up: Box(0, 0, 10, 10) gives 200, twice its area.
double TwiceSigned(const P* v, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += v[i].X() * v[(i + 1) % n].Y() - v[(i + 1) % n].X() * v[i].Y();
  return s;
}

}  // namespace

TEST(CPgon, BooleanOperationsOnATableOfCases) {
  struct Case {
    const char* name;
    std::vector<Contour> a, b;
    double intersection, unionArea, difference;
    int intersectionContours, unionContours, differenceContours;
    std::vector<P> inIntersection, notInIntersection;
  };
  // In the strip case the ring has 100 - 16 = 84 and the strip 20. They share two 2 x 3 pieces, 12
  // in all, so the union is 92 and the difference 72; the union's three contours are the outline
  // and the two slivers of hole beside the strip. Squares sharing an edge merge into one contour,
  // those sharing a corner stay two. The self-crossing outline is two triangles of 25 that run in
  // opposite directions, so a plain signed sum would cancel to 0.
  const std::vector<Case> cases = {
      {"disjoint", {Box(0, 0, 10, 10)}, {Box(20, 0, 30, 10)}, 0, 200, 100, 0, 2, 1, {}, {{5, 5}, {25, 5}}},
      {"overlapping",
       {Box(0, 0, 10, 10)},
       {Box(5, 5, 15, 15)},
       25,
       175,
       75,
       1,
       1,
       1,
       {{7, 7}},
       {{2, 2}, {12, 12}}},
      {"nested", {Box(0, 0, 10, 10)}, {Box(2, 2, 4, 4)}, 4, 100, 96, 1, 1, 2, {{3, 3}}, {{5, 5}}},
      {"touching along an edge",
       {Box(0, 0, 10, 10)},
       {Box(10, 0, 20, 10)},
       0,
       200,
       100,
       0,
       1,
       1,
       {},
       {{10, 5}}},
      {"touching at a corner", {Box(0, 0, 10, 10)}, {Box(10, 10, 20, 20)}, 0, 200, 100, 0, 2, 1, {}, {}},
      {"hole against a strip",
       {Box(0, 0, 10, 10), Box(3, 3, 7, 7)},
       {Box(4, 0, 6, 10)},
       12,
       92,
       72,
       2,
       3,
       2,
       {{5, 1}, {5, 9}},
       {{5, 5}, {1, 1}}},
      {"two contours against a bridge",
       {Box(0, 0, 10, 10), Box(20, 0, 30, 10)},
       {Box(5, 2, 25, 8)},
       60,
       260,
       140,
       2,
       1,
       2,
       {{7, 5}, {22, 5}},
       {{15, 5}, {7, 9}}},
      {"self-crossing outline",
       {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}},
       {Box(0, 0, 10, 10)},
       50,
       100,
       0,
       2,
       1,
       0,
       {{2, 5}, {8, 5}},
       {{5, 2}, {5, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CPgon a = Make(c.a), b = Make(c.b);
    const CPgon i = a & b, u = a | b, d = a - b;
    EXPECT_NEAR(i.GetArea(), c.intersection, 1e-9);
    EXPECT_NEAR(u.GetArea(), c.unionArea, 1e-9);
    EXPECT_NEAR(d.GetArea(), c.difference, 1e-9);
    EXPECT_EQ(i.GetContourCount(), c.intersectionContours);
    EXPECT_EQ(u.GetContourCount(), c.unionContours);
    EXPECT_EQ(d.GetContourCount(), c.differenceContours);
    // Inclusion-exclusion ties the three results to the operands' own areas.
    EXPECT_NEAR(i.GetArea() + u.GetArea(), a.GetArea() + b.GetArea(), 1e-9);
    EXPECT_NEAR(d.GetArea(), a.GetArea() - i.GetArea(), 1e-9);
    for (const P& p : c.inIntersection) EXPECT_NE(i.PtInPolygon(p.X(), p.Y()), 0) << p.X() << "," << p.Y();
    for (const P& p : c.notInIntersection) EXPECT_EQ(i.PtInPolygon(p.X(), p.Y()), 0) << p.X() << "," << p.Y();
  }
}

TEST(CPgon, ResultsAreNormalisedOutlinesThenHoles) {
  // The subtracted square is counter-clockwise and starts at (6, 4). The hole must come back
  // clockwise and starting at (4, 4), so both direction and start vertex are normalised.
  const CPgon ring = Make({Box(0, 0, 10, 10)}) - Make({{{6, 4}, {6, 6}, {4, 6}, {4, 4}}});
  ASSERT_EQ(ring.GetContourCount(), 2);
  const P* v = nullptr;
  int n = 0;
  ASSERT_TRUE(ring.GetContour(0, v, n));
  EXPECT_EQ(n, 4);
  EXPECT_EQ(v[0], P(0, 0));  // lowest-leftmost first
  EXPECT_GT(TwiceSigned(v, n), 0.0);
  EXPECT_FALSE(ring.IsHole(0));
  ASSERT_TRUE(ring.GetContour(1, v, n));
  EXPECT_EQ(v[0], P(4, 4));
  EXPECT_LT(TwiceSigned(v, n), 0.0);
  EXPECT_TRUE(ring.IsHole(1));
  EXPECT_FALSE(ring.GetContour(2, v, n));
  // A polygon given with an inner contour reports it as a hole too.
  EXPECT_TRUE(Make({Box(0, 0, 10, 10), Box(2, 2, 3, 3)}).IsHole(1));
}

TEST(CPgon, TileInsideAHoleHasExactlyTheTileArea) {
  // Tiles are dropped when their intersection with the holes is one contour of exactly their
  // area, so equal regions must give bit-identical areas.
  const Contour hole = {
      {512000.125, 4180000.5}, {512900.75, 4180100.25}, {512800.5, 4180950.0}, {511950.25, 4180880.125}};
  const CPgon holes(hole.data(), 4);
  // Both tiles lie wholly inside the hole, so the intersection is the tile itself.
  for (const double x : {512100.3, 512400.7}) {
    const CPgon tile = Make({Box(x, 4180200.1, x + 160.2, 4180360.3)});
    const CPgon inside = holes & tile;
    ASSERT_EQ(inside.GetContourCount(), 1);
    // These corners have no exact binary form, so the last bits of an area can depend on the order
    // of summation. EXPECT_NEAR would hide such a difference.
    EXPECT_EQ(inside.GetArea(), tile.GetArea());
  }
}

TEST(CPgon, BoundingBoxesPointsAndConstruction) {
  const Contour first = Box(1, 2, 5, 7), second = Box(-3, 4, 0, 9), tiny = {{0, 0}, {1, 1}};
  const P* contours[] = {first.data(), second.data(), tiny.data()};
  const int counts[] = {4, 4, 2};
  const CPgon polygon(contours, 3, counts);
  EXPECT_EQ(polygon.GetContourCount(), 2);  // the two-vertex contour is left out
  P lo, hi;
  ASSERT_TRUE(polygon.GetBoundingBox(0, lo, hi));
  EXPECT_EQ(lo, P(1, 2));
  EXPECT_EQ(hi, P(5, 7));
  // Index -1 asks for the box around all contours: x from min(1, -3) to max(5, 0), y from min(2,
  // 4) to max(7, 9).
  ASSERT_TRUE(polygon.GetBoundingBox(-1, lo, hi));
  EXPECT_EQ(lo, P(-3, 2));
  EXPECT_EQ(hi, P(5, 9));
  EXPECT_FALSE(polygon.GetBoundingBox(2, lo, hi));
  EXPECT_FALSE(CPgon().GetBoundingBox(-1, lo, hi));
  EXPECT_EQ(CPgon().GetArea(), 0.0);
  // An empty polygon acts as the empty set. The two boxes don't overlap, so the other operand
  // keeps its 4 * 5 + 3 * 5 = 35.
  EXPECT_EQ((CPgon() & polygon).GetContourCount(), 0);
  EXPECT_NEAR((CPgon() | polygon).GetArea(), 35.0, 1e-12);
  EXPECT_NEAR((polygon - CPgon()).GetArea(), 35.0, 1e-12);

  // Edges: left and bottom inside, right and top outside, so a shared edge belongs to one side.
  const double xs[] = {0, 10, 10, 0}, ys[] = {0, 0, 10, 10};
  struct Case {
    double x, y;
    int inside;
  };
  const Case points[] = {{5, 5, 1}, {0, 5, 1}, {5, 0, 1}, {10, 5, 0}, {5, 10, 0}, {-1, 5, 0}, {5, 11, 0}};
  const CPgon square = Make({Box(0, 0, 10, 10)});
  for (const Case& c : points) {
    EXPECT_EQ(point_in_polygon(4, xs, ys, c.x, c.y), c.inside) << c.x << "," << c.y;
    EXPECT_EQ(square.PtInPolygon(c.x, c.y), c.inside) << c.x << "," << c.y;
  }
  // Two vertices enclose nothing, and a missing coordinate array counts as outside.
  EXPECT_EQ(point_in_polygon(2, xs, ys, 0.5, 0.5), 0);
  EXPECT_EQ(point_in_polygon(4, nullptr, ys, 5, 5), 0);
}

// A tile laid with an infinite ground sample distance has an infinite and a NaN corner (0 x inf):
// GEOS crashed on it. Such a polygon has no region; huge finite coordinates still work.
TEST(CPgon, CornersThatAreNotFiniteGiveNoRegion) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const CPgon area = Make({Box(0, 0, 1000, 1000)});
  std::vector<Contour> tiles = {Box(-inf, -inf, inf, inf), Box(0, 0, nan, 10)};
  for (int x : {-1600, -400}) {  // corners as a tile loop lays them: origin + cell x g, g infinite
    for (int y : {-1600, -400}) {
      // For x = -1600 the left side is -inf and the right side 0 * inf = NaN; for x = -400 they
      // are -inf and +inf. The rows behave alike, so the four tiles mix both kinds of bad corner.
      const double left = x * inf, right = (x + 1600) * inf, top = 1000 - y * inf,
                   bottom = 1000 - (y + 1600) * inf;
      tiles.push_back({{left, top}, {right, top}, {right, bottom}, {left, bottom}});
    }
  }
  for (const Contour& corners : tiles) {
    const CPgon tile = Make({corners});
    EXPECT_TRUE((tile & area).IsEmpty());
    EXPECT_TRUE((area & tile).IsEmpty());
    // The tile adds nothing and removes nothing, so the finite operand keeps exactly 1000 * 1000.
    EXPECT_EQ((tile | area).GetArea(), 1e6);
    EXPECT_EQ((area - tile).GetArea(), 1e6);
    EXPECT_EQ(tile.GetArea(), 0.0);
    EXPECT_EQ(tile.PtInPolygon(5, 5), 0);
  }
  // Products of these corners, around 2.6e598, overflow a double, yet the part shared with the
  // area is an ordinary 500 x 500 square.
  const CPgon huge = Make({Box(-1.6e299, -1.6e299, 500, 500)});
  EXPECT_EQ((huge & area).GetArea(), 500.0 * 500.0);
}
