// The layer table of a DXF file, which GDAL's DXF driver reads but does not hand out: the layers'
// order, colours and states when reading (in one scan of the file, which also finds what GDAL
// would drop or read wrongly), and a header template that declares the drawing's layers when
// writing.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CCadDrawing;

struct DxfLayerRecord {
  std::string name;
  int colour = 7;       // colour index, or kCadTrueColor | RGB
  bool visible = true;  // a negative colour in the file switches a layer off
  bool locked = false;
};

struct DxfScan {
  // The LAYER records in file order; empty when the file has no table or is not ASCII DXF (the
  // layers then come in the order the entities use them).
  std::vector<DxfLayerRecord> layers;
  // The entities of the ENTITIES sections (vertices and sequence ends not counted): about the
  // number of features GDAL hands out, for the progress of a read. 0 when unknown.
  long entities = 0;
  // The entities that the model expands into with every block insertion in place (arrays of
  // insertions counted cell by cell, a block that inserts itself as GDAL reads it: not again);
  // blocks nest, so that a few KB can stand for more than any memory holds.
  double expandedEntities = 0;
  // The block references (INSERT) of the ENTITIES sections to blocks that no BLOCKS section
  // before the first ENTITIES section defines (GDAL reads no other): GDAL drops them without a
  // word.
  long undefinedBlockReferences = 0;
  // The entities of the ENTITIES sections of kinds that GDAL's DXF reader does not read ("MESH",
  // "SHAPE", ...), by kind: GDAL drops them without a word. Viewports (the views of a layout) are
  // not counted.
  std::map<std::string, long> unreadEntities;
  // A file may hold several ENTITIES sections, of which GDAL reads the first only: the group
  // codes (offset and length of each code's line in the text, without its line end) from the end
  // of one ENTITIES section to the start of the next, other sections between included. With
  // these codes made comments (999), GDAL reads the entities of every section as one, and each
  // line keeps its number.
  std::vector<std::pair<size_t, size_t>> codesBetweenEntitiesSections;
  // GDAL reads the blocks defined before the first ENTITIES section only: the BLOCKS sections
  // after it (offset and length of each in the text, from its "0/SECTION" to the end of its
  // "0/ENDSEC"), and where the first ENTITIES section's "0/SECTION" starts (npos without one).
  std::vector<std::pair<size_t, size_t>> blocksAfterEntities;
  size_t firstEntitiesAt = std::string::npos;
  // Where the carets of texts (TEXT, MTEXT, attributes) stand that start none of DXF's caret
  // codes ("m^2"): GDAL reads every caret as one ("m^2" as "mr"). Written "^ ", the code of the
  // caret itself, they read as they stand.
  std::vector<size_t> literalCarets;
  // Values to write in place of others, so that GDAL places texts where the drawing does: GDAL
  // places a TEXT or attribute at its first alignment point (10, 20, 30) moved by the distance to
  // its second (11, 21, 31), in the coordinates of the text's plane, which it does not turn to the
  // drawing's when the text is seen from below or aslant (mirrored texts). With the two points
  // made one, the text stands where the drawing puts it: the second where the alignment takes it
  // (right, centre, middle, ...), the first for texts on the left of their baseline. Texts
  // aligned or fitted between their points keep both.
  struct ValueEdit {
    size_t at = 0, length = 0;  // the value's place in the text
    std::string value;
  };
  std::vector<ValueEdit> alignmentEdits;
  // The first line (from 1) whose group code is not a number, or whose value is not a number in a
  // group of numbers; 0 when none is before "0/EOF". GDAL would read such a line as 0 or as the
  // number it starts with ("1O" as 1).
  long damagedLine = 0;
  // The encoding of the file's texts, for iconv (and GDAL's DXF_ENCODING): UTF-8 from AutoCAD 2007
  // on, else the code page of the header's $DWGCODEPAGE (CP1252 when it names none that is known).
  std::string encoding;
};

// The names under which a drawing's layers are written to DXF, by layer id.
struct DxfLayerNames {
  std::unordered_map<int, std::string> names;
  // How many differ from the layer's own name.
  int changed = 0;
};

class CDxfLayerTable {
 public:
  // One pass over the group codes of an ASCII DXF file's text, up to "0/EOF" or the first group
  // that is not sound.
  static DxfScan Scan(const std::string& text);

  // The DXF name of each layer that is not deleted, in code page 1252 (the code page of the files
  // the kit writes): one DXF value that DXF readers take as it stands. Control characters (a
  // newline would end the value and start records of its own), the characters that DXF layer
  // names may not hold (<>/\":;?*|=`'), spaces at its ends (which readers drop from the layer
  // table but not from the entities) become '_'; the characters the code page has not are spelt
  // "\U+XXXX", as DXF spells them (and the reader reads them); a name is cut to 255 bytes, the
  // longest DXF readers take; names that then clash without regard to case get "~2", "~3", ... at
  // their end.
  static DxfLayerNames WrittenNames(const CCadDrawing& drawing);

  // GDAL's header template (text of header.dxf) with the drawing's layers that are not deleted in
  // its LAYER table under their written names, in the drawing's order: the writer then keeps that
  // order, the colours and the states, and writes empty layers too. Empty when the template has
  // no LAYER table.
  static std::string HeaderWithLayers(const std::string& headerTemplate, const CCadDrawing& drawing,
                                      const DxfLayerNames& names);
};
