// Types and constants shared by the grid builders of the processing library.
#pragma once

#include <opencv2/core/types_c.h>

#include "engine/common/NoDataHeight.h"

// Called by the tiled grid builders after each block is written. `block` is a single-channel
// 32-bit float image of the block with kNoDataHeight where it has no height, valid only during the
// call; `cancel` is the caller's cancel flag (may be null), which the callback may set to stop the
// run; `index` and `total` place the block in the run (see each builder).
typedef void (*GridPreviewFunc)(IplImage* block, int* cancel, int index, int total);

// Called by the tiled grid builders before each processed block with the number of blocks done in
// this run and the number this run has to do.
typedef void (*ProgressFunc)(int done, int total);
