// DXF files through GDAL: R12 and R2000 fixtures written here, read into drawings, written back
// with their layers in order; damaged files refused.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "platform/drawing/Cad.h"
#include "platform/drawing/tests/DwgFixtures.h"
#include "platform/drawing/tests/DxfFixtures.h"
#include "platform/drawing/tests/LayerNames.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"
#include "testing/TestData.h"

namespace {

namespace fs = std::filesystem;

// An R12 drawing: layers North (red), Roads (open polylines only), Labels (a text) and Blocks
// (only an insertion of a block holding a closed polyline); North has a closed POLYLINE with its
// vertices and a second closed one.
std::string R12Drawing() {
  DxfText d;
  d(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, "AC1009")(0, "ENDSEC");
  d(0, "SECTION")(2, "TABLES")(0, "TABLE")(2, "LAYER")(70, "5");
  d.Layer("0", 7).Layer("North", 1).Layer("Roads", 3).Layer("Labels", 5).Layer("Blocks", 6);
  d(0, "ENDTAB")(0, "ENDSEC");
  d(0, "SECTION")(2, "BLOCKS")(0, "BLOCK")(8, "0")(2, "HOUSE")(70, "0")(10, "0")(20, "0")(30, "0")(3,
                                                                                                   "HOUSE");
  d(0, "POLYLINE")(8, "0")(66, "1")(70, "1");
  for (auto p : {std::make_pair(0, 0), {1, 0}, {1, 1}})
    d(0, "VERTEX")(8, "0")(10, std::to_string(p.first))(20, std::to_string(p.second))(30, "0");
  d(0, "SEQEND")(8, "0")(0, "ENDBLK")(8, "0")(0, "ENDSEC");
  d(0, "SECTION")(2, "ENTITIES");
  d(0, "POLYLINE")(8, "North")(66, "1")(70, "1");
  for (auto p : {std::make_pair(100, 200), {110, 200}, {110, 215}, {100, 215}})
    d(0, "VERTEX")(8, "North")(10, std::to_string(p.first))(20, std::to_string(p.second))(30, "0");
  d(0, "SEQEND")(8, "North");
  d(0, "POLYLINE")(8, "Roads")(66, "1")(70, "0");
  for (auto p : {std::make_pair(0, 0), {50, 50}, {80, 40}})
    d(0, "VERTEX")(8, "Roads")(10, std::to_string(p.first))(20, std::to_string(p.second))(30, "0");
  d(0, "SEQEND")(8, "Roads");
  d(0, "LINE")(8, "Roads")(10, "0")(20, "0")(30, "0")(11, "5")(21, "5")(31, "0");
  d(0, "TEXT")(8, "Labels")(10, "3")(20, "4")(30, "0")(40, "2.5")(1, "North gate");
  d(0, "INSERT")(8, "Blocks")(2, "HOUSE")(10, "500")(20, "500")(30, "0");
  d(0, "POLYLINE")(8, "North")(62, "2")(66, "1")(70, "1");
  for (auto p : {std::make_pair(0, 0), {4, 0}, {0, 3}})
    d(0, "VERTEX")(8, "North")(10, std::to_string(p.first))(20, std::to_string(p.second))(30, "0");
  d(0, "SEQEND")(8, "North");
  d(0, "ENDSEC")(0, "EOF");
  return d.Content();
}

// An R2000 drawing whose layer table lists South before East, and whose entities use East first.
std::string R2000Drawing() {
  DxfText d;
  d(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, "AC1015")(0, "ENDSEC");
  d(0, "SECTION")(2, "TABLES")(0, "TABLE")(2, "LAYER")(70, "3");
  d.Layer("0", 7).Layer("South", 4).Layer("East", 30);
  d(0, "ENDTAB")(0, "ENDSEC");
  d(0, "SECTION")(2, "ENTITIES");
  d(0, "LWPOLYLINE")(8, "East")(100, "AcDbEntity")(100, "AcDbPolyline")(90, "4")(70, "1");
  for (auto p : {std::make_pair(0, 0), {20, 0}, {20, 10}, {0, 10}})
    d(10, std::to_string(p.first))(20, std::to_string(p.second));
  d(0, "LWPOLYLINE")(8, "South")(100, "AcDbEntity")(100, "AcDbPolyline")(90, "3")(70, "0");
  for (auto p : {std::make_pair(0, 0), {5, 5}, {9, 1}})
    d(10, std::to_string(p.first))(20, std::to_string(p.second));
  d(0, "LWPOLYLINE")(8, "South")(100, "AcDbEntity")(100, "AcDbPolyline")(90, "3")(70, "1");
  for (auto p : {std::make_pair(0, 0), {6, 0}, {0, 6}})
    d(10, std::to_string(p.first))(20, std::to_string(p.second));
  d(0, "ENDSEC")(0, "EOF");
  return d.Content();
}

class DxfFiles : public testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (m_folder / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // The entities of one layer as "type closed vertices", in order.
  static std::vector<std::string> Entities(uint64_t drawing, const char* layerName) {
    std::vector<std::string> found;
    const uint64_t layer = CadGetLayerByName(drawing, layerName);
    for (uint64_t e = CadLayerGetFirstEntity(drawing, layer); e;
         e = CadLayerGetNextEntity(drawing, layer, e)) {
      found.push_back(std::to_string(CadEntityGetType(e)) + " " + std::to_string(CadPlineGetClosed(e)) + " " +
                      std::to_string(CadPlineGetNumVers(e)));
    }
    return found;
  }

  quivane::testing::TemporaryFolder m_folder{"kit-dxf"};
};

TEST_F(DxfFiles, R12PolylinesTextsLayersAndInsertedBlocksAreRead) {
  const uint64_t drawing = CadCreate();
  ASSERT_EQ(CadFileOpen(drawing, 0, Write("r12.DXF", R12Drawing()).c_str()), 1) << CadGetLastError();
  EXPECT_STREQ(CadGetLastLeftOut(), "");
  EXPECT_EQ(LayerNames(drawing), std::vector<std::string>({"0", "North", "Roads", "Labels", "Blocks"}));
  EXPECT_EQ(Entities(drawing, "North"), std::vector<std::string>({"3 1 4", "3 1 3"}));
  EXPECT_EQ(Entities(drawing, "Roads"), std::vector<std::string>({"3 0 3", "3 0 2"}));
  // The block's polyline, on layer "0" in the block, takes the layer of its insertion.
  EXPECT_EQ(Entities(drawing, "Blocks"), std::vector<std::string>({"3 1 3"}));
  EXPECT_TRUE(Entities(drawing, "0").empty());
  double left, bottom, right, top;
  CadEntityGetExtents(CadLayerGetFirstEntity(drawing, CadGetLayerByName(drawing, "Blocks")), &left, &bottom,
                      &right, &top);
  EXPECT_EQ(std::vector<double>({left, bottom, right, top}), std::vector<double>({500, 500, 501, 501}));

  const uint64_t north = CadGetLayerByName(drawing, "North");
  EXPECT_EQ(CadLayerGetColor(north), 1);
  const uint64_t outline = CadLayerGetFirstEntity(drawing, north);
  EXPECT_DOUBLE_EQ(CadPlineGetArea(outline), 150.0);
  EXPECT_EQ(CadEntityGetColor(outline), kCadColorByLayer);
  EXPECT_EQ(CadEntityGetColor(CadLayerGetNextEntity(drawing, north, outline)), 2);

  const uint64_t labels = CadGetLayerByName(drawing, "Labels");
  const uint64_t text = CadLayerGetFirstEntity(drawing, labels);
  ASSERT_EQ(CadEntityGetType(text), kCadEntText);
  char content[64];
  CadTextGetString(text, content, sizeof(content));
  EXPECT_STREQ(content, "North gate");
  double l, b, r, t;
  CadEntityGetExtents(text, &l, &b, &r, &t);
  EXPECT_DOUBLE_EQ(l, 3);
  EXPECT_DOUBLE_EQ(b, 4);
  EXPECT_DOUBLE_EQ(t - b, 2.5);
  CadDelete(drawing);
}

TEST_F(DxfFiles, WrittenBackTheLayersKeepTheirOrderColoursAndEntities) {
  for (const std::string& source : {R12Drawing(), R2000Drawing()}) {
    const uint64_t drawing = CadCreate();
    ASSERT_EQ(CadFileOpen(drawing, 0, Write("source.dxf", source).c_str()), 1) << CadGetLastError();
    const std::vector<std::string> layers = LayerNames(drawing);
    const std::string copyPath = (m_folder / "copy.dxf").string();
    ASSERT_EQ(CadFileSaveAs(drawing, 0, copyPath.c_str()), 1) << CadGetLastError();

    const uint64_t copy = CadCreate();
    ASSERT_EQ(CadFileOpen(copy, 0, copyPath.c_str()), 1) << CadGetLastError();
    EXPECT_EQ(LayerNames(copy), layers);
    for (const std::string& name : layers) {
      EXPECT_EQ(Entities(copy, name.c_str()), Entities(drawing, name.c_str())) << name;
      EXPECT_EQ(CadLayerGetColor(CadGetLayerByName(copy, name.c_str())),
                CadLayerGetColor(CadGetLayerByName(drawing, name.c_str())))
          << name;
    }
    CadDelete(copy);
    CadDelete(drawing);
  }
}

TEST_F(DxfFiles, InsertedBlocksTakeTheirPlaceTurnAndScale) {
  const uint64_t drawing = CadCreate();
  ASSERT_EQ(CadFileOpen(drawing, 0, Write("blocks.dxf", BlocksDrawing()).c_str()), 1) << CadGetLastError();
  EXPECT_STREQ(CadGetLastLeftOut(), "1 reference to a block that the drawing does not define");
  const uint64_t trees = CadGetLayerByName(drawing, "Trees");
  std::vector<uint64_t> entities;
  for (uint64_t e = CadLayerGetFirstEntity(drawing, trees); e; e = CadLayerGetNextEntity(drawing, trees, e))
    entities.push_back(e);
  ASSERT_EQ(entities.size(), 9u);
  EXPECT_EQ(CadGetEntityCount(drawing), 9);
  // The third insertion: turned a quarter left about (300, 50) and twice the size.
  const uint64_t triangle = entities[6], label = entities[8];
  ASSERT_EQ(CadPlineGetNumVers(triangle), 3);
  const double expected[3][2] = {{300, 48}, {300, 52}, {294, 50}};
  for (int i = 0; i < 3; ++i) {
    double x, y, z;
    CadPlineGetVer(triangle, i, &x, &y, &z);
    EXPECT_NEAR(x, expected[i][0], 1e-9) << i;
    EXPECT_NEAR(y, expected[i][1], 1e-9) << i;
  }
  EXPECT_EQ(CadEntityGetType(label), kCadEntText);
  EXPECT_NEAR(CadTextGetAngle(label), M_PI / 2, 1e-9);
  double l, b, r, t;
  CadEntityGetExtents(label, &l, &b, &r, &t);
  EXPECT_NEAR(r - l, 1.0, 1e-9);  // the text's height, twice 0.5, across when turned
  CadDelete(drawing);
}

TEST_F(DxfFiles, TextsKeepTheirAngleAndPointsTheirPlace) {
  const uint64_t drawing = CadCreate();
  ASSERT_EQ(CadFileOpen(drawing, 0, Write("texts.dxf", TurnedTextsDrawing()).c_str()), 1)
      << CadGetLastError();
  EXPECT_STREQ(CadGetLastLeftOut(), "1 empty text");
  const uint64_t first = CadGetFirstEntity(drawing), second = CadGetNextEntity(drawing, first);
  EXPECT_NEAR(CadTextGetAngle(first), M_PI / 6, 1e-9);
  EXPECT_NEAR(CadTextGetAngle(second), M_PI / 2, 1e-9);
  EXPECT_EQ(CadGetNextEntity(drawing, second), 0u);

  ASSERT_EQ(CadFileOpen(drawing, 0, Write("points.dxf", PointsDrawing()).c_str()), 1) << CadGetLastError();
  EXPECT_STREQ(CadGetLastLeftOut(), "");
  ASSERT_EQ(CadGetEntityCount(drawing), 3);
  double x, y, z;
  CadPlineGetVer(CadGetFirstEntity(drawing), 0, &x, &y, &z);
  EXPECT_EQ(std::vector<double>({x, y, z}), std::vector<double>({1, 7, 120.5}));
  CadDelete(drawing);
}

TEST_F(DxfFiles, FillsAreFilledOutlinesAndAFillWithHolesKeepsItsRingsOnly) {
  const uint64_t drawing = CadCreate();
  ASSERT_EQ(CadFileOpen(drawing, 0, Write("fills.dxf", FillsDrawing()).c_str()), 1) << CadGetLastError();
  EXPECT_STREQ(CadGetLastLeftOut(), "1 fill with holes (its rings kept as outlines)");
  std::vector<std::string> found;
  for (uint64_t e = CadGetFirstEntity(drawing); e; e = CadGetNextEntity(drawing, e))
    found.push_back(std::to_string(CadEntityGetFilled(e)) + " " + std::to_string(CadPlineGetClosed(e)) + " " +
                    std::to_string(static_cast<int>(CadPlineGetArea(e))));
  EXPECT_EQ(found, std::vector<std::string>({"1 1 12", "0 1 100", "0 1 4"}));
  CadDelete(drawing);
}

TEST_F(DxfFiles, EntitiesWithNumbersThatAreNotFiniteAreLeftOutAndTheRestKept) {
  const uint64_t drawing = CadCreate();
  ASSERT_EQ(CadFileOpen(drawing, 0, Write("nan.dxf", NotFiniteDrawing()).c_str()), 1) << CadGetLastError();
  EXPECT_STREQ(CadGetLastLeftOut(), "2 entities with a number that is not finite\n1 paper-space entity");
  EXPECT_EQ(CadGetEntityCount(drawing), 1);
  EXPECT_EQ(Entities(drawing, "Good"), std::vector<std::string>({"3 0 2"}));
  // What was read saves as a .vec that reads again.
  const std::string vec = (m_folder / "nan.vec").string();
  ASSERT_EQ(CadFileSaveAs(drawing, 0, vec.c_str()), 1) << CadGetLastError();
  EXPECT_EQ(CadFileOpen(drawing, 0, vec.c_str()), 1) << CadGetLastError();
  CadDelete(drawing);
}

// Layer names outside ASCII are read in the file's encoding, the same for the layer table and the
// entities: one layer, with the table's colour, holds the entities.
TEST_F(DxfFiles, LayerNamesAreReadInTheDrawingsEncoding) {
  struct Case {
    const char* name;
    std::string version, codePage, layer, expected;
  };
  const Case cases[] = {
      {"code page 1252", "AC1015", "ANSI_1252", "\xC1rea \x80", "Área €"},
      {"no code page", "AC1009", "", "\xC1rea", "Área"},
      {"code page 1251", "AC1015", "ANSI_1251", "\xC1\xE5\xF0\xE5\xE3", "Берег"},
      {"UTF-8 from AutoCAD 2007 on", "AC1021", "ANSI_1252", "Área 中", "Área 中"},
  };
  for (const Case& c : cases) {
    DxfText d;
    d(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, c.version);
    if (!c.codePage.empty()) d(9, "$DWGCODEPAGE")(3, c.codePage);
    d(0, "ENDSEC")(0, "SECTION")(2, "TABLES")(0, "TABLE")(2, "LAYER")(70, "1").Layer(c.layer, 3)(0, "ENDTAB");
    d(0, "ENDSEC")(0, "SECTION")(2, "ENTITIES")(0, "LINE")(8, c.layer)(10, "0")(20, "0")(30, "0")(11, "1")(
        21, "1");
    d(31, "0").Text(c.layer, 0, 0, "1", c.layer);
    const uint64_t drawing = CadCreate();
    ASSERT_EQ(CadFileOpen(drawing, 0, Write("encoding.dxf", d.End()).c_str()), 1)
        << c.name << CadGetLastError();
    EXPECT_EQ(LayerNames(drawing), std::vector<std::string>({"0", c.expected})) << c.name;
    EXPECT_EQ(CadLayerGetColor(CadGetLayerByName(drawing, c.expected.c_str())), 3) << c.name;
    EXPECT_EQ(Entities(drawing, c.expected.c_str()).size(), 2u) << c.name;
    char text[64] = {};
    CadTextGetString(CadGetNextEntity(drawing, CadGetFirstEntity(drawing)), text, sizeof text);
    EXPECT_EQ(std::string(text), c.expected) << c.name;
    CadDelete(drawing);
  }
}

TEST_F(DxfFiles, R2000LayersFollowTheLayerTableNotTheEntities) {
  const uint64_t drawing = CadCreate();
  ASSERT_EQ(CadFileOpen(drawing, 0, Write("r2000.dxf", R2000Drawing()).c_str()), 1) << CadGetLastError();
  EXPECT_EQ(LayerNames(drawing), std::vector<std::string>({"0", "South", "East"}));
  EXPECT_EQ(Entities(drawing, "East"), std::vector<std::string>({"3 1 4"}));
  EXPECT_EQ(Entities(drawing, "South"), std::vector<std::string>({"3 0 3", "3 1 3"}));
  EXPECT_EQ(CadLayerGetColor(CadGetLayerByName(drawing, "East")), 30);
  CadDelete(drawing);
}

TEST_F(DxfFiles, AModelDrawingIsWrittenWithEveryKindOfEntity) {
  const uint64_t drawing = CadCreate();
  const uint64_t tiles = CadAddLayer(drawing, "Tiles", CadSeekColor(CadRGB(1, 2, 3)), 0xEE6BA7FD, -3);
  CadAddLayer(drawing, "Empty", 4, 0xEE6BA7FD, -3);
  const int id = CadLayerGetID(tiles);
  const uint64_t label = CadAddText(drawing, "12_-4", 50, 60, 3.0);
  CadTextPutAlign(label, kCadAlignCenter);
  CadEntityPutLayerID(label, drawing, id);
  const uint64_t rect = CadAddRect(drawing, 50, 60, 0, 40, 20, 0);
  CadEntityPutLayerID(rect, drawing, id);
  CadEntityPutColor(rect, 3);
  CadAddCircle(drawing, 0, 0, 0, 5);
  CadAddImagePlace(drawing, 101, 10, 10, 0, 0, 0, 1);  // no DXF form: left out
  const uint64_t turned = CadAddText(drawing, "East", 10, 20, 2.0);
  CadTextPutAngle(turned, M_PI / 6);
  CadEntityPutColor(CadAddPoint(drawing, 7, 8, 9), 1);
  const std::string path = (m_folder / "model.dxf").string();
  ASSERT_EQ(CadFileSaveAs(drawing, 0, path.c_str()), 1) << CadGetLastError();

  const uint64_t copy = CadCreate();
  ASSERT_EQ(CadFileOpen(copy, 0, path.c_str()), 1) << CadGetLastError();
  EXPECT_EQ(LayerNames(copy), std::vector<std::string>({"0", "Tiles", "Empty"}));
  EXPECT_EQ(CadGetColorRGB(CadLayerGetColor(CadGetLayerByName(copy, "Tiles"))), CadRGB(1, 2, 3));
  const uint64_t copiedTiles = CadGetLayerByName(copy, "Tiles");
  const uint64_t text = CadLayerGetFirstEntity(copy, copiedTiles);
  ASSERT_EQ(CadEntityGetType(text), kCadEntText);
  EXPECT_EQ(CadTextGetAlign(text), kCadAlignCenter);
  double l, b, r, t;
  CadEntityGetExtents(text, &l, &b, &r, &t);
  EXPECT_DOUBLE_EQ((b + t) / 2, 60);
  const uint64_t outline = CadLayerGetNextEntity(copy, copiedTiles, text);
  EXPECT_EQ(CadPlineGetClosed(outline), 1);
  EXPECT_DOUBLE_EQ(CadPlineGetArea(outline), 800.0);
  EXPECT_EQ(CadEntityGetColor(outline), 3);
  EXPECT_EQ(Entities(copy, "0"), std::vector<std::string>({"3 1 72", "6 0 0", "9 0 1"}));
  const uint64_t zero = CadGetLayerByName(copy, "0");
  const uint64_t copiedTurned = CadLayerGetNextEntity(copy, zero, CadLayerGetFirstEntity(copy, zero));
  EXPECT_NEAR(CadTextGetAngle(copiedTurned), M_PI / 6, 1e-9);
  const uint64_t point = CadLayerGetNextEntity(copy, zero, copiedTurned);
  double x, y, z;
  CadPlineGetVer(point, 0, &x, &y, &z);
  EXPECT_EQ(std::vector<double>({x, y, z}), std::vector<double>({7, 8, 9}));
  EXPECT_EQ(CadEntityGetColor(point), 1);
  CadDelete(copy);
  CadDelete(drawing);
}

// Layer names go into DXF as one value each: what DXF cannot hold is replaced, so that no name
// breaks the file, adds records of its own, or cannot be read back.
TEST_F(DxfFiles, LayerNamesAreWrittenAsDxfHoldsThem) {
  struct Case {
    const char* name;
    std::string layer;
    std::string written;
  };
  const std::string injected = "x\n  0\nLAYER\n  2\nINJECTED\n 70\n0";
  const Case cases[] = {
      {"a newline", "two\nlines", "two_lines"},
      {"records of its own", injected, "x_  0_LAYER_  2_INJECTED_ 70_0"},
      {"characters DXF refuses", "a<b>c/d\\e\"f:g;h?i*j|k=l`m'n\r", "a_b_c_d_e_f_g_h_i_j_k_l_m_n_"},
      {"300 characters", std::string(300, 'L'), std::string(255, 'L')},
      {"the same as another once cut", std::string(256, 'l'), std::string(253, 'l') + "~2"},
      {"the same as another once written", "two_lines", "two_lines~2"},
      {"a character the code page has not (spelt \\U+4E2D)", "north 中 €", "north 中 €"},
      {"kept as it is", "Área 7 (north)", "Área 7 (north)"},
      {"spaces at its ends", " Sp ", "_Sp_"},
      {"a space where it is cut", std::string(254, 's') + " " + std::string(9, 't'),
       std::string(254, 's') + "_"},
  };
  const uint64_t drawing = CadCreate();
  for (const Case& c : cases) {
    const uint64_t layer = CadAddLayer(drawing, c.layer.c_str(), 3, 0xEE6BA7FD, -3);
    ASSERT_NE(layer, 0u) << c.name;
    CadEntityPutLayerID(CadAddCircle(drawing, 0, 0, 0, 1), drawing, CadLayerGetID(layer));
  }
  const std::string path = (m_folder / "names.dxf").string();
  ASSERT_EQ(CadFileSaveAs(drawing, 0, path.c_str()), 1) << CadGetLastError();
  EXPECT_STREQ(CadGetLastLeftOut(), "8 layer names that DXF cannot hold (written changed)");

  const uint64_t copy = CadCreate();
  ASSERT_EQ(CadFileOpen(copy, 0, path.c_str()), 1) << CadGetLastError();
  std::vector<std::string> expected = {"0"};
  for (const Case& c : cases) expected.push_back(c.written);
  EXPECT_EQ(LayerNames(copy), expected);
  for (const Case& c : cases) EXPECT_EQ(Entities(copy, c.written.c_str()).size(), 1u) << c.name;
  CadDelete(copy);
  CadDelete(drawing);
}

// DXF readers take a name without the spaces at its ends, and GDAL gives the entities' layer as it
// stands: however the layer table and the entities spell the name, it is one layer.
TEST_F(DxfFiles, LayerNamesWithSpacesAtTheirEndsNameOneLayer) {
  struct Case {
    const char* name;
    std::string table, entity;
  };
  const Case cases[] = {
      {"both with spaces", " Sp ", " Sp "},
      {"the table's with spaces", "Sp  ", "Sp"},
      {"the entity's with a tab", "Sp", "\tSp"},
  };
  for (const Case& c : cases) {
    DxfText d;
    d(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, "AC1015")(0, "ENDSEC");
    d(0, "SECTION")(2, "TABLES")(0, "TABLE")(2, "LAYER")(70, "1").Layer(c.table, 3)(0, "ENDTAB")(0, "ENDSEC");
    d(0, "SECTION")(2, "ENTITIES")(0, "LINE")(8, c.entity)(10, "0")(20, "0")(30, "0")(11, "1")(21, "1")(31,
                                                                                                        "0");
    const uint64_t drawing = CadCreate();
    ASSERT_EQ(CadFileOpen(drawing, 0, Write("spaces.dxf", d.End()).c_str()), 1)
        << c.name << CadGetLastError();
    EXPECT_EQ(LayerNames(drawing), std::vector<std::string>({"0", "Sp"})) << c.name;
    EXPECT_EQ(CadLayerGetColor(CadGetLayerByName(drawing, "Sp")), 3) << c.name;
    EXPECT_EQ(Entities(drawing, "Sp"), std::vector<std::string>({"3 0 2"})) << c.name;
    CadDelete(drawing);
  }
}

// GDAL's style strings escape only quotes, and its DXF reader leaves TEXT's \U+XXXX as it stands:
// texts keep their backslashes, and the escapes become the character where the kit can hold it.
TEST_F(DxfFiles, TextsAreKeptAsTheDrawingHoldsThem) {
  struct Case {
    const char* name;
    std::string text, expected;
    bool mtext;
  };
  const Case cases[] = {
      {"a path", R"(C:\temp\new)", R"(C:\temp\new)", false},
      {"a Unicode escape", R"(caf\U+00E9 \U+20ac)", "café €", false},
      {"a code of MTEXT in a TEXT", R"(a\Pb)", R"(a\Pb)", false},
      {"a quote after a backslash", R"(x\"y)", R"(x\"y)", false},
      {"a backslash at the end", R"(C:\temp\)", R"(C:\temp\)", false},
      {"escapes of no character the kit holds", R"(\U+0000 \U+D800 \U+12)", R"(\U+0000 \U+D800 \U+12)",
       false},
      {"a Unicode escape in an MTEXT", R"(caf\U+00E9)", "café", true},
      {"a caret that is no control code", "m^2 x^y", "m^2 x^y", false},
      {"a caret that is no control code in an MTEXT", "m^2", "m^2", true},
      {"carets of control codes", "a^Ib^ c", "a\tb^c", false},
      {"a character beyond U+FFFF", R"(\U+D83D\U+DE00 \U+d834\U+dd1e)", "\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E",
       false},
  };
  DxfText d;
  d.Begin("AC1015");
  double x = 0;
  for (const Case& c : cases) {
    if (c.mtext)
      d(0, "MTEXT")(8, "Labels")(100, "AcDbEntity")(100, "AcDbMText")(10, DxfText::Number(x))(20, "0")(
          30, "0")(40, "2.5")(1, c.text);
    else
      d.Text("Labels", x, 0, "2.5", c.text, "30");
    x += 100;
  }
  const uint64_t drawing = CadCreate();
  ASSERT_EQ(CadFileOpen(drawing, 0, Write("texts.dxf", d.End()).c_str()), 1) << CadGetLastError();
  const std::string copyPath = (m_folder / "copy.dxf").string();
  ASSERT_EQ(CadFileSaveAs(drawing, 0, copyPath.c_str()), 1) << CadGetLastError();
  const uint64_t copy = CadCreate();
  ASSERT_EQ(CadFileOpen(copy, 0, copyPath.c_str()), 1) << CadGetLastError();
  for (const uint64_t read : {drawing, copy}) {
    uint64_t e = CadGetFirstEntity(read);
    for (const Case& c : cases) {
      ASSERT_NE(e, 0u) << c.name;
      char text[64] = {};
      CadTextGetString(e, text, sizeof text);
      EXPECT_EQ(std::string(text), c.expected) << c.name << (read == copy ? " (written and read again)" : "");
      if (!c.mtext) {
        EXPECT_NEAR(CadTextGetAngle(e), M_PI / 6, 1e-9) << c.name;
      }
      e = CadGetNextEntity(read, e);
    }
  }
  CadDelete(copy);
  CadDelete(drawing);
}

// Some programs write their entities in several ENTITIES sections: every one is read, and a
// damaged line in a later one is named by its own number.
TEST_F(DxfFiles, EveryEntitiesSectionIsRead) {
  const std::string lf = SeveralEntitiesSectionsDrawing();
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::pair<const char*, std::string> variants[] = {{"LF", lf}, {"CR LF", crlf}};
  for (const auto& [name, text] : variants) {
    const uint64_t drawing = CadCreate();
    ASSERT_EQ(CadFileOpen(drawing, 0, Write("sections.dxf", text).c_str()), 1) << name << CadGetLastError();
    EXPECT_STREQ(CadGetLastLeftOut(), "1 SHAPE entity that the DXF reader does not read") << name;
    EXPECT_EQ(CadGetEntityCount(drawing), 6) << name;
    EXPECT_EQ(Entities(drawing, "Labels"), std::vector<std::string>({"6 0 0", "6 0 0"})) << name;
    EXPECT_EQ(Entities(drawing, "Walls"), std::vector<std::string>({"3 0 2", "3 0 2", "3 1 3"})) << name;
    EXPECT_EQ(Entities(drawing, "Posts"), std::vector<std::string>({"3 0 2"})) << name;

    // Cut after the group code of the last vertex's x.
    const std::string cut = text.substr(0, text.find('\n', text.rfind("\n10") + 1) + 1);
    const std::string path = Write("cut.dxf", cut);
    EXPECT_EQ(CadFileOpen(drawing, 0, path.c_str()), 0) << name;
    EXPECT_EQ(CadGetLastError(), path + ": the drawing is damaged: it cannot be read at line " +
                                     std::to_string(std::count(cut.begin(), cut.end(), '\n')))
        << name;
    CadDelete(drawing);
  }
}

// DXF writers put spaces before numbers and write signs and exponents; some files start with a
// byte-order mark.
TEST_F(DxfFiles, NumbersAsDxfWritersSpellThemAreRead) {
  DxfText d;
  d.Begin()(0, "LINE")(8, "Roads")(10, "   1.5")(20, "+2")(30, "0")(11, "1e1")(21, "7.")(31, "-.5");
  const uint64_t drawing = CadCreate();
  ASSERT_EQ(CadFileOpen(drawing, 0, Write("numbers.dxf", "\xEF\xBB\xBF" + d.End()).c_str()), 1)
      << CadGetLastError();
  ASSERT_EQ(CadGetEntityCount(drawing), 1);
  std::vector<double> read;
  for (int i = 0; i < 2; ++i) {
    double x, y, z;
    CadPlineGetVer(CadGetFirstEntity(drawing), i, &x, &y, &z);
    read.insert(read.end(), {x, y, z});
  }
  EXPECT_EQ(read, std::vector<double>({1.5, 2, 0, 10, 7, -0.5}));
  CadDelete(drawing);
}

TEST_F(DxfFiles, FillsRastersAndPicturesThatDxfCannotHoldAreListed) {
  const uint64_t drawing = CadCreate();
  const uint64_t area = CadAddRect(drawing, 50, 50, 0, 4, 2, 0);
  CadEntityPutFilled(area, 1);
  CadEntityPutFilled(CadAddCircle(drawing, 0, 0, 0, 1), 1);
  CadAddImagePlace(drawing, 101, 10, 10, 0, 0, 0, 1);
  CadAddImagePlace(drawing, 102, 10, 10, 0, 0, 0, 1);
  const std::string path = (m_folder / "fills.dxf").string();
  ASSERT_EQ(CadFileSaveAs(drawing, 0, path.c_str()), 1) << CadGetLastError();
  EXPECT_STREQ(CadGetLastLeftOut(),
               "2 fills (written as their outlines)\n2 placed rasters (DXF has no form for them)");

  const uint64_t copy = CadCreate();
  ASSERT_EQ(CadFileOpen(copy, 0, path.c_str()), 1) << CadGetLastError();
  EXPECT_EQ(Entities(copy, "0"), std::vector<std::string>({"3 1 4", "3 1 72"}));
  EXPECT_DOUBLE_EQ(CadPlineGetArea(CadGetFirstEntity(copy)), 8.0);
  CadDelete(copy);
  CadDelete(drawing);
}

TEST_F(DxfFiles, DamagedOrForeignFilesAreRefused) {
  const std::string good = R2000Drawing();
  struct Case {
    const char* name;
    std::string text;
    std::string reason;
  };
  // The same drawing with CR LF line ends, cut right after the CR that ends a value.
  std::string crlf;
  for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string cutAfterCr =
      crlf.substr(0, crlf.find("LWPOLYLINE") + std::string("LWPOLYLINE").size() + 1);
  // A line whose numbers are damaged where `from` stands: the group code or value `bad`.
  const std::string line =
      DxfText().Begin()(0, "LINE")(8, "Roads")(10, "1")(20, "2")(30, "0")(11, "5")(21, "6")(31, "0").End();
  const auto damaged = [&](const std::string& from, const std::string& bad) {
    std::string text = line;
    const size_t at = text.find(from);
    text.replace(at, from.size(), bad);
    const long number = std::count(text.begin(), text.begin() + static_cast<long>(at), '\n') + 1;
    return std::make_pair(text,
                          "the drawing is damaged: it cannot be read at line " + std::to_string(number));
  };
  const auto letterO = damaged("1\n20", "1O\n20"), comma = damaged("5\n21", "5,5\n21"),
             code = damaged("11\n5", "abc\n5");
  const Case cases[] = {
      {"a coordinate written 1O", letterO.first, letterO.second},
      {"a coordinate with a decimal comma", comma.first, comma.second},
      {"a group code abc", code.first, code.second},
      {"a binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "SECTION",
       "a binary DXF drawing: binary DXF files are not read: save the drawing as ASCII DXF"},
      {"empty", "", "not a DXF drawing"},
      {"not a drawing", "hello world\n", "not a DXF drawing"},
      {"a .vec file named .dxf", std::string("VECDRAW\x1a\x01\0\0\0", 12), "not a DXF drawing"},
      {"cut inside the entities", good.substr(0, good.find("LWPOLYLINE") + 40),
       "the drawing is damaged: it cannot be read at line 66"},
      {"a number where a code should be", good.substr(0, good.find("LWPOLYLINE")) + "LINE\n8\nA\nten\n",
       "the drawing is damaged: it cannot be read at line 63"},
      {"CR LF lines cut after a CR", cutAfterCr, "the drawing is damaged: it cannot be read at line 61"},
  };
  for (const Case& c : cases) {
    const uint64_t drawing = CadCreate();
    const std::string path = Write("bad.dxf", c.text);
    EXPECT_EQ(CadFileOpen(drawing, 0, path.c_str()), 0) << c.name;
    EXPECT_EQ(CadGetLastError(), path + ": " + c.reason) << c.name;
    EXPECT_EQ(CadGetEntityCount(drawing), 0) << c.name;
    EXPECT_EQ(CadGetLayerCount(drawing), 1) << c.name;
    CadDelete(drawing);
  }
  const uint64_t drawing = CadCreate();
  EXPECT_EQ(CadFileOpen(drawing, 0, (m_folder / "missing.dwg").string().c_str()), 0);
  CadDelete(drawing);
}

// GDAL's DWG reader reads release R2000 only: other releases are named in the failure, and an
// R2000 file that cannot be read is damaged, in the kit's words only (the reader's own complaints
// stay off standard error).
TEST_F(DxfFiles, DwgFilesOfOtherReleasesOrDamagedAreRefusedWithTheReason) {
  const fs::path sample = quivane::testing::DataPath("cad/sample_2000.dwg");
  if (sample.empty()) GTEST_SKIP() << "cad/sample_2000.dwg missing from the test data";
  const std::string bytes = quivane::testing::FileContent(sample);
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"R2004", "AC1018" + bytes.substr(6),
       "a DWG drawing of version R2004: DWG files are read in version R2000 only: save the drawing as DXF"},
      {"R2018", "AC1032" + bytes.substr(6),
       "a DWG drawing of version R2018: DWG files are read in version R2000 only: save the drawing as DXF"},
      {"R14", "AC1014" + bytes.substr(6),
       "a DWG drawing of version R14: DWG files are read in version R2000 only: save the drawing as DXF"},
      {"a release to come", "AC1099" + bytes.substr(6),
       "a DWG drawing of version AC1099: DWG files are read in version R2000 only: save the drawing as DXF"},
      {"R2000 cut short", bytes.substr(0, 3000), "the DWG drawing is damaged: it cannot be read"},
      {"header checksum", DwgWithSectionByteChanged(bytes, 0, 21),
       "the DWG drawing is damaged: it cannot be read"},
      {"header end mark", DwgWithSectionByteChanged(bytes, 0, 511),
       "the DWG drawing is damaged: it cannot be read"},
      {"classes checksum", DwgWithSectionByteChanged(bytes, 1, 20),
       "the DWG drawing is damaged: it cannot be read"},
      {"object map checksum", DwgWithSectionByteChanged(bytes, 2, 5),
       "the DWG drawing is damaged: it cannot be read"},
      {"not a drawing", "hello world", "not a DWG drawing"},
  };
  for (const Case& c : cases) {
    const uint64_t drawing = CadCreate();
    const std::string path = Write("other.dwg", c.bytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CadFileOpen(drawing, 0, path.c_str()), 0) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_EQ(CadGetLastError(), path + ": " + c.reason) << c.name;
    CadDelete(drawing);
  }
}

