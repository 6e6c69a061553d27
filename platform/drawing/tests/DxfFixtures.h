// Small DXF drawings written by the tests, shaped like what real drawings hold: blocks inserted
// (and one that is not defined), turned and empty texts, points, fills with and without holes,
// 3-D faces and meshes, numbers that are not finite, paper-space entities, blocks nested so deep or
// inserted in so large an array that the drawing expands beyond any memory.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

// DXF text from group codes and values.
class DxfText {
 public:
  DxfText& operator()(int code, const std::string& value) {
    m_text += std::to_string(code) + "\n" + value + "\n";
    return *this;
  }
  DxfText& Layer(const std::string& name, int colour) {
    return (*this)(0, "LAYER")(2, name)(70, "0")(62, std::to_string(colour))(6, "CONTINUOUS");
  }
  // An R12 polyline of the points on the layer.
  DxfText& Polyline(const std::string& layer, bool closed,
                    std::initializer_list<std::pair<double, double>> points) {
    (*this)(0, "POLYLINE")(8, layer)(66, "1")(70, closed ? "1" : "0");
    for (const auto& p : points)
      (*this)(0, "VERTEX")(8, layer)(10, Number(p.first))(20, Number(p.second))(30, "0");
    return (*this)(0, "SEQEND")(8, layer);
  }
  DxfText& Text(const std::string& layer, double x, double y, const std::string& height,
                const std::string& text, const std::string& degrees = "0") {
    return (*this)(0, "TEXT")(8, layer)(10, Number(x))(20, Number(y))(30, "0")(40, height)(1, text)(50,
                                                                                                    degrees);
  }
  // The header of a drawing of that version ("AC1009" is R12) and the start of its ENTITIES.
  DxfText& Begin(const std::string& version = "AC1009") {
    return (*this)(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, version)(0, "ENDSEC")(0, "SECTION")(
        2, "ENTITIES");
  }
  const std::string& End() { return (*this)(0, "ENDSEC")(0, "EOF").m_text; }
  const std::string& Content() const { return m_text; }
  static std::string Number(double value) { return std::to_string(value); }

 private:
  std::string m_text;
};

// A block "TREE" (on layer "0": a closed triangle, a circle of radius 1 and a label) inserted
// three times on layer "Trees", once turned a quarter and scaled by 2; and an insertion of a block
// that the drawing does not define.
inline std::string BlocksDrawing() {
  DxfText d;
  d(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, "AC1009")(0, "ENDSEC");
  d(0, "SECTION")(2, "BLOCKS")(0, "BLOCK")(8, "0")(2, "TREE")(70, "0")(10, "0")(20, "0")(30, "0")(3, "TREE");
  d.Polyline("0", true, {{-1, 0}, {1, 0}, {0, 3}});
  d(0, "CIRCLE")(8, "0")(10, "0")(20, "4")(30, "0")(40, "1");
  d.Text("0", 0, -1, "0.5", "oak");
  d(0, "ENDBLK")(8, "0")(0, "ENDSEC");
  d(0, "SECTION")(2, "ENTITIES");
  for (const char* x : {"100", "200"}) d(0, "INSERT")(8, "Trees")(2, "TREE")(10, x)(20, "50")(30, "0");
  d(0, "INSERT")(8, "Trees")(2, "TREE")(10, "300")(20, "50")(30, "0")(41, "2")(42, "2")(50, "90");
  d(0, "INSERT")(8, "Trees")(2, "MISSING")(10, "400")(20, "50")(30, "0");
  return d.End();
}

// Two texts turned 30 and 90 degrees, and an empty one.
inline std::string TurnedTextsDrawing() {
  DxfText d;
  d.Begin().Text("Labels", 10, 20, "2.5", "North gate", "30").Text("Labels", 40, 20, "1.5", "River", "90");
  d.Text("Labels", 70, 20, "1", "");
  return d.End();
}

// Three survey points.
inline std::string PointsDrawing() {
  DxfText d;
  d.Begin();
  for (const char* x : {"1", "2", "3"}) d(0, "POINT")(8, "Survey")(10, x)(20, "7")(30, "120.5");
  return d.End();
}

