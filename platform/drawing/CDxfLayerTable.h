// The layer table of a DXF file, which GDAL's DXF driver reads but does not hand out: the layers'
// order, colours and states when reading, and a header template that declares the drawing's
// layers when writing.
#pragma once

#include <string>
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
  // The entities of the ENTITIES section (vertices and sequence ends not counted): about the
  // number of features GDAL hands out, for the progress of a read. 0 when unknown.
  long entities = 0;
  // The block references (INSERT) of the ENTITIES section to blocks the BLOCKS section does not
  // define: GDAL drops them without a word.
  long undefinedBlockReferences = 0;
};

class CDxfLayerTable {
 public:
  // One pass over the group codes of an ASCII DXF file's text.
  static DxfScan Scan(const std::string& text);

  // GDAL's header template (text of header.dxf) with the drawing's layers that are not deleted in
  // its LAYER table, in the drawing's order: the writer then keeps that order, the colours and
  // the states, and writes empty layers too. Empty when the template has no LAYER table.
  static std::string HeaderWithLayers(const std::string& headerTemplate, const CCadDrawing& drawing);
};