// GDAL's DWG reader drops some kinds of entity without a word and stops at the first of a kind it
// does not know, so every DWG read says what it may have left out; the DXF twin is read whole.
TEST_F(DxfFiles, EveryDwgReadSaysWhatTheReaderDoesNotRead) {
  const std::string note =
      "an unknown number of entities that the DWG reader does not read: hatches, 2-D polylines of the old "
      "form, 3-D solids, tolerances, and every entity from the first trace, dimension, leader, region, table "
      "or other entity of a kind it does not know to the end of the drawing; the drawing saved as DXF holds "
      "them all";
  const struct {
    const char* file;
    std::string leftOut;
  } cases[] = {
      {"cad/sample_2000.dwg", note},
      // An infinite line, and a spline of which the reader gives no point.
      {"cad/example_2000.dwg", "2 entities that the DWG reader reads without their geometry\n" + note},
      {"cad/sample_2000.dxf", ""},
  };
  for (const auto& c : cases) {
    const fs::path path = quivane::testing::DataPath(c.file);
    if (path.empty()) {
      ADD_FAILURE() << c.file << " missing from the test data";
      continue;
    }
    const uint64_t drawing = CadCreate();
    EXPECT_EQ(CadFileOpen(drawing, 0, path.string().c_str()), 1) << c.file << ": " << CadGetLastError();
    EXPECT_EQ(CadGetLastLeftOut(), c.leftOut) << c.file;
    CadDelete(drawing);
  }
}

