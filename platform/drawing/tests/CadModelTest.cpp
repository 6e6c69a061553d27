// The kit's model through Cad.h: layers, entities, areas, erasing and purging, and the view
// transform of a window without a screen.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/drawing/Cad.h"
#include "platform/drawing/tests/LayerNames.h"

namespace {

// Checks the drawing model through the plain functions of Cad.h, with windows that have no widget
// behind them. Layers, entities and windows are known by handles, where 0 means none, and setters
// answer 1 when they take a value and 0 when they refuse it. A fixture test gets a new drawing and
// deletes it afterwards, which also disposes of what it created. Polylines pass through a vertex
// buffer that is not tied to a drawing, so it has to be cleared before new points are added. The
// last test makes its own drawing because it deletes it halfway.
class Drawing : public testing::Test {
 protected:
  void SetUp() override { m_drawing = CadCreate(); }
  void TearDown() override { CadDelete(m_drawing); }

  // Builds a polyline at z = 0 from the given points. Clearing the buffer first keeps vertices of
  // an earlier call out of this one.
  uint64_t Polyline(std::vector<std::pair<double, double>> points, int closed) {
    CadClearVertices();
    for (const auto& p : points) CadAddVertex(p.first, p.second, 0.0);
    return CadAddPolyline(m_drawing, 0, closed);
  }

