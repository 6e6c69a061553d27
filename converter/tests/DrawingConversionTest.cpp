// The converter's conversion through the kit: accepted directions, and failures that leave no
// file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "converter/DrawingConversion.h"
#include "platform/drawing/CCadLeftOut.h"
#include "platform/drawing/tests/DxfFixtures.h"
#include "testing/TemporaryFolder.h"
#include "testing/TestData.h"

namespace {

namespace fs = std::filesystem;

// A drawing with a layer "North" holding one closed polyline.
uint64_t NorthDrawing() {
  const uint64_t drawing = CadCreate();
  const uint64_t layer = CadAddLayer(drawing, "North", 1, 0xEE6BA7FD, -3);
  // CadAddVertex takes no drawing handle, so the vertices gather outside any drawing until
  // CadAddPolyline picks them up. Clearing first keeps points from earlier calls out of this
  // polyline.
  CadClearVertices();
  // A right triangle with legs 10 and 5, so its area is 10 * 5 / 2 = 25. The round-trip test
  // expects that number, so changing a corner means changing it there too.
  for (auto p : {std::make_pair(0.0, 0.0), {10.0, 0.0}, {10.0, 5.0}}) CadAddVertex(p.first, p.second, 0);
  CadEntityPutLayerID(CadAddPolyline(drawing, 0, 1), drawing, CadLayerGetID(layer));
  return drawing;
}

// Fixture that gives each test a folder of its own, filled with two good drawings and four that
// must be refused. A new fixture file must also be added to the names in NewFiles(), or each check
// for zero new files fails.
class Conversion : public testing::Test {
 protected:
  void SetUp() override {
    const uint64_t drawing = NorthDrawing();
    // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on without
    // its input drawings.
    ASSERT_EQ(CadFileSaveAs(drawing, 0, Path("north.vec").c_str()), 1);
    ASSERT_EQ(CadFileSaveAs(drawing, 0, Path("north.dxf").c_str()), 1);
    CadDelete(drawing);
    // The text stops after group code 90, before its value, and has neither ENDSEC nor EOF. That
    // makes it a DXF cut off in the middle of an entity.
    std::ofstream(Path("broken.dxf")) << "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\nNorth\n90\n";
    std::ofstream(Path("bomb.dxf")) << BlockBomb(10, 10);
    // With 8 and 10 as depth and fan-out, nesting gives 10^8 = 100000000 entities, far above the
    // 5000000 that the failure text names, while the file itself stays small.
    std::ofstream(Path("dimensions.dxf")) << BlockBomb(8, 10, "DIMENSION");
    // 100 x 100 copies of 5000 vertices make 50000000 vertices, above the limit of 20000000. The
    // 10000 copies alone stay below the entity limit, so this file reaches the vertex limit and
    // not the other one.
    std::ofstream(Path("vertices.dxf")) << BlockArray(100, 100, 5000);
  }
  std::string Path(const std::string& name) const { return (m_folder / name).string(); }
  // Files in the folder besides the fixtures.
  int NewFiles() const {
    // Each comparison chain yields 0 or 1, so an entry is counted when its name matches none of
    // the fixtures. Temporaries left under another name count as well, and so does a folder
    // created by a conversion. The listing does not descend into subfolders.
    int count = 0;
    for (const auto& entry : fs::directory_iterator(m_folder.Path()))
      count += entry.path().filename() != "north.vec" && entry.path().filename() != "north.dxf" &&
               entry.path().filename() != "broken.dxf" && entry.path().filename() != "bomb.dxf" &&
               entry.path().filename() != "dimensions.dxf" && entry.path().filename() != "vertices.dxf";
    return count;
  }