// The same small drawing as DXF and as DWG, from another CAD program: layers "0" and "Tavolo 1";
// on "Tavolo 1" a circle, a text, a closed polyline of four vertices (100 x 140) and a line.
TEST_F(DxfFiles, RealDxfAndDwgDrawingsReadAlike) {
  const fs::path dxf = quivane::testing::DataPath("cad/sample_2000.dxf");
  const fs::path dwg = quivane::testing::DataPath("cad/sample_2000.dwg");
  if (dxf.empty() || dwg.empty()) GTEST_SKIP() << "cad/sample_2000.dxf or .dwg missing from the test data";
  for (const fs::path& path : {dxf, dwg}) {
    const uint64_t drawing = CadCreate();
    ASSERT_EQ(CadFileOpen(drawing, 0, path.string().c_str()), 1) << path << ": " << CadGetLastError();
    EXPECT_EQ(LayerNames(drawing), std::vector<std::string>({"0", "Tavolo 1"})) << path;
    const std::vector<std::string> tavolo = Entities(drawing, "Tavolo 1");
    ASSERT_EQ(tavolo.size(), 4u) << path;
    EXPECT_EQ(tavolo[0].substr(0, 4), "3 1 ") << "the circle, as a closed outline: " << path;
    EXPECT_EQ(tavolo[1].substr(0, 1), "6") << "the text: " << path;
    // GDAL 3.6's DWG reader drops the closed flag of light-weight polylines.
    EXPECT_EQ(tavolo[2], path == dxf ? "3 1 4" : "3 0 4") << path;
    EXPECT_EQ(tavolo[3], "3 0 2") << "the line: " << path;
    CadDelete(drawing);
  }
}