// A solid (a filled quadrilateral) and a hatch of a 10 x 10 square with a 2 x 2 hole.
inline std::string FillsDrawing() {
  DxfText d;
  d.Begin("AC1015");
  d(0, "SOLID")(8, "Fills")(10, "0")(20, "0")(30, "0")(11, "4")(21, "0")(31, "0")(12, "0")(22, "3")(32, "0");
  d(13, "4")(23, "3")(33, "0");
  d(0, "HATCH")(8, "Fills")(100, "AcDbEntity")(100, "AcDbHatch")(10, "0")(20, "0")(30, "0")(210, "0")(220,
                                                                                                      "0");
  d(230, "1")(2, "SOLID")(70, "1")(71, "0")(91, "2");
  for (const auto& ring : {std::make_pair(20.0, 10.0), std::make_pair(24.0, 2.0)}) {
    const double l = ring.first, s = ring.second;
    d(92, "2")(72, "0")(73, "1")(93, "4");
    for (const auto& p : {std::make_pair(l, l), {l + s, l}, {l + s, l + s}, {l, l + s}})
      d(10, DxfText::Number(p.first))(20, DxfText::Number(p.second));
    d(97, "0");
  }
  d(75, "0")(76, "1")(98, "0");
  return d.End();
}

// Entities that GDAL's DXF reader does not read (a subdivision mesh, a shape), a viewport (the
// view of a layout, no content) and a line.
inline std::string UnreadKindsDrawing() {
  DxfText d;
  d.Begin("AC1024");
  d(0, "MESH")(8, "Terrain")(100, "AcDbEntity")(100, "AcDbSubDMesh")(71, "2")(72, "0")(91, "0")(92, "0");
  d(0, "SHAPE")(8, "Symbols")(10, "1")(20, "2")(30, "0")(40, "1")(2, "TREE");
  d(0, "VIEWPORT")(8, "0")(67, "1")(10, "0")(20, "0")(30, "0")(40, "100")(41, "100")(68, "1")(69, "1");
  d(0, "LINE")(8, "Roads")(10, "0")(20, "0")(30, "0")(11, "5")(21, "5")(31, "0");
  return d.End();
}

// A 3-D face and a polyface mesh of two triangles.
inline std::string FacesDrawing() {
  DxfText d;
  d.Begin();
  d(0, "3DFACE")(8, "Terrain")(10, "0")(20, "0")(30, "1")(11, "5")(21, "0")(31, "2")(12, "5")(22, "5")(32,
                                                                                                       "3");
  d(13, "0")(23, "5")(33, "4");
  d(0, "POLYLINE")(8, "Terrain")(66, "1")(70, "64")(71, "4")(72, "2");
  for (const auto& p : {std::make_pair(0, 0), {5, 0}, {5, 5}, {0, 5}})
    d(0, "VERTEX")(8, "Terrain")(10, std::to_string(p.first))(20, std::to_string(p.second))(30, "1")(70,
                                                                                                     "192");
  d(0, "VERTEX")(8, "Terrain")(10, "0")(20, "0")(30, "0")(70, "128")(71, "1")(72, "2")(73, "3");
  d(0, "VERTEX")(8, "Terrain")(10, "0")(20, "0")(30, "0")(70, "128")(71, "1")(72, "3")(73, "4");
  d(0, "SEQEND")(8, "Terrain");
  return d.End();
}

// A line with a coordinate that is not a number and a text of infinite height on "Broken", a good
// line on "Good", and a line in paper space.
inline std::string NotFiniteDrawing() {
  DxfText d;
  d.Begin();
  d(0, "LINE")(8, "Broken")(10, "nan")(20, "0")(30, "0")(11, "1")(21, "1")(31, "0");
  d.Text("Broken", 0, 0, "inf", "label");
  d(0, "LINE")(8, "Good")(10, "0")(20, "0")(30, "0")(11, "1")(21, "1")(31, "0");
  d(0, "LINE")(8, "Sheet")(67, "1")(10, "0")(20, "0")(30, "0")(11, "1")(21, "1")(31, "0");
  return d.End();
}

