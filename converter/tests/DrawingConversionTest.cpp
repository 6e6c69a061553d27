// The converter's conversion through the kit: accepted directions, and failures that leave no
// file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "converter/DrawingConversion.h"
#include "testing/TemporaryFolder.h"
#include "testing/TestData.h"

namespace {

namespace fs = std::filesystem;

// A drawing with a layer "North" holding one closed polyline.
uint64_t NorthDrawing() {
  const uint64_t drawing = CadCreate();
  const uint64_t layer = CadAddLayer(drawing, "North", 1, 0xEE6BA7FD, -3);
  CadClearVertices();
  for (auto p : {std::make_pair(0.0, 0.0), {10.0, 0.0}, {10.0, 5.0}}) CadAddVertex(p.first, p.second, 0);
  CadEntityPutLayerID(CadAddPolyline(drawing, 0, 1), drawing, CadLayerGetID(layer));
  return drawing;
}

class Conversion : public testing::Test {
 protected:
  void SetUp() override {
    const uint64_t drawing = NorthDrawing();
    ASSERT_EQ(CadFileSaveAs(drawing, 0, Path("north.vec").c_str()), 1);
    ASSERT_EQ(CadFileSaveAs(drawing, 0, Path("north.dxf").c_str()), 1);
    CadDelete(drawing);
    std::ofstream(Path("broken.dxf")) << "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\nNorth\n90\n";
  }
  std::string Path(const std::string& name) const { return (m_folder / name).string(); }
  // Files in the folder besides the fixtures.
  int NewFiles() const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(m_folder.Path()))
      count += entry.path().filename() != "north.vec" && entry.path().filename() != "north.dxf" &&
               entry.path().filename() != "broken.dxf";
    return count;
  }

  quivane::testing::TemporaryFolder m_folder{"wendrix"};
};

TEST_F(Conversion, AcceptedDirectionsConvertWhateverTheCase) {
  for (const auto& pair : {std::make_pair("north.dxf", "out.vec"),
                           {"north.DXF", "OUT2.VEC"},
                           {"north.vec", "out.dxf"},
                           {"north.vec", "out3.DxF"}}) {
    if (std::string(pair.first) == "north.DXF") fs::copy_file(Path("north.dxf"), Path("north.DXF"));
    const DrawingConversion result = ConvertDrawing(Path(pair.first), Path(pair.second), nullptr);
    EXPECT_TRUE(result.converted) << pair.first << " -> " << pair.second << ": " << result.failure;
    const uint64_t drawing = CadCreate();
    ASSERT_EQ(CadFileOpen(drawing, 0, Path(pair.second).c_str()), 1) << pair.second;
    const uint64_t north = CadGetLayerByName(drawing, "North");
    EXPECT_DOUBLE_EQ(CadPlineGetArea(CadLayerGetFirstEntity(drawing, north)), 25.0) << pair.second;
    CadDelete(drawing);
  }
}

TEST_F(Conversion, EveryFailureLeavesNoFile) {
  struct Case {
    const char* name;
    std::string input, output;
    const char* failureHolds;
  };
  const Case cases[] = {
      {"vec to vec", Path("north.vec"), Path("out.vec"), ".vec drawing"},
      {"dxf to dwg", Path("north.dxf"), Path("out.dwg"), ".vec drawing"},
      {"dxf to dxf", Path("north.dxf"), Path("out.dxf"), ".vec drawing"},
      {"no extension", Path("north.dxf"), Path("out"), ".vec drawing"},
      {"a blank after the extension", Path("north.dxf") + " ", Path("out.vec"), ".vec drawing"},
      {"another extension", Path("north.txt"), Path("out.vec"), ".vec drawing"},
      {"vec to dwg: DWG cannot be written", Path("north.vec"), Path("out.dwg"), "DWG"},
      {"missing input", Path("missing.dxf"), Path("out.vec"), "missing.dxf"},
      {"damaged input", Path("broken.dxf"), Path("out.vec"), "broken.dxf"},
      {"output folder missing", Path("north.dxf"), Path("no/such/folder/out.vec"), "out.vec"},
  };
  for (const Case& c : cases) {
    const DrawingConversion result = ConvertDrawing(c.input, c.output, nullptr);
    EXPECT_FALSE(result.converted) << c.name;
    EXPECT_NE(result.failure.find(c.failureHolds), std::string::npos) << c.name << ": " << result.failure;
    EXPECT_FALSE(fs::exists(c.output)) << c.name;
    EXPECT_EQ(NewFiles(), 0) << c.name;
  }
}

TEST_F(Conversion, ARealDwgDrawingConvertsToTheKitsFormat) {
  const fs::path dwg = quivane::testing::DataPath("cad/example_2000.dwg");
  if (dwg.empty()) GTEST_SKIP() << "cad/example_2000.dwg missing from the test data";
  const DrawingConversion result = ConvertDrawing(dwg.string(), Path("example.vec"), nullptr);
  ASSERT_TRUE(result.converted) << result.failure;
  const uint64_t drawing = CadCreate();
  ASSERT_EQ(CadFileOpen(drawing, 0, Path("example.vec").c_str()), 1);
  EXPECT_NE(CadGetLayerByName(drawing, "Tavolo 2"), 0u);
  EXPECT_NE(CadGetLayerByName(drawing, "Tavolo 3"), 0u);
  EXPECT_GT(CadGetEntityCount(drawing), 5);
  CadDelete(drawing);
}

}  // namespace