TEST_F(DxfFiles, ARealR12DrawingKeepsItsLayerTableOrder) {
  const fs::path path = quivane::testing::DataPath("cad/example_r12.dxf");
  if (path.empty()) GTEST_SKIP() << "cad/example_r12.dxf missing from the test data";
  const uint64_t drawing = CadCreate();
  ASSERT_EQ(CadFileOpen(drawing, 0, path.string().c_str()), 1) << CadGetLastError();
  EXPECT_EQ(LayerNames(drawing),
            std::vector<std::string>({"0", "TAVOLO_2", "TAVOLO_3", "DEFPOINTS", "ADSK_SYSTEM_LIGHTS"}));
  EXPECT_GT(CadGetEntityCount(drawing), 50);
  CadDelete(drawing);
}

}  // namespace

namespace {

// A polyline of the points with the bulges (the arc from each point to the next), on layer
// `layer`: LWPOLYLINE, or R12 POLYLINE with VERTEX records; in the plane, or in an object
// coordinate system tilted by the extrusion "210/220/230".
std::string BulgedPolyline(bool lightweight, const std::string& layer, int flags,
                           const std::vector<std::pair<double, double>>& points,
                           const std::vector<double>& bulges, const std::string& extrusion = "") {
  DxfText d;
  std::vector<std::string> tilt;
  for (size_t at = 0; !extrusion.empty() && at != std::string::npos;) {
    const size_t next = extrusion.find(' ', at);
    tilt.push_back(extrusion.substr(at, next == std::string::npos ? next : next - at));
    at = next == std::string::npos ? next : next + 1;
  }
  auto extrude = [&] {
    if (!tilt.empty()) d(210, tilt[0])(220, tilt[1])(230, tilt[2]);
  };
  if (lightweight) {
    d(0, "LWPOLYLINE")(8, layer)(100, "AcDbEntity")(100, "AcDbPolyline")(90, std::to_string(points.size()));
    d(70, std::to_string(flags));
    for (size_t i = 0; i < points.size(); ++i) {
      d(10, DxfText::Number(points[i].first))(20, DxfText::Number(points[i].second));
      if (bulges[i] != 0.0) d(42, std::to_string(bulges[i]));
    }
    extrude();
    return d.Content();
  }
  d(0, "POLYLINE")(8, layer)(66, "1")(10, "0")(20, "0")(30, "0")(70, std::to_string(flags));
  extrude();
  for (size_t i = 0; i < points.size(); ++i) {
    d(0, "VERTEX")(8, layer)(10, DxfText::Number(points[i].first));
    d(20, DxfText::Number(points[i].second))(30, "0");
    if (bulges[i] != 0.0) d(42, std::to_string(bulges[i]));
  }
  return d(0, "SEQEND")(8, layer).Content();
}

}  // namespace