  uint64_t m_drawing = 0;
};

// One row for a property with an int setter and getter of the same shape, so that a single loop
// can check them all: the initial value, the change, and the refusal of a wrong handle.
struct PropertyCase {
  const char* name;
  int (*put)(uint64_t, int);
  int (*get)(uint64_t);
  // What the getter answers on a newly made object, before the setter is called.
  int initial;
  int value;
};

TEST_F(Drawing, LayerPropertiesAreKeptAndUnknownHandlesRefused) {
  const PropertyCase cases[] = {
      {"colour", CadLayerPutColor, CadLayerGetColor, 5, 41},
      {"lock", CadLayerPutLock, CadLayerGetLock, 0, 1},
      {"visible", CadLayerPutVisible, CadLayerGetVisible, 1, 0},
      {"deleted", CadLayerPutDeleted, CadLayerGetDeleted, 0, 1},
      {"level", CadLayerPutLevel, CadLayerGetLevel, 0, 30},
  };
  for (const PropertyCase& c : cases) {
    // The property's name serves as the layer's name, which keeps the names distinct; a repeated
    // one would be refused. The colour 5 given here is the initial value in the first row.
    const uint64_t layer = CadAddLayer(m_drawing, c.name, 5, 0xEE6BA7FD, -3);
    ASSERT_NE(layer, 0u) << c.name;
    EXPECT_EQ(c.get(layer), c.initial) << c.name;
    EXPECT_EQ(c.put(layer, c.value), 1) << c.name;
    // For the "deleted" row this also shows that a layer marked as deleted still answers through
    // its handle.
    EXPECT_EQ(c.get(layer), c.value) << c.name;
    // A handle far beyond those given out so far, so it names no layer.
    EXPECT_EQ(c.put(layer + 100000, c.value), 0) << c.name;
  }
}

TEST_F(Drawing, EntityPropertiesAreKeptAndUnknownHandlesRefused) {
  const PropertyCase cases[] = {
      {"colour", CadEntityPutColor, CadEntityGetColor, kCadColorByLayer, 3},
      {"filled", CadEntityPutFilled, CadEntityGetFilled, 0, 1},
      {"visible", CadEntityPutVisible, CadEntityGetVisible, 1, 0},
      {"border", CadEntityPutBorder, CadEntityGetBorder, 0, 1},
      {"border colour", CadEntityPutBorderColor, CadEntityGetBorderColor, kCadColorByLayer, 7},
      {"lineweight", CadEntityPutLineweight, CadEntityGetLineweight, -3, 50},
  };
  for (const PropertyCase& c : cases) {
    // A new rectangle for each row, so that a change made by one property cannot hide the default
    // of the next.
    const uint64_t rect = CadAddRect(m_drawing, 0, 0, 0, 2, 2, 0);
    EXPECT_EQ(c.get(rect), c.initial) << c.name;
    EXPECT_EQ(c.put(rect, c.value), 1) << c.name;
    EXPECT_EQ(c.get(rect), c.value) << c.name;
    EXPECT_EQ(c.put(rect + 100000, c.value), 0) << c.name;
  }
}

TEST_F(Drawing, LayerNamesAreUniqueWhateverTheCaseAndDeletedLayersStillCount) {
  EXPECT_EQ(CadGetLayerCount(m_drawing), 1);  // "0"
  const uint64_t holes = CadAddLayer(m_drawing, "Holes", 1, 0xEE6BA7FD, -3);
  ASSERT_NE(holes, 0u);
  // Differs from "Holes" in case alone and is refused; the other colour makes no difference.
  EXPECT_EQ(CadAddLayer(m_drawing, "HOLES", 2, 0xEE6BA7FD, -3), 0u);
  EXPECT_EQ(CadAddLayer(m_drawing, "", 2, 0xEE6BA7FD, -3), 0u);
  EXPECT_EQ(CadGetLayerByName(m_drawing, "holes"), holes);

  // Deleting is a mark that can be taken back. The layer keeps its name in the meantime, so adding
  // "Holes" again is refused, while the list of names leaves it out.
  CadLayerPutDeleted(holes, 1);
  EXPECT_EQ(CadAddLayer(m_drawing, "Holes", 1, 0xEE6BA7FD, -3), 0u);
  EXPECT_EQ(CadGetLayerByName(m_drawing, "Holes"), holes);  // found, so that it can be restored
  EXPECT_EQ(LayerNames(m_drawing), std::vector<std::string>({"0"}));
  CadLayerPutDeleted(holes, 0);
  EXPECT_EQ(LayerNames(m_drawing), std::vector<std::string>({"0", "Holes"}));
  EXPECT_EQ(CadLayerPutDeleted(CadGetLayerByName(m_drawing, "0"), 1), 0);  // "0" stays
}

TEST_F(Drawing, LevelsOrderTheLayersHighestFirst) {
  // As the application gives levels: 10 * n down to 10 in order, then the given layer 1.
  for (const char* name : {"RawDEM", "PatchMosaic", "Holes", "Template_Default"})
    CadAddLayer(m_drawing, name, 7, 0xEE6BA7FD, -3);
  // Five layers, counting "0", start at level 50: "0" gets 50, RawDEM 40, PatchMosaic 30, Holes 20
  // and Template_Default 10.
  int level = 10 * CadGetLayerCount(m_drawing);
  for (uint64_t l = CadGetFirstLayer(m_drawing); l; l = CadGetNextLayer(m_drawing, l), level -= 10)
    CadLayerPutLevel(l, level);
  // Level 1 is below the 10 of Template_Default, so sorting moves Holes from fourth place to last.
  CadLayerPutLevel(CadGetLayerByName(m_drawing, "Holes"), 1);
  CadSortLayers(m_drawing);
  EXPECT_EQ(LayerNames(m_drawing),
            std::vector<std::string>({"0", "RawDEM", "PatchMosaic", "Template_Default", "Holes"}));
}

TEST_F(Drawing, EntitiesGoOnLayersAndAreWalkedInOrder) {
  const uint64_t layer = CadAddLayer(m_drawing, "Tiles", 2, 0xEE6BA7FD, -3);
  const int id = CadLayerGetID(layer);
  const uint64_t a = Polyline({{0, 0}, {1, 0}}, 0);
  const uint64_t b = CadAddRect(m_drawing, 5, 5, 0, 2, 1, 0);
  const uint64_t c = CadAddText(m_drawing, "north", 1, 1, 0.0);
  // Layers are assigned by their ID within the drawing, not by handle.
  EXPECT_EQ(CadEntityPutLayerID(b, m_drawing, id), 1);
  EXPECT_EQ(CadEntityPutLayerID(c, m_drawing, id), 1);
  EXPECT_EQ(CadEntityPutLayerID(a, m_drawing, 999), 0);  // no such layer
  // The refused move leaves the entity where it was, on the layer with ID 0, where new entities
  // start.
  EXPECT_EQ(CadEntityGetLayerID(a), 0);

  std::vector<uint64_t> all, onLayer;
  // The walk ends when the next handle is 0, and it follows the order in which the entities were
  // added.
  for (uint64_t e = CadGetFirstEntity(m_drawing); e; e = CadGetNextEntity(m_drawing, e)) all.push_back(e);
  for (uint64_t e = CadLayerGetFirstEntity(m_drawing, layer); e;
       e = CadLayerGetNextEntity(m_drawing, layer, e))
    onLayer.push_back(e);
  EXPECT_EQ(all, std::vector<uint64_t>({a, b, c}));
  EXPECT_EQ(onLayer, std::vector<uint64_t>({b, c}));
  EXPECT_EQ(CadEntityGetType(a), kCadEntPolyline);
  EXPECT_EQ(CadEntityGetType(b), kCadEntRect);
  EXPECT_EQ(CadEntityGetType(c), kCadEntText);
  EXPECT_EQ(CadTextPutAlign(c, kCadAlignCenter), 1);
  // Compares with the number itself, which pins the value of kCadAlignCenter and not just the
  // round trip.
  EXPECT_EQ(CadTextGetAlign(c), 4);
  EXPECT_EQ(CadTextPutAlign(a, kCadAlignCenter), 0);  // not a text
}

TEST_F(Drawing, PolylinesComeFromTheVertexBuffer) {
  CadClearVertices();
  CadAddVertex(1, 2, 3);
  EXPECT_EQ(CadAddPolyline(m_drawing, 0, 1), 0u);  // one vertex is no polyline
  // The refused call has left the first vertex in the buffer, so two more are enough for a
  // polyline of three.
  CadAddVertex(4, 5, 6);
  CadAddVertex(7, 8, 9);
  const uint64_t p = CadAddPolyline(m_drawing, 0, 1);
  ASSERT_NE(p, 0u);
  EXPECT_EQ(CadPlineGetClosed(p), 1);
  ASSERT_EQ(CadPlineGetNumVers(p), 3);
  double x, y, z;
  EXPECT_EQ(CadPlineGetVer(p, 2, &x, &y, &z), 1);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  EXPECT_EQ(z, 9);
  // Indices start at 0, so 3 is one past the last vertex and is refused.
  EXPECT_EQ(CadPlineGetVer(p, 3, &x, &y, &z), 0);
  EXPECT_EQ(CadPlinePutClosed(p, 0), 1);
  EXPECT_EQ(CadPlineGetClosed(p), 0);

  int record = 10001;
  EXPECT_EQ(CadEntityPutUserPtr(p, &record), 1);
  // The same address must come back: the kit hands the pointer through and the record stays the
  // program's own.
  EXPECT_EQ(CadEntityGetUserPtr(p), &record);
}

TEST_F(Drawing, ClosedPolylineAreaIsPositiveWhateverTheOrientation) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> points;
    int closed;
    double area;
  };
  // The triangle far from the origin has area 4 * 3 / 2 = 6, but products of its raw coordinates
  // are near 3e12, where doubles lie about 0.0005 apart, so summing those could miss the expected
  // value. The L shape is 2 * 1 + 1 * 1 = 3. The open polyline counts as 0 although closing it
  // would enclose 50.
  const Case cases[] = {
      {"square, counter-clockwise", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1, 100.0},
      {"square, clockwise", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 1, 100.0},
      {"triangle far from the origin", {{6e5, 5e6}, {6e5 + 4, 5e6}, {6e5, 5e6 + 3}}, 1, 6.0},
      {"L shape", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 1, 3.0},
      {"open polyline", {{0, 0}, {10, 0}, {10, 10}}, 0, 0.0},
      {"two vertices", {{0, 0}, {10, 0}}, 1, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(CadPlineGetArea(Polyline(c.points, c.closed)), c.area) << c.name;
  // The last argument, 0.7, does not change the area of 4 * 3 = 12.
  EXPECT_DOUBLE_EQ(CadPlineGetArea(CadAddRect(m_drawing, 5, 5, 0, 4, 3, 0.7)), 12.0);
  EXPECT_NEAR(CadPlineGetArea(CadAddCircle(m_drawing, 0, 0, 0, 2)), 4 * M_PI, 1e-12);
}

TEST_F(Drawing, ErasedEntitiesAreRestorableUntilPurged) {
  const uint64_t a = CadAddRect(m_drawing, 0, 0, 0, 1, 1, 0);
  const uint64_t b = CadAddRect(m_drawing, 5, 0, 0, 1, 1, 0);
  // With 1 the entity is marked as erased and drops out of walks and counts; with 0 it comes back
  // under the same handle.
  EXPECT_EQ(CadEntityErase(a, 1), 1);
  EXPECT_EQ(CadEntityGetDeleted(a), 1);
  EXPECT_EQ(CadGetFirstEntity(m_drawing), b);
  EXPECT_EQ(CadGetEntityCount(m_drawing), 1);
  CadEntityErase(a, 0);
  EXPECT_EQ(CadGetEntityCount(m_drawing), 2);

  CadEntityErase(a, 1);
  // Purging answers how many objects it removed, here the one erased rectangle. After that the
  // handle has no type and cannot be restored.
  EXPECT_EQ(CadPurge(m_drawing, 3), 1);
  EXPECT_EQ(CadEntityGetType(a), 0);  // the handle is gone for good
  EXPECT_EQ(CadEntityErase(a, 0), 0);
  EXPECT_EQ(CadGetFirstEntity(m_drawing), b);

  // A deleted layer goes with its entities.
  const uint64_t layer = CadAddLayer(m_drawing, "Tiles", 2, 0xEE6BA7FD, -3);
  CadEntityPutLayerID(b, m_drawing, CadLayerGetID(layer));
  CadLayerPutDeleted(layer, 1);
  // Rectangle b is not erased itself, it just lies on a deleted layer, so a purge of entities
  // alone finds nothing to remove.
  EXPECT_EQ(CadPurge(m_drawing, kCadPurgeEntities), 0);  // layers stay without their flag
  // Counts two: the layer, and b that goes with it.
  EXPECT_EQ(CadPurge(m_drawing, 3), 2);
  EXPECT_EQ(CadGetLayerByName(m_drawing, "Tiles"), 0u);
  EXPECT_EQ(CadEntityGetType(b), 0);
  // Handles are never reused.
  EXPECT_NE(CadAddRect(m_drawing, 0, 0, 0, 1, 1, 0), b);
}

TEST_F(Drawing, ExtentsCoverShownEntitiesOnly) {
  double l, b, r, t;
  // An empty drawing has no extent, and the answer 0 says so.
  EXPECT_EQ(CadGetExtents(m_drawing, &l, &b, &r, &t), 0);
  // The position is the rectangle's centre: 4 x 2 around (10, 20) covers 8 to 12 and 19 to 21.
  CadAddRect(m_drawing, 10, 20, 0, 4, 2, 0);
  // If it counted, this circle would push the right and top edges to 101.
  const uint64_t hidden = CadAddCircle(m_drawing, 100, 100, 0, 1);
  CadEntityPutVisible(hidden, 0);
  CadAddImagePlace(m_drawing, 101, 100, 50, 0, 0, 0.0, 10.0);  // 10 x 5 model units
  ASSERT_EQ(CadGetExtents(m_drawing, &l, &b, &r, &t), 1);
  // The raster sets the left and bottom edges with its corner at (0, 0), the rectangle the right
  // and top ones.
  EXPECT_DOUBLE_EQ(l, 0);
  EXPECT_DOUBLE_EQ(b, 0);
  EXPECT_DOUBLE_EQ(r, 12);
  EXPECT_DOUBLE_EQ(t, 21);
}

TEST_F(Drawing, PointsAndTurnedTextsHaveTheirPlaceAndExtent) {
  const uint64_t point = CadAddPoint(m_drawing, 3, 4, 5);
  ASSERT_NE(point, 0u);
  EXPECT_EQ(CadEntityGetType(point), kCadEntPoint);
  // A coordinate that is not a number is refused and no entity is made.
  EXPECT_EQ(CadAddPoint(m_drawing, 3, NAN, 5), 0u);
  // A point can be read with the polyline functions, as a single vertex, and its extent shrinks to
  // that place.
  ASSERT_EQ(CadPlineGetNumVers(point), 1);
  double x, y, z;
  CadPlineGetVer(point, 0, &x, &y, &z);
  EXPECT_EQ(std::vector<double>({x, y, z}), std::vector<double>({3, 4, 5}));
  double l, b, r, t;
  ASSERT_EQ(CadEntityGetExtents(point, &l, &b, &r, &t), 1);
  EXPECT_EQ(std::vector<double>({l, b, r, t}), std::vector<double>({3, 4, 3, 4}));
  EXPECT_EQ(CadPlineGetClosed(point), 0);

  // A text of 5 characters, 2 high (6 wide), turned a quarter left about its lower-left corner.
  const uint64_t text = CadAddText(m_drawing, "north", 10, 20, 2.0);
  EXPECT_EQ(CadTextGetAngle(text), 0.0);
  EXPECT_EQ(CadTextPutAngle(text, M_PI / 2), 1);
  EXPECT_EQ(CadTextGetAngle(text), M_PI / 2);
  // An infinite angle is refused and the quarter turn stays in force, as the extents below show.
  EXPECT_EQ(CadTextPutAngle(text, INFINITY), 0);
  EXPECT_EQ(CadTextPutAngle(point, 1.0), 0);  // not a text
  ASSERT_EQ(CadEntityGetExtents(text, &l, &b, &r, &t), 1);
  // Turning left sends the height of 2 to the left of x = 10, giving 8 to 10, and the width of 6
  // upwards from y = 20, giving 20 to 26.
  EXPECT_NEAR(l, 8, 1e-12);
  EXPECT_NEAR(r, 10, 1e-12);
  EXPECT_NEAR(b, 20, 1e-12);
  EXPECT_NEAR(t, 26, 1e-12);
}

TEST_F(Drawing, ColoursOfTheTableAndTrueColours) {
  EXPECT_EQ(CadSeekColor(CadRGB(255, 0, 0)), 1);
  EXPECT_EQ(CadSeekColor(CadRGB(0, 255, 0)), 3);
  EXPECT_EQ(CadSeekColor(CadRGB(255, 0, 255)), 6);
  // This colour is not in the table, so the answer carries the kCadTrueColor flag and still gives
  // back the exact RGB value.
  const int custom = CadSeekColor(CadRGB(12, 34, 56));
  EXPECT_NE(custom & kCadTrueColor, 0);
  EXPECT_EQ(CadGetColorRGB(custom), CadRGB(12, 34, 56));
  // Compares the RGB values and not the indices, so the check also holds if two entries of the
  // table have the same colour.
  for (int index = 1; index < 256; ++index)
    EXPECT_EQ(CadGetColorRGB(CadSeekColor(CadGetColorRGB(index))), CadGetColorRGB(index));
}

TEST_F(Drawing, WindowsMapPixelsToModelAndBack) {
  const uint64_t window = CadWndCreate(m_drawing, 0, 0, 0, 0, 200, 100);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(CadGetWindow(m_drawing), window);
  // 100 x 50 units in a window of 200 x 100 pixels fit exactly, at 2 pixels per unit.
  ASSERT_EQ(CadZoomRect(m_drawing, 1000, 2000, 1100, 2050), 1);
  double x, y;
  // Window y grows downwards and model y upwards, so the pixel row 100 is the bottom edge at 2000.
  CadCoordWinToModel(m_drawing, 0, 100, &x, &y);  // lower-left pixel corner
  EXPECT_DOUBLE_EQ(x, 1000);
  EXPECT_DOUBLE_EQ(y, 2000);
  CadCoordWinToModel(m_drawing, 200, 0, &x, &y);
  EXPECT_DOUBLE_EQ(x, 1100);
  EXPECT_DOUBLE_EQ(y, 2050);
  EXPECT_DOUBLE_EQ(CadDistWinToModel(m_drawing, 2), 1.0);
  double wx, wy;
  // The middle of the view: (1050 - 1000) * 2 = 100 across and (2050 - 2025) * 2 = 50 down.
  CadCoordModelToWin(m_drawing, 1050, 2025, &wx, &wy);
  EXPECT_DOUBLE_EQ(wx, 100);
  EXPECT_DOUBLE_EQ(wy, 50);
  double l, b, r, t;
  CadGetWinRect(m_drawing, &l, &b, &r, &t);
  EXPECT_DOUBLE_EQ(r - l, 100);
  EXPECT_DOUBLE_EQ(t - b, 50);

  // A taller rectangle fits by its height; zoom previous goes back.
  CadZoomRect(m_drawing, 0, 0, 10, 10);
  // The width would allow 20 pixels per unit but the height just 10, and the smaller scale wins so
  // that the whole square shows.
  EXPECT_DOUBLE_EQ(CadDistWinToModel(m_drawing, 10), 1.0);
  CadExecute(m_drawing, window, kCadCmdZoomPrevious);
  EXPECT_DOUBLE_EQ(CadDistWinToModel(m_drawing, 2), 1.0);

  // Zoom extents: the drawing's extent fits with a small margin.
  CadAddRect(m_drawing, 50, 25, 0, 100, 50, 0);
  // No window is named here; the command then works on the drawing's own one.
  CadExecute(m_drawing, 0, kCadCmdZoomExtents);
  CadGetWinRect(m_drawing, &l, &b, &r, &t);
  // The rectangle spans 0 to 100, so the bounds ask for a margin on both sides that is there but
  // stays under 10 units.
  EXPECT_LT(l, 0);
  EXPECT_GT(l, -10);
  EXPECT_GT(r, 100);
  EXPECT_LT(r, 110);

  CadWndDestroy(window);
  EXPECT_EQ(CadGetWindow(m_drawing), 0u);
  // Without a window there is no visible rectangle, and the call answers 0.
  EXPECT_EQ(CadGetWinRect(m_drawing, &l, &b, &r, &t), 0);
}

TEST(DrawingKit, DeletedDrawingsForgetTheirHandles) {
  const uint64_t drawing = CadCreate();
  const uint64_t layer = CadAddLayer(drawing, "Tiles", 2, 0xEE6BA7FD, -3);
  const uint64_t rect = CadAddRect(drawing, 0, 0, 0, 1, 1, 0);
  const uint64_t window = CadWndCreate(drawing, 0, 0, 0, 0, 10, 10);
  CadDelete(drawing);
  // The answer for an unknown layer is -1, because 0 is a valid layer ID.
  EXPECT_EQ(CadLayerGetID(layer), -1);
  EXPECT_EQ(CadEntityGetType(rect), 0);
  EXPECT_EQ(CadWndGetDrawing(window), 0u);
  // A deleted drawing takes no new entities: the call answers with the null handle.
  EXPECT_EQ(CadAddRect(drawing, 0, 0, 0, 1, 1, 0), 0u);
  CadDelete(drawing);  // twice: nothing happens
}

}  // namespace