// A drawing whose entities come in four ENTITIES sections, as some programs write them: two texts
// in the first; two lines in the second; an OBJECTS section; an insertion of block "POST" (a line)
// and a shape (a kind GDAL does not read) in the third; a closed polyline in the fourth.
inline std::string SeveralEntitiesSectionsDrawing() {
  DxfText d;
  d(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, "AC1009")(0, "ENDSEC");
  d(0, "SECTION")(2, "BLOCKS")(0, "BLOCK")(8, "0")(2, "POST")(70, "0")(10, "0")(20, "0")(30, "0")(3, "POST");
  d(0, "LINE")(8, "0")(10, "0")(20, "0")(30, "0")(11, "0")(21, "2")(31, "0")(0, "ENDBLK")(8, "0")(0,
                                                                                                  "ENDSEC");
  d(0, "SECTION")(2, "ENTITIES").Text("Labels", 0, 0, "1", "first").Text("Labels", 5, 0, "1", "second");
  d(0, "ENDSEC")(0, "SECTION")(2, "ENTITIES");
  d(0, "LINE")(8, "Walls")(10, "0")(20, "0")(30, "0")(11, "10")(21, "0")(31, "0");
  d(0, "LINE")(8, "Walls")(10, "10")(20, "0")(30, "0")(11, "10")(21, "10")(31, "0");
  d(0, "ENDSEC")(0, "SECTION")(2, "OBJECTS")(0, "DICTIONARY")(5, "C")(100, "AcDbDictionary")(0, "ENDSEC");
  d(0, "SECTION")(2, "ENTITIES")(0, "INSERT")(8, "Posts")(2, "POST")(10, "20")(20, "0")(30, "0");
  d(0, "SHAPE")(8, "Symbols")(10, "1")(20, "2")(30, "0")(40, "1")(2, "TREE")(0, "ENDSEC");
  d(0, "SECTION")(2, "ENTITIES").Polyline("Walls", true, {{0, 20}, {4, 20}, {4, 24}});
  return d.End();
}

// `levels` levels of blocks: "B0" holds a line, each next one `inserts` insertions of the one
// below, and the model `inserts` insertions of the last: inserts^(levels) lines in a few KB. The
// model's entities that name the last block are of the kind given: insertions, or dimensions
// that it draws.
inline std::string BlockBomb(int levels, int inserts, const std::string& naming = "INSERT") {
  DxfText d;
  d(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, "AC1009")(0, "ENDSEC")(0, "SECTION")(2, "BLOCKS");
  for (int level = 0; level < levels; ++level) {
    const std::string name = "B" + std::to_string(level);
    d(0, "BLOCK")(8, "0")(2, name)(70, "0")(10, "0")(20, "0")(30, "0")(3, name);
    if (level == 0) d(0, "LINE")(8, "0")(10, "0")(20, "0")(30, "0")(11, "1")(21, "1")(31, "0");
    for (int i = 0; level > 0 && i < inserts; ++i)
      d(0, "INSERT")(8, "0")(2, "B" + std::to_string(level - 1))(10, std::to_string(i))(20, "0")(30, "0");
    d(0, "ENDBLK")(8, "0");
  }
  d(0, "ENDSEC")(0, "SECTION")(2, "ENTITIES");
  for (int i = 0; i < inserts; ++i) {
    d(0, naming)(8, "Bomb")(2, "B" + std::to_string(levels - 1))(10, std::to_string(i))(20, "0")(30, "0");
    if (naming == "DIMENSION")
      d(11, "0")(21, "0")(31, "0")(70, "0")(1, "")(13, "0")(23, "0")(14, "1")(24, "0");
  }
  return d.End();
}

// One insertion of a block of one line, or of one polyline of `vertices` vertices, as an array
// of `columns` x `rows` (an MINSERT).
inline std::string BlockArray(int columns, int rows, int vertices = 0) {
  DxfText d;
  d(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, "AC1009")(0, "ENDSEC")(0, "SECTION")(2, "BLOCKS");
  d(0, "BLOCK")(8, "0")(2, "POST")(70, "0")(10, "0")(20, "0")(30, "0")(3, "POST");
  if (vertices == 0) d(0, "LINE")(8, "0")(10, "0")(20, "0")(30, "0")(11, "0")(21, "1")(31, "0");
  if (vertices > 0) d(0, "POLYLINE")(8, "0")(66, "1")(70, "0");
  for (int i = 0; i < vertices; ++i)
    d(0, "VERTEX")(8, "0")(10, std::to_string(i % 1000))(20, std::to_string(i / 1000))(30, "0");
  if (vertices > 0) d(0, "SEQEND")(8, "0");
  d(0, "ENDBLK")(8, "0")(0, "ENDSEC");
  d(0, "SECTION")(2, "ENTITIES")(0, "INSERT")(8, "Posts")(2, "POST")(10, "0")(20, "0")(30, "0");
  return d(70, std::to_string(columns))(71, std::to_string(rows))(44, "2")(45, "3").End();
}