// A closed polyline whose closing segment is an arc comes from GDAL as a line whose computed last
// point misses the first by a rounding error: it stays closed, in the plane and tilted, while a
// polyline that stops short of its start stays open.
TEST_F(DxfFiles, ClosedPolylinesEndingInAnArcStayClosed) {
  // A slot (two half circles), a plate with a rounded corner closing it, and a gear-like tooth.
  const std::vector<std::pair<double, double>> slot = {{1.3, 2.7}, {7.1, 2.7}},
                                               plate = {{0.1, 0.3}, {10.7, 0.3}, {10.7, 5.9}},
                                               tooth = {{12.3, 4.1}, {13.7, 4.1}, {13.7, 6.3}, {12.3, 6.3}};
  const struct {
    const char* name;
    const std::vector<std::pair<double, double>>& points;
    std::vector<double> bulges;
    int flags;
    const char* extrusion;
    int closed;
  } cases[] = {
      {"a slot", slot, {1, 1}, 1, "", 1},
      {"a plate closed by a quarter arc", plate, {0, 0, 0.4142135623730951}, 1, "", 1},
      {"a tooth of arcs", tooth, {0.3, -0.2, 0.3, -0.2}, 1, "", 1},
      {"a tilted plate", plate, {0, 0, 0.4142135623730951}, 1, "0.0 0.6 0.8", 1},
      {"a tilted slot", slot, {1, 1}, 1, "0.48 -0.6 0.64", 1},
      {"a mirrored tooth", tooth, {0.3, -0.2, 0.3, -0.2}, 1, "0 0 -1", 1},
      {"an open arc stopping short of its start", plate, {0, 0, 0.4}, 0, "", 0},
  };
  for (const bool lightweight : {true, false}) {
    DxfText d;
    d.Begin(lightweight ? "AC1015" : "AC1009");
    std::string entities = d.Content();
    for (const auto& c : cases)
      entities += BulgedPolyline(lightweight, c.name, c.flags, c.points, c.bulges, c.extrusion);
    entities += DxfText().End();
    const uint64_t drawing = CadCreate();
    ASSERT_EQ(CadFileOpen(drawing, 0, Write("bulges.dxf", entities).c_str()), 1) << CadGetLastError();
    for (const auto& c : cases) {
      const uint64_t e = CadLayerGetFirstEntity(drawing, CadGetLayerByName(drawing, c.name));
      ASSERT_NE(e, 0u) << c.name;
      EXPECT_EQ(CadPlineGetClosed(e), c.closed) << c.name << (lightweight ? " (LWPOLYLINE)" : " (POLYLINE)");
    }
    CadDelete(drawing);
  }
}

