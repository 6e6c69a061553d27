// One entity of a drawing: its common properties and the geometry of its type.
//
// A plain record of the kit's model (Cad.h is the interface programs use). Geometry in model
// units; a rectangle or image is placed by its centre or lower-left corner as its type says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drawing/Cad.h"

struct CadVertex {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

class CCadEntity {
 public:
  uint64_t handle = 0;
  int type = 0;      // kCadEnt* value
  size_t index = 0;  // position in the drawing's entity list
  int layerId = 0;
  int colour = kCadColorByLayer;
  int borderColour = kCadColorByLayer;
  int lineweight = kCadLineweightDefault;
  bool filled = false;
  bool visible = true;
  bool border = false;
  bool erased = false;
  bool selected = false;
  void* userPtr = nullptr;
  // Flag bits of a .vec file that this kit does not know, written back as they were read.
  uint8_t unknownFlags = 0;

  // Polyline: vertices in order, closed or open.
  std::vector<CadVertex> vertices;
  bool closed = false;
  // Rectangle: centre, size, angle. Circle: centre, radius. Text: position, height, angle of the
  // baseline. Point: position.
  // Image place and picture: lower-left corner (x, y), pixel size, scale (pixels per model unit).
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double width = 0.0;
  double height = 0.0;
  double angle = 0.0;
  double radius = 0.0;
  double scale = 0.0;
  int pixelWidth = 0;
  int pixelHeight = 0;
  int imageCode = 0;
  int align = kCadAlignLeftBottom;
  std::string text;  // the text of a text entity
  std::string file;  // the file of an image place or picture
};
