// The drawing order of a project drawing's layers.
#pragma once

#include <cstdint>

// Gives the drawing's layers falling levels in their order (10 x n for the first of n layers down
// to 10 for the last), then layer the level 1, and sorts the layers by level, so that layer is
// painted last (on top). Nothing when drawing or layer is 0.
void ReorderLayerLevels(uint64_t drawing, uint64_t layer);