namespace {

// `unit` repeated to at least `length` bytes.
std::string Repeated(const std::string& unit, size_t length) {
  std::string text;
  while (text.size() < length) text += unit;
  return text;
}

}  // namespace

// Every text the kit holds is written to DXF and read back byte for byte: DXF's braces, escapes,
// carets and percent codes are written so that they read as themselves, spaces at the ends stay,
// characters beyond U+FFFF come back whole, and a long text is cut into the file's chunks of 250
// bytes between its escapes, never inside one.
TEST_F(DxfFiles, EveryTextComesBackFromDxfByteForByte) {
  std::vector<std::pair<std::string, std::string>> cases = {
      {"braces", "Lot {A}"},
      {"a closing brace", "x}y"},
      {"spaces at the ends", "  lead and trail "},
      {"one space", " "},
      {"backslashes", R"(C:\temp\new\)"},
      {"DXF's escapes written out", R"(\U+00E9 \P \~ \\ \{)"},
      {"carets", "m^2 ^J ^ ^^"},
      {"percent codes", "%%c 50%% %%%d %%P%"},
      {"characters beyond U+FFFF", "\xF0\x9F\x98\x80 smile \xF0\x9D\x84\x9E"},
      {"characters of code page 1252 and beyond", "caf\xC3\xA9 \xE2\x82\xAC \xCE\x9B\xCE\x91"},
      {"new lines and tabs", "a\nb\n\nc\td"},
      {"a new line at the end", "last\n"},
      {"non-breaking spaces", "dolor\xC2\xA0sit"},
  };
  // About 1 000 characters with an escape at every place a chunk may end.
  for (const std::string unit :
       {"a{", "ab}", "\\", "dolor sit ", "x^", "\xF0\x9F\x98\x80", "\xC3\xA9z", "\n\n", "%%c", "ab\t"})
    cases.push_back({"long, of \"" + unit + "\"", Repeated(unit, 1000)});
  const uint64_t drawing = CadCreate();
  double y = 0;
  for (const auto& c : cases) CadAddText(drawing, c.second.c_str(), 0, y += 10, 2.5);
  const std::string path = (m_folder / "texts.dxf").string();
  ASSERT_EQ(CadFileSaveAs(drawing, 0, path.c_str()), 1) << CadGetLastError();
  const uint64_t copy = CadCreate();
  ASSERT_EQ(CadFileOpen(copy, 0, path.c_str()), 1) << CadGetLastError();
  EXPECT_STREQ(CadGetLastLeftOut(), "");
  uint64_t e = CadGetFirstEntity(copy);
  for (const auto& c : cases) {
    ASSERT_NE(e, 0u) << c.first;
    std::string text(4096, '\0');
    text.resize(static_cast<size_t>(std::max(CadTextGetString(e, text.data(), 4096), 0)));
    text.resize(std::strlen(text.c_str()));
    EXPECT_EQ(text, c.second) << c.first;
    e = CadGetNextEntity(copy, e);
  }
  CadDelete(copy);
  CadDelete(drawing);
}

namespace {

// What a child process said and how it ended; it may grow its address space by `room` bytes and
// is ended after a minute.
struct BoundedRun {
  int status = -1;
  std::string said;
};
BoundedRun RunBounded(const std::function<std::string()>& work, size_t room) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
#if !defined(__SANITIZE_ADDRESS__)  // AddressSanitizer needs address space beyond any such bound
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + room;
    const rlimit bound{limit, limit};
    setrlimit(RLIMIT_AS, &bound);
#else
    (void)room;
#endif
    alarm(60);
    try {
      const std::string said = work();
      const ssize_t written = write(pipeEnds[1], said.data(), said.size());
      _exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
    } catch (...) {
      _exit(2);  // out of memory
    }
  }
  close(pipeEnds[1]);
  BoundedRun run;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    run.said.append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  waitpid(child, &run.status, 0);
  return run;
}

}  // namespace

// What a drawing expands into, its blocks inserted in place, is bounded: a few KB of nested
// blocks (inserted, or drawing a dimension), one insertion as a huge array, or an array of a
// polyline of many vertices, are refused before they take the memory they would need, while an
// array of real size is read whole.
TEST_F(DxfFiles, WhatADrawingExpandsIntoIsBounded) {
  const std::string entities = "the drawing expands to more than 5000000 entities",
                    vertices = "the drawing expands to more than 20000000 vertices";
  const struct {
    const char* name;
    std::string text;
    const std::string& refusal;
  } cases[] = {
      {"ten levels of ten insertions", BlockBomb(10, 10), entities},
      {"an array of 3 000 x 3 000", BlockArray(3000, 3000), entities},
      {"dimensions drawn by eight levels of ten insertions", BlockBomb(8, 10, "DIMENSION"), entities},
      {"a polyline of 5 000 vertices in an array of 100 x 100", BlockArray(100, 100, 5000), vertices},
  };
  for (const auto& c : cases) {
    const std::string path = Write("bomb.dxf", c.text);
    const BoundedRun run = RunBounded(
        [&] {
          const uint64_t drawing = CadCreate();
          const int read = CadFileOpen(drawing, 0, path.c_str());
          return std::to_string(read) + " " + CadGetLastError();
        },
        size_t{512} << 20);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << c.name << ": status " << run.status;
    EXPECT_EQ(run.said, "0 " + path + ": " + c.refusal) << c.name;
  }
  const uint64_t drawing = CadCreate();
  ASSERT_EQ(CadFileOpen(drawing, 0, Write("array.dxf", BlockArray(100, 50)).c_str()), 1) << CadGetLastError();
  EXPECT_EQ(CadGetEntityCount(drawing), 5000);
  double left, bottom, right, top;
  CadGetExtents(drawing, &left, &bottom, &right, &top);
  EXPECT_EQ(std::vector<double>({left, bottom, right, top}), std::vector<double>({0, 0, 198, 148}));
  CadDelete(drawing);
}

