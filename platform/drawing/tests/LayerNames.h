// The names of a drawing's layers in the kit's order, for the tests' expectations.
#pragma once

#include <string>
#include <vector>

#include "platform/drawing/Cad.h"

inline std::vector<std::string> LayerNames(uint64_t drawing) {
  std::vector<std::string> names;
  for (uint64_t l = CadGetFirstLayer(drawing); l; l = CadGetNextLayer(drawing, l)) {
    char name[256];
    CadLayerGetName(l, name, sizeof(name));
    names.push_back(name);
  }
  return names;
}
