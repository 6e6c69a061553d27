// Tile-info files (.dsmi): the cell size and absolute bounds of one per-tile raster.
#pragma once

// File layout, 60 bytes, little-endian, no padding:
//
//   offset  size  field
//        0     4  int32    count of info blocks that follow (written as 1; below 1: no block)
//        4     8  float64  cell size, in ground units
//       12    48  float64  xmin, xmax, ymin, ymax, zmin, zmax: absolute bounds of the tile
//
// The file lies beside the tile's raster, with the same name and the extension "dsmi".
// Both functions keep no state and may run on any thread, each on its own file.

constexpr int kDSMIFileSize = 60;

extern "C" {

// Writes the tile-info file at `path` (replacing an older one only once the new one is complete).
// `bounds` holds 6 values. Returns 1 when written, 0 when an argument is null or the file cannot
// be written completely (nothing is then left under `path`, an older file stays as it was).
int WriteDSMI(const char* path, double cellSize, const double* bounds);

// Reads a tile-info file. Returns 1 when read; a file whose count is below 1 reads successfully and
// leaves *cellSize and bounds unchanged. Returns 0, with the outputs unchanged, when `path`,
// `cellSize` or `bounds` is null, the file cannot be opened or it ends before the block it declares.
int ReadDSMI(const char* path, double* cellSize, double* bounds);

}  // extern "C"