// A drawing within the bounds that needs more memory than there is fails like a damaged one,
// and the program goes on.
TEST_F(DxfFiles, ADrawingBeyondTheMemoryFailsCleanly) {
  const std::string path = Write("array.dxf", BlockArray(2000, 2000));
  const BoundedRun run = RunBounded(
      [&] {
        const uint64_t drawing = CadCreate();
        const int read = CadFileOpen(drawing, 0, path.c_str());
        return std::to_string(read) + " " + CadGetLastError() + " " +
               std::to_string(CadGetEntityCount(drawing));
      },
      size_t{128} << 20);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "status " << run.status;
  EXPECT_EQ(run.said, "0 " + path + ": not enough memory to read the drawing 0");
}

// A block that inserts itself, directly or through another, is read as GDAL reads it (not
// again within itself), and what that leaves out is said.
TEST_F(DxfFiles, BlocksInsertedWithinThemselvesAreSaidLeftOut) {
  auto block = [](DxfText& d, const std::string& name, const std::string& inserted) {
    d(0, "BLOCK")(8, "0")(2, name)(70, "0")(10, "0")(20, "0")(30, "0")(3, name);
    d(0, "LINE")(8, "0")(10, "0")(20, "0")(30, "0")(11, "1")(21, "1")(31, "0");
    for (int i = 0; i < 2; ++i) d(0, "INSERT")(8, "0")(2, inserted)(10, "0")(20, "0")(30, "0");
    d(0, "ENDBLK")(8, "0");
  };
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> blocks;  // each block and the one it inserts
  } cases[] = {
      {"a block inserting itself", {{"SELF", "SELF"}}},
      {"two blocks inserting each other", {{"A", "B"}, {"B", "A"}}},
  };
  for (const auto& c : cases) {
    DxfText d;
    d(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, "AC1009")(0, "ENDSEC")(0, "SECTION")(2, "BLOCKS");
    for (const auto& b : c.blocks) block(d, b.first, b.second);
    d(0, "ENDSEC")(0, "SECTION")(2, "ENTITIES");
    d(0, "INSERT")(8, "L")(2, c.blocks.front().first)(10, "0")(20, "0")(30, "0");
    const uint64_t drawing = CadCreate();
    ASSERT_EQ(CadFileOpen(drawing, 0, Write("recursive.dxf", d.End()).c_str()), 1)
        << c.name << ": " << CadGetLastError();
    EXPECT_GT(CadGetEntityCount(drawing), 0) << c.name;
    EXPECT_STREQ(CadGetLastLeftOut(), "2 insertions of blocks within themselves") << c.name;
    CadDelete(drawing);
  }
}

