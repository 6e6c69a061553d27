// Drawings in DXF and DWG files, through GDAL/OGR: DXF is read and written by the DXF driver,
// DWG read by the CAD driver (no driver of this system writes DWG).
//
// Read: every layer of the file in its order; closed polylines and polygons become closed
// polylines (GDAL marks a closed polyline only by repeating its first point, so an open one that
// ends where it starts is read as closed too), lines and open polylines open ones, circles and arcs their
// polyline outline, texts texts (position, height, alignment). Blocks and their insertions, points and
// paper-space entities are left out. An entity's colour is kept when it differs from its layer's, otherwise
// it follows its layer.
// Write: layers in the drawing's order with their colours, states and empty layers; closed
// polylines, rectangles and circles as closed LWPOLYLINE, open polylines as LWPOLYLINE, texts as
// MTEXT. Placed rasters and pictures have no DXF form and are left out.
#pragma once

#include <functional>
#include <string>

class CCadDrawing;

class COgrDrawingFormat {
 public:
  using Progress = std::function<void(int percent)>;

  // Replaces the drawing's content with the file's (.dxf or .dwg). On failure the drawing holds
  // layer "0" only and error says why.
  static bool Read(const std::string& path, CCadDrawing& drawing, std::string& error,
                   const Progress& progress);
  // Writes the drawing as DXF under a temporary name beside path and renames it over path when
  // complete; on failure nothing is left at path.
  static bool WriteDxf(const CCadDrawing& drawing, const std::string& path, std::string& error,
                       const Progress& progress);
};
