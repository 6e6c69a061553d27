// Drawings in DXF and DWG files, through GDAL/OGR: DXF is read and written by the DXF driver,
// DWG read by the CAD driver (no driver of this system writes DWG).
//
// Read: every layer of the file in its order; the entities of the model (of every ENTITIES
// section, where some programs write several), with the blocks they insert in place, as
// COgrDrawingBuilder makes them (GDAL marks a closed polyline only by
// repeating its first point, or by computing it again at the end of a closing arc, a rounding
// error away: an open one that ends within a billionth of the drawing's size of where it starts
// is read as closed too).
// What the kit cannot hold is counted in a CCadLeftOut. DWG files are read in release R2000 only,
// the one GDAL's CAD driver reads; that driver drops some kinds without a word and stops at the
// first trace or entity of a kind it does not know, which no one can count: every DWG read adds a
// line saying so (CadLeftOutKinds::kDwgReaderBlindSpots). A drawing that expands, its blocks
// inserted in place, into more than 5 000 000 entities is refused ("the drawing expands to more
// than 5000000 entities"): a few KB of nested blocks can stand for more than any memory holds.
// Write: layers in the drawing's order with their colours, states and empty layers; closed
// polylines, rectangles and circles as closed LWPOLYLINE, open polylines as LWPOLYLINE, texts as
// MTEXT (read back byte for byte, CDxfText), points as POINT. Placed rasters and pictures have no
// DXF form and are left out, and the fill of filled outlines too (GDAL writes every polygon as a
// hatch or none); both are counted.
#pragma once

#include <functional>
#include <string>

class CCadDrawing;
class CCadLeftOut;

class COgrDrawingFormat {
 public:
  using Progress = std::function<void(int percent)>;

  // Replaces the drawing's content with the file's (.dxf or .dwg), adding to leftOut what it could
  // not keep. On failure the drawing holds layer "0" only and error says why (the line of a DXF
  // drawing that cannot be read, a group code or number there that is not one included; a binary
  // DXF, which is not read; the version of a DWG drawing that cannot be).
  static bool Read(const std::string& path, CCadDrawing& drawing, std::string& error, CCadLeftOut& leftOut,
                   const Progress& progress);
  // Writes the drawing as DXF under a temporary name beside path and renames it over path when
  // complete; on failure nothing is left at path. Layers go under the names of
  // CDxfLayerTable::WrittenNames; what DXF cannot hold is added to leftOut.
  static bool WriteDxf(const CCadDrawing& drawing, const std::string& path, std::string& error,
                       CCadLeftOut& leftOut, const Progress& progress);
};