// What the drawing draws open stays open however near its end comes to its start, wherever the
// polyline lies and whatever else the drawing holds; one that returns exactly to its start is
// read closed, as it always was.
TEST_F(DxfFiles, OpenPolylinesStayOpen) {
  const struct {
    const char* name;
    double gap;   // between the last vertex and the first
    double at;    // where the polyline lies in x
    double farX;  // a point elsewhere in the drawing, when not 0
    int closed;
  } cases[] = {
      {"a gap of 0.5", 0.5, 0, 0, 0},
      {"a gap of 0.5, a point at 1e12", 0.5, 0, 1e12, 0},
      {"a gap of 0.004 at 5e6", 0.004, 5e6, 0, 0},
      {"a gap of 1e-6 at 5e6", 1e-6, 5e6, 0, 0},
      {"no gap", 0.0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    DxfText d;
    d.Begin().Polyline("L", false, {{c.at, 0}, {c.at + 10, 0}, {c.at + 10, 10}, {c.at, 10}, {c.at, c.gap}});
    if (c.farX != 0) d(0, "POINT")(8, "Far")(10, DxfText::Number(c.farX))(20, "0")(30, "0");
    const uint64_t drawing = CadCreate();
    ASSERT_EQ(CadFileOpen(drawing, 0, Write("open.dxf", d.End()).c_str()), 1) << CadGetLastError();
    const uint64_t e = CadLayerGetFirstEntity(drawing, CadGetLayerByName(drawing, "L"));
    ASSERT_NE(e, 0u) << c.name;
    EXPECT_EQ(CadPlineGetClosed(e), c.closed) << c.name;
    CadDelete(drawing);
  }
}

// A text aligned by its second point (right, centre, middle) stands there. Seen from below (the
// extrusion 0, 0, -1 of mirrored texts) that point lies mirrored in x, and the text's letters run
// the other way from it, as the drawing shows them: a right-aligned one begins there, a left one
// ends there; so do texts of blocks inserted mirrored (x scale -1, or seen from below).
TEST_F(DxfFiles, AlignedTextsStandAtTheirAlignmentPoint) {
  enum How { kText, kBlockScaledByMinusOne, kBlockSeenFromBelow };
  const struct {
    const char* name;
    const char* align;
    const char* vertical;  // 73, when given
    bool mirrored;
    double anchorX;  // where the text's anchor (its right, centre or left end) lies
    int kitAlign;
    How how;
  } cases[] = {
      {"right", "2", nullptr, false, 600, kCadAlignRightBottom, kText},
      {"left, with a second point", "0", nullptr, false, 100, kCadAlignLeftBottom, kText},
      {"mirrored right", "2", nullptr, true, -600, kCadAlignLeftBottom, kText},
      {"mirrored right at the bottom", "2", "1", true, -600, kCadAlignLeftBottom, kText},
      {"mirrored right in the middle", "2", "2", true, -600, kCadAlignLeftMiddle, kText},
      {"mirrored right at the top", "2", "3", true, -600, kCadAlignLeftTop, kText},
      {"mirrored centre", "1", nullptr, true, -600, kCadAlignCenterBottom, kText},
      {"mirrored middle", "4", "0", true, -600, kCadAlignCenter, kText},
      {"mirrored left", "0", nullptr, true, -100, kCadAlignRightBottom, kText},
      {"a block scaled by -1 in x", "2", nullptr, false, -600, kCadAlignLeftBottom, kBlockScaledByMinusOne},
      {"a block seen from below", "2", nullptr, false, -600, kCadAlignLeftBottom, kBlockSeenFromBelow},
      {"an MTEXT with its direction", nullptr, nullptr, false, 100, kCadAlignLeftBottom, kText},
      {"an attribute aligned at the bottom", nullptr, nullptr, false, 600, kCadAlignLeftBottom, kText},
  };
  DxfText d;
  d(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, "AC1015")(0, "ENDSEC")(0, "SECTION")(2, "BLOCKS");
  d(0, "BLOCK")(8, "0")(2, "LOT")(70, "0")(10, "0")(20, "0")(30, "0")(3, "LOT");
  d(0, "TEXT")(8, "0")(10, "100")(20, "50")(30, "0")(40, "2.5")(1, "Lot 12")(72, "2");
  d(11, "600")(21, "50")(31, "0");
  d(0, "ENDBLK")(8, "0")(0, "ENDSEC")(0, "SECTION")(2, "ENTITIES");
  for (const auto& c : cases) {
    if (!c.align) continue;
    if (c.how != kText) {
      d(0, "INSERT")(8, c.name)(2, "LOT")(10, "0")(20, "0")(30, "0");
      if (c.how == kBlockScaledByMinusOne) d(41, "-1")(42, "1")(43, "1");
      if (c.how == kBlockSeenFromBelow) d(210, "0.0")(220, "0.0")(230, "-1.0");
      continue;
    }
    d(0, "TEXT")(8, c.name)(10, "100")(20, "50")(30, "0")(40, "2.5")(1, "Lot 12")(72, c.align);
    d(11, "600")(21, "50")(31, "0");
    if (c.vertical) d(73, c.vertical);
    if (c.mirrored) d(210, "0.0")(220, "0.0")(230, "-1.0");
  }
  // Seen from below and turned a quarter: its letters run down from its alignment point.
  d(0, "TEXT")(8, "mirrored right, turned")(10, "100")(20, "50")(30, "0")(40, "2.5")(1, "Lot 12")(50, "90");
  d(72, "2")(11, "600")(21, "50")(31, "0")(210, "0.0")(220, "0.0")(230, "-1.0");
  // Written backward (71: 2), right-aligned: it begins at its alignment point; backward and seen
  // from below, it reads from there as any right-aligned text.
  d(0, "TEXT")(8, "backward right")(10, "100")(20, "50")(30, "0")(40, "2.5")(1, "Lot 12")(71, "2");
  d(72, "2")(11, "600")(21, "50")(31, "0");
  d(0, "TEXT")(8, "backward, seen from below")(10, "100")(20, "50")(30, "0")(40, "2.5")(1, "Lot 12")(71, "2");
  d(72, "2")(11, "600")(21, "50")(31, "0")(210, "0.0")(220, "0.0")(230, "-1.0");
  // Seen from below without an alignment group: on the left of its baseline, it ends there.
  d(0, "TEXT")(8, "mirrored, no alignment")(10, "100")(20, "50")(30, "0")(40, "2.5")(1, "Lot 12");
  d(210, "0.0")(220, "0.0")(230, "-1.0");
  // An MTEXT's 11 is the direction of its lines, and its 72 their flow (1: left to right).
  d(0, "MTEXT")(8, "an MTEXT with its direction")(100, "AcDbEntity")(100, "AcDbMText")(10, "100")(20, "50");
  d(30, "0")(40, "2.5")(71, "7")(72, "1")(1, "Lot 12")(11, "1")(21, "0")(31, "0");
  // An attribute keeps its vertical alignment under 74 (here: on the bottom), its field length
  // under 73.
  d(0, "ATTDEF")(8, "an attribute aligned at the bottom")(10, "100")(20, "50")(30, "0")(40, "2.5");
  d(1, "Lot 12")(3, "Lot")(2, "LOT")(70, "0")(73, "0")(72, "0")(11, "600")(21, "50")(31, "0")(74, "1");
  const uint64_t drawing = CadCreate();
  ASSERT_EQ(CadFileOpen(drawing, 0, Write("mirrored.dxf", d.End()).c_str()), 1) << CadGetLastError();
  double left, bottom, right, top;
  for (const auto& c : cases) {
    const uint64_t text = CadLayerGetFirstEntity(drawing, CadGetLayerByName(drawing, c.name));
    ASSERT_NE(text, 0u) << c.name;
    EXPECT_EQ(CadTextGetAlign(text), c.kitAlign) << c.name;
    CadEntityGetExtents(text, &left, &bottom, &right, &top);
    const double anchor = c.kitAlign % 3 == 0 ? left : c.kitAlign % 3 == 2 ? right : (left + right) / 2;
    EXPECT_NEAR(anchor, c.anchorX, 1e-9) << c.name;
  }
  const uint64_t turned =
      CadLayerGetFirstEntity(drawing, CadGetLayerByName(drawing, "mirrored right, turned"));
  CadEntityGetExtents(turned, &left, &bottom, &right, &top);
  EXPECT_NEAR(left, -600, 1e-9);
  EXPECT_NEAR(top, 50, 1e-9);
  EXPECT_LT(bottom, 45);
  for (const auto& backward : {std::make_tuple("backward right", kCadAlignLeftBottom, 600.0),
                               {"backward, seen from below", kCadAlignRightBottom, -600.0}}) {
    const uint64_t text = CadLayerGetFirstEntity(drawing, CadGetLayerByName(drawing, std::get<0>(backward)));
    EXPECT_EQ(CadTextGetAlign(text), std::get<1>(backward)) << std::get<0>(backward);
    CadEntityGetExtents(text, &left, &bottom, &right, &top);
    EXPECT_NEAR(std::get<1>(backward) == kCadAlignLeftBottom ? left : right, std::get<2>(backward), 1e-9)
        << std::get<0>(backward);
  }
  const uint64_t plain =
      CadLayerGetFirstEntity(drawing, CadGetLayerByName(drawing, "mirrored, no alignment"));
  EXPECT_EQ(CadTextGetAlign(plain), kCadAlignRightBottom);
  CadEntityGetExtents(plain, &left, &bottom, &right, &top);
  EXPECT_NEAR(right, -100, 1e-9);
  CadDelete(drawing);
}

// A block may be defined in a BLOCKS section between two ENTITIES sections: its insertions take
// their place like any other, and a damaged line after it is named by its own number.
TEST_F(DxfFiles, BlocksDefinedBetweenEntitiesSectionsAreInserted) {
  DxfText d;
  d(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, "AC1009")(0, "ENDSEC");
  d(0, "SECTION")(2, "ENTITIES")(0, "LINE")(8, "Walls")(10, "0")(20, "0")(30, "0");
  d(11, "10")(21, "0")(31, "0")(0, "ENDSEC");
  d(0, "SECTION")(2, "BLOCKS")(0, "BLOCK")(8, "0")(2, "GATE")(70, "0")(10, "0")(20, "0")(30, "0");
  d(3, "GATE")(0, "LINE")(8, "0")(10, "0")(20, "0")(30, "0")(11, "0")(21, "2")(31, "0")(0, "ENDBLK")(8, "0");
  d(0, "ENDSEC")(0, "SECTION")(2, "ENTITIES");
  for (const char* x : {"20", "30"}) d(0, "INSERT")(8, "Gates")(2, "GATE")(10, x)(20, "0")(30, "0");
  const std::string text = d.End();
  const uint64_t drawing = CadCreate();
  ASSERT_EQ(CadFileOpen(drawing, 0, Write("blocks-between.dxf", text).c_str()), 1) << CadGetLastError();
  EXPECT_STREQ(CadGetLastLeftOut(), "");
  EXPECT_EQ(Entities(drawing, "Walls"), std::vector<std::string>({"3 0 2"}));
  EXPECT_EQ(Entities(drawing, "Gates"), std::vector<std::string>({"3 0 2", "3 0 2"}));

  // Cut after the group code of the last insertion's x.
  const std::string cut = text.substr(0, text.find('\n', text.rfind("\n10\n") + 1) + 1);
  const std::string path = Write("cut.dxf", cut);
  EXPECT_EQ(CadFileOpen(drawing, 0, path.c_str()), 0);
  EXPECT_EQ(CadGetLastError(), path + ": the drawing is damaged: it cannot be read at line " +
                                   std::to_string(std::count(cut.begin(), cut.end(), '\n')));
  CadDelete(drawing);
}

// Layer names with characters outside the file's code page are spelt "\U+XXXX" in DXF, as
// texts are: they read as the characters and are written back in the same spelling.
TEST_F(DxfFiles, LayerNamesWithUnicodeEscapesComeBackAsTheyWere) {
  const std::string escaped = R"(\U+039B\U+0391\U+039F\U+03A3 2)",
                    decoded = "\xCE\x9B\xCE\x91\xCE\x9F\xCE\xA3 2";
  DxfText d;
  d(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, "AC1009")(0, "ENDSEC");
  d(0, "SECTION")(2, "TABLES")(0, "TABLE")(2, "LAYER")(70, "2").Layer("0", 7).Layer(escaped, 4)(0, "ENDTAB");
  d(0, "ENDSEC")(0, "SECTION")(2, "ENTITIES").Polyline(escaped, true, {{0, 0}, {4, 0}, {4, 3}});
  const uint64_t drawing = CadCreate();
  ASSERT_EQ(CadFileOpen(drawing, 0, Write("greek.dxf", d.End()).c_str()), 1) << CadGetLastError();
  EXPECT_EQ(LayerNames(drawing), std::vector<std::string>({"0", decoded}));
  EXPECT_EQ(Entities(drawing, decoded.c_str()), std::vector<std::string>({"3 1 3"}));
  const std::string path = (m_folder / "copy.dxf").string();
  ASSERT_EQ(CadFileSaveAs(drawing, 0, path.c_str()), 1) << CadGetLastError();
  EXPECT_STREQ(CadGetLastLeftOut(), "");
  const std::string written = quivane::testing::FileContent(path);
  EXPECT_NE(written.find("\n  2\n" + escaped + "\n"), std::string::npos);
  EXPECT_NE(written.find("\n  8\n" + escaped + "\n"), std::string::npos);
  const uint64_t copy = CadCreate();
  ASSERT_EQ(CadFileOpen(copy, 0, path.c_str()), 1) << CadGetLastError();
  EXPECT_EQ(LayerNames(copy), LayerNames(drawing));
  EXPECT_EQ(CadLayerGetColor(CadGetLayerByName(copy, decoded.c_str())), 4);
  CadDelete(copy);
  CadDelete(drawing);
}
