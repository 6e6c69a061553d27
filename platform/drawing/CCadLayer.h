// One layer of a drawing: a named group of entities with its own colour, line and state.
//
// A plain record of the kit's model (Cad.h is the interface programs use).
#pragma once

#include <cstdint>
#include <string>

#include "platform/drawing/Cad.h"

class CCadLayer {
 public:
  uint64_t handle = 0;
  int id = 0;  // what entities refer to; unique within the drawing, never reused
  std::string name;
  int colour = 7;
  uint32_t lineType = 0;
  int lineweight = kCadLineweightDefault;
  bool locked = false;
  bool visible = true;
  bool deleted = false;
  int level = 0;
  // Flag bits of a .vec file that this kit does not know, written back as they were read.
  uint8_t unknownFlags = 0;
};
