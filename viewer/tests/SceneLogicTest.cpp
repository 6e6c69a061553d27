// Level-of-detail arithmetic, colour modes, measuring results and the depth-image searches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "viewer/scene/ColourModes.h"
#include "viewer/scene/DepthPicking.h"
#include "viewer/scene/LevelOfDetail.h"
#include "viewer/scene/Measurement.h"

namespace {

TEST(LevelOfDetailTest, BudgetAndStepTables) {
  struct Budget {
    int width, height, level;
    std::int64_t expected;
  } budgets[] = {
      {1000, 600, 2, 1200000}, {1920, 1080, 4, 2000000}, {1920, 1080, 1, 1024000},
      {0, 600, 2, 0},          {1000, 0, 4, 0},          {1000, 600, 0, 0},
  };
  for (const Budget& b : budgets) {
    EXPECT_EQ(PointBudget(b.width, b.height, b.level), b.expected)
        << b.width << "x" << b.height << " L" << b.level;
  }
  struct Step {
    std::int64_t visible, budget;
    int expected;
  } steps[] = {
      {5000000, 2000000, 2},         {3900000, 2000000, 1}, {100, 2000000, 1},
      {7000000000LL, 2000000, 3500}, {5000000, 0, 0},  // a zero budget skips the rebuild
  };
  for (const Step& s : steps) EXPECT_EQ(PointStep(s.visible, s.budget), s.expected) << s.visible;
  EXPECT_EQ(PreviewStep(51200), 200);
  EXPECT_EQ(PreviewStep(300), 1);
  EXPECT_EQ(PreviewStep(0), 1);
  EXPECT_EQ(PreviewStep(10000000000LL), 39062500);  // totals beyond 32 bits
}

TEST(LevelOfDetailTest, PointSizeThatFillsTheCells) {
  struct Case {
    double spacing, pixelsPerUnit;
    int expected;
  } cases[] = {
      {0.5, 5.0, 3},
      {0.5, 6.0, 3},
      {0.5, 6.1, 4},
      {2.0, 0.1, 1},  // far away: one pixel
      {1.0, 50.0, kMaxPointSize},
      {0.0, 5.0, 1},
      {1.0, 0.0, 1},  // unknown spacing or zoom
  };
  for (const Case& c : cases)
    EXPECT_EQ(GapFreePointSize(c.spacing, c.pixelsPerUnit), c.expected) << c.spacing;
  // Two 100 x 100 tiles of 10,000 and 2,500 points, one empty tile: sqrt(20,000 / 12,500).
  EXPECT_DOUBLE_EQ(MeanPointSpacing({{10000, 10000}, {10000, 2500}, {10000, 0}}), std::sqrt(1.6));
  EXPECT_EQ(MeanPointSpacing({}), 0.0);
}

TEST(LevelOfDetailTest, StatusLineKeepsItsFormat) {
  EXPECT_EQ(FormatStatusLine(1234567, 12345678, 250, 12.5, 0),
            "Ismera Tavrel Software - visualizing 1234.57 K of 12.35 Million points in 250 msec - Area "
            "(km\xC2\xB2): "
            "12.500");
  EXPECT_EQ(
      FormatStatusLine(0, 5000000000LL, 3, 0, 0.5),
      "Ismera Tavrel Software - visualizing 0.00 K of 5000.00 Million points in 3 msec - Step (m): 0.500");
  EXPECT_EQ(
      FormatStatusLine(1000, 1000, 7, 0.25, 0.5, "a.prj cannot be read: lengths in m"),
      "Ismera Tavrel Software - visualizing 1.00 K of 0.00 Million points in 7 msec - Area (km\xC2\xB2): "
      "0.250 - Step (m): 0.500 - a.prj cannot be read: lengths in m");
  EXPECT_EQ(FormatStatusLine(1, 1, 1, 0, 0, std::string(600, 'x')).size(), 511u) << "cut to the line's room";
}

TEST(LevelOfDetailTest, CoveredAreaCountsOverlapsOnce) {
  const double nan = std::nan("");
  struct Case {
    std::vector<GroundRectangle> rectangles;
    double expected;
  } cases[] = {
      {{}, 0.0},
      {{{0, 100, 0, 100}}, 10000.0},
      {{{0, 100, 0, 100}, {100, 200, 0, 100}}, 20000.0},                         // neighbours
      {{{0, 100, 0, 100}, {50, 150, 50, 150}}, 17500.0},                         // overlapping
      {{{0, 100, 0, 100}, {20, 40, 20, 40}}, 10000.0},                           // one inside another
      {{{0, 100, 0, 100}, {0, 100, 0, 100}}, 10000.0},                           // the same twice
      {{{0, 100, 0, 100}, {300, 310, 0, 10}}, 10100.0},                          // apart
      {{{0, 10, 0, 10}, {0, 0, 0, 50}, {5, 1, 0, 5}, {nan, 10, 0, 10}}, 100.0},  // empty and invalid
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(CoveredArea(c.rectangles), c.expected) << c.rectangles.size();
}

BandKindMap Kinds(std::initializer_list<SensorType> kinds) {
  BandKindMap map;
  for (SensorType kind : kinds) map[kind] = 1;
  return map;
}

using Selection = std::vector<SensorTypeBandIndex>;

TEST(ColourModesTest, InitialColouringTakesTheFirstKindPresent) {
  struct Case {
    std::initializer_list<SensorType> kinds;
    int mode;
    Selection bands;
  } cases[] = {
      {{SENSOR_RGB, SENSOR_NGB}, COLOR_RGB, {{SENSOR_RGB, 0}, {SENSOR_RGB, 1}, {SENSOR_RGB, 2}}},
      {{SENSOR_NGB, SENSOR_RGBN}, COLOR_NGB, {{SENSOR_NGB, 0}, {SENSOR_NGB, 1}, {SENSOR_NGB, 2}}},
      {{SENSOR_RGN}, COLOR_NRG, {{SENSOR_RGN, 2}, {SENSOR_RGN, 0}, {SENSOR_RGN, 1}}},
      {{SENSOR_PAN, SENSOR_RGBN}, COLOR_PAN, {{SENSOR_PAN, 0}, {SENSOR_PAN, 0}, {SENSOR_PAN, 0}}},
      {{SENSOR_RGBN, SENSOR_BGRN}, COLOR_RGB, {{SENSOR_RGBN, 0}, {SENSOR_RGBN, 1}, {SENSOR_RGBN, 2}}},
      {{SENSOR_BGRN}, COLOR_RGB, {{SENSOR_BGRN, 2}, {SENSOR_BGRN, 1}, {SENSOR_BGRN, 0}}},
      {{SENSOR_NRGB}, COLOR_RGB, {{SENSOR_NRGB, 1}, {SENSOR_NRGB, 2}, {SENSOR_NRGB, 3}}},
      {{SENSOR_NBGR}, COLOR_RGB, {{SENSOR_NBGR, 3}, {SENSOR_NBGR, 2}, {SENSOR_NBGR, 1}}},
  };
  for (const Case& c : cases) {
    int mode = 0;
    Selection bands;
    ASSERT_TRUE(ChooseInitialColouring(Kinds(c.kinds), mode, bands));
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(bands, c.bands) << "mode " << c.mode;
  }
  int mode = 7;
  Selection unchanged = {{SENSOR_RGB, 0}, {SENSOR_RGB, 1}, {SENSOR_RGB, 2}};
  EXPECT_FALSE(ChooseInitialColouring(Kinds({SENSOR_UNKNOWN}), mode, unchanged));
  EXPECT_EQ(mode, 7);
}

TEST(ColourModesTest, ModeBandChoiceTable) {
  struct Case {
    int mode;
    std::initializer_list<SensorType> kinds;
    Selection expected;
  } cases[] = {
      {COLOR_NGB, {SENSOR_NGB, SENSOR_RGBN}, {{SENSOR_NGB, 0}, {SENSOR_NGB, 1}, {SENSOR_NGB, 2}}},
      {COLOR_NGB, {SENSOR_RGBN}, {{SENSOR_RGBN, 3}, {SENSOR_RGBN, 1}, {SENSOR_RGBN, 2}}},
      {COLOR_NRG, {SENSOR_RGB, SENSOR_NGB}, {{SENSOR_NGB, 0}, {SENSOR_RGB, 0}, {SENSOR_RGB, 1}}},
      {COLOR_NRG, {SENSOR_NBGR, SENSOR_RGN}, {{SENSOR_NBGR, 0}, {SENSOR_NBGR, 3}, {SENSOR_NBGR, 2}}},
      {COLOR_RGB, {SENSOR_BGRN}, {{SENSOR_BGRN, 2}, {SENSOR_BGRN, 1}, {SENSOR_BGRN, 0}}},
      {COLOR_PAN, {}, {{SENSOR_PAN, 0}, {SENSOR_PAN, 0}, {SENSOR_PAN, 0}}},
      {COLOR_NRG, {SENSOR_RGB}, {}},
      {COLOR_ELEVATION, {SENSOR_RGB}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseModeBands(c.mode, Kinds(c.kinds)), c.expected) << c.mode;
}

TEST(ColourModesTest, ModeEnableTable) {
  const int modes[] = {COLOR_RGB, COLOR_NGB, COLOR_NRG, COLOR_PAN, COLOR_ELEVATION};
  struct Case {
    std::initializer_list<SensorType> kinds;
    bool enabled[5];  // in the order of modes[]
  } cases[] = {
      {{}, {false, false, false, false, true}},  // version-100 tiles carry no band kinds
      {{SENSOR_RGB}, {true, false, false, false, true}},
      {{SENSOR_RGB, SENSOR_NGB}, {true, true, true, false, true}},
      {{SENSOR_RGN}, {false, false, true, false, true}},
      {{SENSOR_PAN}, {false, false, false, true, true}},
      {{SENSOR_BGRN}, {true, true, true, false, true}},
  };
  for (const Case& c : cases) {
    for (int m = 0; m < 5; ++m) {
      EXPECT_EQ(IsModeAvailable(modes[m], Kinds(c.kinds)), c.enabled[m]) << "mode " << modes[m];
    }
  }
}

TEST(MeasurementTest, DistanceCaptions) {
  MeasurePoints points = {{0, 0, 0}};
  EXPECT_EQ(DistanceCaption(points, "m"), "DISTANCE (shift + click to add point): ");
  points.push_back({3, 0, 0});
  points.push_back({3, 4, 0});
  EXPECT_EQ(DistanceCaption(points, "m"),
            "DISTANCE (shift + click to add point):  last  4.000 m - total  7.000 m");
  points = {{0, 0, 0}, {3, 4, 12}};  // a 3-D distance
  EXPECT_EQ(DistanceCaption(points, "ft"),
            "DISTANCE (shift + click to add point):  last  13.000 ft - total  13.000 ft");
}

TEST(MeasurementTest, AreaCaptionsAndSlopes) {
  MeasurePoints square = {{0, 0, 5}, {10, 0, 5}};
  EXPECT_EQ(AreaCaption(square, "m"), "AREA (shift + click to add point): ");
  square.push_back({10, 10, 5});
  square.push_back({0, 10, 5});
  EXPECT_EQ(
      AreaCaption(square, "m"),
      "AREA (shift + click to add point):  XY Plane  100.000 m\xC2\xB2 - Best Fit Plane  100.000 m\xC2\xB2");

  // The same square on a slope of 45 degrees along x: its plane area is larger by sqrt(2).
  const MeasurePoints slope = {{0, 0, 0}, {10, 0, 10}, {10, 10, 10}, {0, 10, 0}};
  EXPECT_NEAR(AreaInXYPlane(slope), 100.0, 1e-9);
  EXPECT_NEAR(AreaInBestFitPlane(slope), 100.0 * std::sqrt(2.0), 1e-6);
  EXPECT_GT(AreaInBestFitPlane(slope), AreaInXYPlane(slope));
}

// Heights in a unit of their own (here 2 to one unit of the lengths, or US survey feet over metres
// on the ellipsoid) are taken into the unit of the lengths, for lengths and tilted areas alike.
TEST(MeasurementTest, HeightsAreTakenIntoTheUnitOfTheLengths) {
  MeasureSpace projected;
  projected.heightScale = 0.5;
  EXPECT_NEAR(LastSegmentLength({{0, 0, 0}, {0, 0, 20}}, projected), 10.0, 1e-12);
  EXPECT_NEAR(PolylineLength({{0, 0, 0}, {3, 0, 0}, {3, 0, 8}}, projected), 7.0, 1e-12);
  const MeasurePoints slope = {{0, 0, 0}, {10, 0, 20}, {10, 10, 20}, {0, 10, 0}};  // 45 degrees once scaled
  EXPECT_NEAR(AreaInBestFitPlane(slope, projected), 100.0 * std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(AreaInXYPlane(slope, projected), 100.0, 1e-9);

  MeasureSpace feetOnWgs84;
  feetOnWgs84.geographic = true;
  feetOnWgs84.heightScale = 0.3048006096012192;
  EXPECT_NEAR(LastSegmentLength({{10, 45, 0}, {10, 45, 100}}, feetOnWgs84), 30.48006096, 1e-6);
  EXPECT_EQ(DistanceCaption({{10, 45, 0}, {10, 45, 100}}, feetOnWgs84),
            "DISTANCE (shift + click to add point):  last  30.480 m - total  30.480 m");
}

// Longitude and latitude in degrees on WGS 84, heights in metres: lengths and areas in metres on
// the ellipsoid, never a figure that mixes degrees with metres.
TEST(MeasurementTest, GeographicCoordinatesAreMeasuredOnTheEllipsoid) {
  const MeasureSpace wgs84 = [] {
    MeasureSpace space;
    space.geographic = true;
    return space;
  }();
  const double a = 6378137.0, e2 = (2 - 1 / 298.257223563) / 298.257223563, radian = M_PI / 180;
  const double equatorDegree = a * radian;              // along the equator
  const double meridianDegree = a * (1 - e2) * radian;  // along a meridian at the equator
  const double parallel45 = a / std::sqrt(1 - e2 / 2) * std::cos(45 * radian) * radian;  // along 45 N
  struct Case {
    MeasurePoints points;
    double expected;  // metres
  } cases[] = {
      {{{0, 0, 0}, {0.001, 0, 0}}, 0.001 * equatorDegree},
      {{{0, 0, 0}, {0, 0.001, 0}}, 0.001 * meridianDegree},
      {{{0, 0, 20}, {0.001, 0, 120}}, std::hypot(0.001 * equatorDegree, 100)},  // a rise of 100 m
      {{{10, 45, 0}, {10.01, 45, 0}}, 0.01 * parallel45},
      {{{179.9995, 0, 0}, {-179.9995, 0, 0}}, 0.001 * equatorDegree},  // across the date line
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(LastSegmentLength(c.points, wgs84), c.expected, 1e-3) << c.points[1][0];
    EXPECT_NEAR(PolylineLength(c.points, wgs84), c.expected, 1e-3) << c.points[1][0];
  }

  const MeasurePoints square = {{0, 0, 5}, {0.001, 0, 5}, {0.001, 0.001, 5}, {0, 0.001, 5}};
  const double area = 0.001 * equatorDegree * 0.001 * meridianDegree;
  EXPECT_NEAR(AreaInXYPlane(square, wgs84), area, 0.05);
  EXPECT_NEAR(AreaInBestFitPlane(square, wgs84), area, 0.05);
  EXPECT_NEAR(
      AreaInBestFitPlane({{0, 0, 0}, {0.001, 0, 0}, {0.001, 0.001, 110.5743}, {0, 0.001, 110.5743}}, wgs84),
      area * std::sqrt(2.0), 0.5)
      << "on a slope of 45 degrees";

  char expected[128];
  std::snprintf(expected, sizeof expected, " last  %.3f m - total  %.3f m", 0.001 * meridianDegree,
                0.001 * equatorDegree + 0.001 * meridianDegree);
  EXPECT_EQ(DistanceCaption({{0, 0, 0}, {0.001, 0, 0}, {0.001, 0.001, 0}}, wgs84),
            std::string("DISTANCE (shift + click to add point): ") + expected);
  EXPECT_NE(AreaCaption(square, wgs84).find(" m\xC2\xB2 - Best Fit Plane "), std::string::npos);

  // Coordinates that are no place on the ellipsoid, or no ellipsoid: no length at all.
  MeasureSpace noEllipsoid = wgs84;
  noEllipsoid.semiMajorAxis = 0;
  const struct {
    MeasurePoints points;
    MeasureSpace space;
  } unmeasurable[] = {{{{1000, 2000, 50}, {1003, 2000, 50}, {1003, 2004, 50}}, wgs84},
                      {{{0, 0, 0}, {0.001, 0, 0}, {0.001, 0.001, 0}}, noEllipsoid}};
  for (const auto& u : unmeasurable) {
    EXPECT_EQ(DistanceCaption(u.points, u.space),
              "DISTANCE (shift + click to add point):  lengths cannot be measured in degrees");
    EXPECT_EQ(AreaCaption(u.points, u.space),
              "AREA (shift + click to add point):  lengths cannot be measured in degrees");
  }
}

// A depth image with drawn pixels at the given places.
struct DepthPattern {
  DepthPattern(int width, int height) : depth(width * height, 1.0f) {
    image.width = width;
    image.height = height;
    image.size = width * height;
    image.depth = depth.data();
  }
  void Draw(int px, int row) { depth[row * image.width + px] = 0.5f; }
  std::vector<float> depth;
  DepthImage image;
};

TEST(DepthPickingTest, SquareSearchPrefersLowerRowThenLeft) {
  DepthPattern pattern(40, 40);
  pattern.Draw(23, 20);  // 3 pixels right of (20, 20)
  DepthPixel found;
  ASSERT_TRUE(FindDrawnPixelInSquares(pattern.image, 20, 20, 6, found));
  EXPECT_EQ(found.px, 23);
  pattern.Draw(18, 22);  // nearer, but in a higher row of the 3-square
  pattern.Draw(21, 19);  // in the lowest row of the 1-square
  ASSERT_TRUE(FindDrawnPixelInSquares(pattern.image, 20, 20, 6, found));
  EXPECT_EQ(found.px, 21);
  EXPECT_EQ(found.row, 19);
  DepthPattern far(40, 40);
  far.Draw(27, 20);  // 7 pixels away
  EXPECT_FALSE(FindDrawnPixelInSquares(far.image, 20, 20, 6, found));
}

TEST(DepthPickingTest, RingSearchFollowsItsEdgeOrder) {
  struct Case {
    std::vector<std::pair<int, int>> drawn;
    std::pair<int, int> expected;
  } cases[] = {
      {{{11, 9}, {9, 9}}, {9, 9}},      // bottom edge, left to right
      {{{12, 9}, {8, 9}}, {12, 9}},     // ring 2: right edge before left edge
      {{{11, 11}, {9, 11}}, {11, 11}},  // right edge before top edge
      {{{9, 11}, {9, 10}}, {9, 11}},    // top edge before left edge
      {{{10, 10}, {11, 9}}, {10, 10}},  // the centre first
      {{{11, 10}, {12, 8}}, {11, 10}},  // ring 1 before ring 2
  };
  for (const Case& c : cases) {
    DepthPattern pattern(20, 20);
    for (const auto& [px, row] : c.drawn) pattern.Draw(px, row);
    DepthPixel found;
    ASSERT_TRUE(FindDrawnPixelInRings(pattern.image, 10, 10, 5, found));
    EXPECT_EQ(std::make_pair(found.px, found.row), c.expected);
  }
  DepthPattern pattern(20, 20);
  pattern.Draw(11, 10);
  DepthPixel found;
  EXPECT_FALSE(FindDrawnPixelInRings(pattern.image, 10, 10, 0, found));  // radius 0: centre only
  // Outside the window or beyond a short buffer counts as empty.
  pattern.image.size = 10 * 20;
  EXPECT_FALSE(FindDrawnPixelInRings(pattern.image, 10, 10, 1, found));
  EXPECT_FALSE(pattern.image.IsDrawn(-1, 0));
  // The status line, the captions and the measuring lines are drawn over the cloud at the near
  // plane (depth 0): no point of the cloud lies there.
  pattern.depth[10 * 20 + 10] = 0.0f;
  EXPECT_FALSE(FindDrawnPixelInRings(pattern.image, 10, 10, 0, found));
}

}  // namespace
