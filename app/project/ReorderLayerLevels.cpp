/*
 * Walks the drawing's layers once, handing out levels that end at 10, so the later level 1
 * undercuts them all before the sort.
 */
#include "app/project/ReorderLayerLevels.h"

#include "platform/drawing/Cad.h"

void ReorderLayerLevels(uint64_t drawing, uint64_t layer) {
  if (!drawing || !layer) return;
  int level = 10 * CadGetLayerCount(drawing);
  for (uint64_t each = CadGetFirstLayer(drawing); each; each = CadGetNextLayer(drawing, each)) {
    CadLayerPutLevel(each, level);
    level -= 10;
  }
  CadLayerPutLevel(layer, 1);
  CadSortLayers(drawing);
}