  quivane::testing::TemporaryFolder m_folder{"wendrix"};
};

// Converts in both directions with extensions in mixed case, then opens each output through the
// kit and measures its polyline, so that an output without the right geometry does not pass.
TEST_F(Conversion, AcceptedDirectionsConvertWhateverTheCase) {
  for (const auto& pair : {std::make_pair("north.dxf", "out.vec"),
                           {"north.DXF", "OUT2.VEC"},
                           {"north.vec", "out.dxf"},
                           {"north.vec", "out3.DxF"}}) {
    // Where file names are case sensitive, north.DXF does not exist until it is copied. Only the
    // round that reads it makes the copy.
    if (std::string(pair.first) == "north.DXF") fs::copy_file(Path("north.dxf"), Path("north.DXF"));
    const DrawingConversion result = ConvertDrawing(Path(pair.first), Path(pair.second), nullptr);
    EXPECT_TRUE(result.converted) << pair.first << " -> " << pair.second << ": " << result.failure;
    const uint64_t drawing = CadCreate();
    ASSERT_EQ(CadFileOpen(drawing, 0, Path(pair.second).c_str()), 1) << pair.second;
    const uint64_t north = CadGetLayerByName(drawing, "North");
    // The polyline is reached through layer "North", so this checks the layer assignment along
    // with the shape. An area of 25 needs all three corners at their places.
    EXPECT_DOUBLE_EQ(CadPlineGetArea(CadLayerGetFirstEntity(drawing, north)), 25.0) << pair.second;
    CadDelete(drawing);
  }
}

// Runs every refused or failing conversion against the same folder. Each case must report failure,
// name the reason, and leave neither the output nor any other new file.
TEST_F(Conversion, EveryFailureLeavesNoFile) {
  struct Case {
    const char* name;
    std::string input, output;
    // A fragment that the failure text must contain, not the whole text, so the wording around it
    // may change.
    const char* failureHolds;
  };
  // The first six cases fail on the pair of extensions, the rest on writing DWG, reading the
  // input, the size limits or the output path. A DWG output gets a different message depending on
  // its input: from .dxf the pair is refused, from .vec the text says that DWG cannot be written.
  const Case cases[] = {
      {"vec to vec", Path("north.vec"), Path("out.vec"), ".vec drawing"},
      {"dxf to dwg", Path("north.dxf"), Path("out.dwg"), ".vec drawing"},
      {"dxf to dxf", Path("north.dxf"), Path("out.dxf"), ".vec drawing"},
      {"no extension", Path("north.dxf"), Path("out"), ".vec drawing"},
      {"a blank after the extension", Path("north.dxf") + " ", Path("out.vec"), ".vec drawing"},
      {"another extension", Path("north.txt"), Path("out.vec"), ".vec drawing"},
      {"vec to dwg: DWG cannot be written", Path("north.vec"), Path("out.dwg"),
       "DWG files cannot be written"},
      {"missing input", Path("missing.dxf"), Path("out.vec"), "missing.dxf"},
      {"damaged input", Path("broken.dxf"), Path("out.vec"), "broken.dxf"},
      {"ten levels of ten blocks", Path("bomb.dxf"), Path("out.vec"), "more than 5000000 entities"},
      {"dimensions drawn by nested blocks", Path("dimensions.dxf"), Path("out.vec"),
       "more than 5000000 entities"},
      {"a polyline of many vertices in an array", Path("vertices.dxf"), Path("out.vec"),
       "more than 20000000 vertices"},
      {"output folder missing", Path("north.dxf"), Path("no/such/folder/out.vec"), "out.vec"},
  };
  for (const Case& c : cases) {
    const DrawingConversion result = ConvertDrawing(c.input, c.output, nullptr);
    EXPECT_FALSE(result.converted) << c.name;
    EXPECT_NE(result.failure.find(c.failureHolds), std::string::npos) << c.name << ": " << result.failure;
    EXPECT_FALSE(fs::exists(c.output)) << c.name;
    // Checked within the loop, so a leftover file is first reported under the case that made it.
    // For the missing output folder it also shows that no folder "no" was created.
    EXPECT_EQ(NewFiles(), 0) << c.name;
  }
}

TEST_F(Conversion, ARealDwgDrawingConvertsToTheKitsFormat) {
  const fs::path dwg = quivane::testing::DataPath("cad/example_2000.dwg");
  // A missing sample skips this test, whereas the table of real drawings further down records a
  // failure for each missing file.
  if (dwg.empty()) GTEST_SKIP() << "cad/example_2000.dwg missing from the test data";
  const DrawingConversion result = ConvertDrawing(dwg.string(), Path("example.vec"), nullptr);
  // Fatal, because the checks below have nothing to open when the conversion failed.
  ASSERT_TRUE(result.converted) << result.failure;
  const uint64_t drawing = CadCreate();
  ASSERT_EQ(CadFileOpen(drawing, 0, Path("example.vec").c_str()), 1);
  EXPECT_NE(CadGetLayerByName(drawing, "Tavolo 2"), 0u);
  EXPECT_NE(CadGetLayerByName(drawing, "Tavolo 3"), 0u);
  EXPECT_GT(CadGetEntityCount(drawing), 5);
  CadDelete(drawing);
}

// What a drawing file holds, as "<n> polylines (<m> filled), <n> texts, <n> points" (kinds
// without entities left out); "nothing" for a drawing without entities.
std::string Kept(const std::string& path) {
  // Reads the file back through the kit and tallies its entities by type. The result is compared
  // word for word with the expected text, so the order of the add() calls and the plural names are
  // part of what the cases rely on.
  const uint64_t drawing = CadCreate();
  if (!CadFileOpen(drawing, 0, path.c_str())) return std::string("unreadable: ") + CadGetLastError();
  std::map<int, int> types;
  int filled = 0;
  // The walk ends when the kit hands back 0 as the next entity.
  for (uint64_t e = CadGetFirstEntity(drawing); e; e = CadGetNextEntity(drawing, e)) {
    ++types[CadEntityGetType(e)];
    // Counted over all entity types, although the total is printed only beside the polylines.
    filled += CadEntityGetFilled(e);
  }
  CadDelete(drawing);
  std::string kept;
  // Appends one kind and puts ", " before it unless it is the first. With 6 polylines, 1 of them
  // filled, and 2 texts, the result is "6 polylines (1 filled), 2 texts". Looking up a type that
  // did not occur creates a zero entry in the map, which the test for 0 then skips.
  auto add = [&](int type, const char* name, const std::string& more = "") {
    if (types[type] == 0) return;
    kept += (kept.empty() ? "" : ", ") + std::to_string(types[type]) + " " + name + more;
  };
  add(kCadEntPolyline, "polylines", filled ? " (" + std::to_string(filled) + " filled)" : "");
  add(kCadEntText, "texts");
  add(kCadEntPoint, "points");
  return kept.empty() ? "nothing" : kept;
}

// Each drawing converted to .vec: what the .vec keeps and what the conversion lists as left out.
// The real drawings of the test data come from other CAD programs; the others are written here.
TEST_F(Conversion, EachDrawingKeepsWhatTheKitHoldsAndListsTheRest) {
  struct Case {
    const char* name;
    std::string input;  // a file of the test data (cad/...) or a drawing written here
    std::string kept;
    // The complete list, one kind per line, compared exactly; empty when nothing is left out.
    std::string leftOut;
    const char* failureHolds;  // null when it converts
  };
  std::ofstream(Path("blocks.dxf")) << BlocksDrawing();
  std::ofstream(Path("texts.dxf")) << TurnedTextsDrawing();
  std::ofstream(Path("points.dxf")) << PointsDrawing();
  std::ofstream(Path("fills.dxf")) << FillsDrawing();
  std::ofstream(Path("faces.dxf")) << FacesDrawing();
  std::ofstream(Path("nan.dxf")) << NotFiniteDrawing();
  std::ofstream(Path("unread.dxf")) << UnreadKindsDrawing();
  // Builds a drawing whose only content is a layer table. The ENTITIES section added below stays
  // empty, so a layer alone must not count as something to convert.
  DxfText layersOnly;
  layersOnly(0, "SECTION")(2, "TABLES")(0, "TABLE")(2, "LAYER")(70, "1").Layer("Empty", 3)(0, "ENDTAB")(
      0, "ENDSEC");
  std::ofstream(Path("layers.dxf")) << layersOnly(0, "SECTION")(2, "ENTITIES").End();
  const std::string dwgReader = " entities that the DWG reader reads without their geometry";
  // Taken from the kit's constant so that the expected text follows its wording. Both DWG cases
  // expect it, even sample_2000.dwg, which lists nothing else.
  const std::string dwgBlindSpots = CadLeftOutKinds::kDwgReaderBlindSpots;
  const Case cases[] = {
      {"Leader_r12.dxf", "cad/Leader_r12.dxf", "6 polylines (1 filled), 2 texts", "", nullptr},
      {"entities-2d_2000.dxf", "cad/entities-2d_2000.dxf", "12 polylines (4 filled), 3 texts, 4 points",
       "1 SHAPE entity that the DXF reader does not read", nullptr},
      {"example_r12.dxf", "cad/example_r12.dxf", "1469 polylines (16 filled), 28 texts, 126 points",
       "2 3-D faces\n1 mesh", nullptr},
      {"example_2000.dwg", "cad/example_2000.dwg", "8 polylines", "2" + dwgReader + "\n" + dwgBlindSpots,
       nullptr},
      {"sample_2000.dxf", "cad/sample_2000.dxf", "5 polylines, 1 texts", "", nullptr},
      {"sample_2000.dwg", "cad/sample_2000.dwg", "5 polylines, 1 texts", dwgBlindSpots, nullptr},
      {"blocks", Path("blocks.dxf"), "6 polylines, 3 texts",
       "1 reference to a block that the drawing does not define", nullptr},
      {"turned and empty texts", Path("texts.dxf"), "2 texts", "1 empty text", nullptr},
      {"points", Path("points.dxf"), "3 points", "", nullptr},
      {"fills", Path("fills.dxf"), "3 polylines (1 filled)", "1 fill with holes (its rings kept as outlines)",
       nullptr},
      {"numbers that are not finite", Path("nan.dxf"), "1 polylines",
       "2 entities with a number that is not finite\n1 paper-space entity", nullptr},
      {"kinds that GDAL does not read", Path("unread.dxf"), "1 polylines",
       "1 mesh\n1 SHAPE entity that the DXF reader does not read", nullptr},
      {"3-D faces and meshes only", Path("faces.dxf"), "", "1 3-D face\n1 mesh", "nothing to convert"},
      {"layers only", Path("layers.dxf"), "", "", "nothing to convert"},
  };
  for (const Case& c : cases) {
    std::string input = c.input;
    // rfind with position 0 can match only at the start, so this is a prefix test. Inputs written
    // into the temporary folder do not begin with "cad/" and are used as they are.
    if (input.rfind("cad/", 0) == 0) {
      input = quivane::testing::DataPath(input).string();
      if (input.empty()) {
        // Records the failure but lets the remaining cases run, which a fatal assertion would not.
        ADD_FAILURE() << c.input << " missing from the test data";
        continue;
      }
    }
    // All cases share this output name, so a converted file is removed at the end of its round.
    // Otherwise a later case that must fail would find the earlier file and break its check for no
    // output.
    const std::string output = Path("converted.vec");
    const DrawingConversion result = ConvertDrawing(input, output, nullptr);
    // Compared before the outcome is looked at, because a failed conversion must report its list
    // too: faces.dxf converts nothing, yet lists 1 3-D face and 1 mesh.
    EXPECT_EQ(result.leftOut, c.leftOut) << c.name;
    if (c.failureHolds) {
      EXPECT_FALSE(result.converted) << c.name;
      EXPECT_NE(result.failure.find(c.failureHolds), std::string::npos) << c.name << ": " << result.failure;
      EXPECT_FALSE(fs::exists(output)) << c.name;
      continue;
    }
    ASSERT_TRUE(result.converted) << c.name << ": " << result.failure;
    EXPECT_EQ(Kept(output), c.kept) << c.name;
    fs::remove(output);
  }
}

// Covers the opposite direction, from .vec to DXF, where the losses come from the output format.
// The first drawing converts with two listed losses, the second has only a layer and must be
// refused.
TEST_F(Conversion, ADrawingWrittenToDxfListsWhatDxfCannotHold) {
  const uint64_t drawing = CadCreate();
  CadEntityPutFilled(CadAddRect(drawing, 0, 0, 0, 4, 2, 0), 1);
  CadAddImagePlace(drawing, 101, 10, 10, 0, 0, 0, 1);
  ASSERT_EQ(CadFileSaveAs(drawing, 0, Path("area.vec").c_str()), 1);
  CadDelete(drawing);
  const DrawingConversion result = ConvertDrawing(Path("area.vec"), Path("area.dxf"), nullptr);
  ASSERT_TRUE(result.converted) << result.failure;
  // The rectangle is still written, as an outline, which gives the conversion something to keep.
  // The raster is dropped entirely.
  EXPECT_EQ(result.leftOut, "1 fill (written as its outline)\n1 placed raster (DXF has no form for it)");

  const uint64_t empty = CadCreate();
  CadAddLayer(empty, "Empty", 3, 0xEE6BA7FD, -3);
  ASSERT_EQ(CadFileSaveAs(empty, 0, Path("empty.vec").c_str()), 1);
  CadDelete(empty);
  const DrawingConversion nothing = ConvertDrawing(Path("empty.vec"), Path("empty.dxf"), nullptr);
  EXPECT_FALSE(nothing.converted);
  EXPECT_NE(nothing.failure.find("nothing to convert"), std::string::npos) << nothing.failure;
  EXPECT_FALSE(fs::exists(Path("empty.dxf")));
}

}  // namespace
