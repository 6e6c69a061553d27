// DSM grids fused from the per-tile rasters of a reconstructed area (exported plain functions).
#pragma once

// Inputs: tile rasters, each with its tile-info file beside it (same folder and name, extension
// "dsmi", see TileInfoFile.h) whose bounds place the tile. A tile raster is any raster GDAL reads
// with a north-up geotransform; the reconstruction writes ".r5" files with one Float32 band of
// heights per stereo pair of the tile (-9999 where the pair gave none). Tiles whose tile-info file
// cannot be read, holds no info block or bounds of no area are removed from the caller's list.
//
// Output: a tiled single-band Float32 GeoTIFF at the output path (extension ".gtif" in any letter
// case), no-data -9999, north up over the tiles' extent (cut to the area polygon's box when one is
// given) snapped to the cell size, with NEAREST overviews. It is built under a temporary name beside
// the output and takes the output's name only when complete (replacing a file or a link there), so
// that the output's name never holds a partial grid. Every cell is represented by its
// upper-left corner in the tests against tiles, area, holes and mask raster. Coordinates, cell
// sizes and height precisions are in the units of the project's coordinate system.
//
// Runs: on the calling thread (the application's user-interface thread), pumping its messages.
// A run that stops (cancel, a failed write, a kill) leaves the partial grid under its temporary
// name and "DSM.log", which names it, beside the output; the next call with the same output and
// tiles resumes after the last block the log records (see CTiledGridWriter.h), and a call that
// finds anything else starts afresh and removes the partial grids of stopped runs. Block rectangles are
// drawn when both the drawing and the layer are given. Parameters named "unused" are not read.
//
// Result: 1 when the grid is complete, 0 on refused arguments (no GTiff driver, cell size not above
// 0, no tile list, an output extension other than ".gtif", no usable tile), a failure to create,
// reopen or write the output, or cancel.

#include <opencv2/core/types_c.h>

#include "engine/clouds/GridTypes.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CStringArray.h"

class CPgon;
class CProgressCtrl;

extern "C" {

// "Build DSM". Blocks of 256 cells overlapping by o = max(smoothDiameter, 12) + 4 cells; per cell
// the bands of the tiles that meet the block each offer the weighted mean of their 5 x 5 window
// around the cell (when their own pixel holds a height), weighted by the distance from their tile's
// centre, and a robust rule with the spread limit spreadFactor x heightPrecision fuses them
// (DSMCellFusion.h). Then, by their flags: removal of heights that fewer than 25 neighbours within
// 4 cells support, removal of patches of less than 36 cells, and the bilateral filter (diameter,
// range sigma, space sigma; sigmas not above 0 mean 25 h and 50 h). Blocks are written without
// o / 2 cells at inner seams. With `finishingPass` non-zero a second pass in blocks of 2048 cells
// fills the gaps inside the area (closeGaps: the membrane of CGridGaps; else fillFromHoleBorders:
// from the holes' borders) and applies the area, holes and mask raster; with 0 the block loop
// applies them and nothing is filled. The grid carries `projection` (WKT) when it is not empty;
// an interrupted grid is resumed only when it carries the same. Cancel is read after each block's progress
// report. The preview receives (block, cancel, tile number, blocks to do in this run) and, in the finishing
// pass, (block, cancel, block done, blocks of the pass); the progress callback (done, to do) before each
// block of either pass. `stamp` writes "Jurla" as no-data in the middle of every block, to check a layout; 0
// for users.
int R5ToDSMGrid_2(CStringArray* tiles, CString outputPath, double cellSize, double heightPrecision,
                  CPgon* area, CPgon* holes, int finishingPass, double unused8, CProgressCtrl* progress,
                  int* cancel, GridPreviewFunc preview, void* unused12, void* drawing, void* layer,
                  ProgressFunc progressCallback, IplImage* mask, double* maskGeoTransform, void* unused18,
                  void* unused19, int stamp, double spreadFactor, int smooth, int smoothDiameter,
                  double rangeSigma, double spaceSigma, int closeGaps, int fillFromHoleBorders, int unused28,
                  int removeUnsupported, int removeSmallRegions, CString projection);

// As R5ToDSMGrid_2, but each cell takes the median of the fullest height interval (width c, else 2 c)
// of the heights in the 3 x 3 windows of every band (at least 4 heights, a band whose own pixel holds
// one, and 3 in the interval); the alternative gap filler (fillLowest, when closeGaps is 0) fills
// holes from their rims with the lowest height of a window of lowestWindow cells (at least 3, made
// odd); the grid gets no coordinate system.
int R5ToDSMGrid_3(CStringArray* tiles, CString& outputPath, double cellSize, double heightPrecision,
                  CPgon* area, CPgon* holes, int finishingPass, double unused8, CProgressCtrl* progress,
                  int* cancel, GridPreviewFunc preview, void* unused12, void* drawing, void* layer,
                  ProgressFunc progressCallback, IplImage* mask, double* maskGeoTransform, void* unused18,
                  void* unused19, int stamp, double unused21, int smooth, int smoothDiameter,
                  double rangeSigma, double spaceSigma, int closeGaps, int fillLowest, int lowestWindow,
                  int removeUnsupported, int removeSmallRegions);

// A mosaic of the tiles: blocks of 256 cells overlapping by 16; every height of the 5 x 5 window of
// every band around a cell is a candidate of the robust rule with the spread limit 8 heightPrecision,
// the block is smoothed by the bilateral filter (11 cells, both sigmas 50 h), masked by the area,
// holes and mask raster, and written without 8 cells at inner seams. The preview receives (block,
// cancel, blocks done, blocks to do in this run).
int R5ToDSMGrid(CStringArray* tiles, CString outputPath, double cellSize, double heightPrecision, CPgon* area,
                CPgon* holes, int unused7, double unused8, CProgressCtrl* progress, int* cancel,
                GridPreviewFunc preview, void* unused12, void* drawing, void* layer,
                ProgressFunc progressCallback, IplImage* mask, double* maskGeoTransform);

// A mosaic of single-band tile grids (".rdsm"): blocks of 128 cells overlapping by 10; each cell
// takes one height per tile (band 1 at the cell), fused by the mosaic rule with the spread limit
// 5 heightPrecision (DSMCellFusion.h: FuseSingleValues); each block is masked, then blended into the
// heights already stored in its window with weights that fade from its top and left edges (the
// stored height weighs 1 on the outermost row and column and nothing from the twelfth on), and
// written whole. The preview receives (block, cancel, blocks done, blocks to do in this run).
int RDSMToDSMGrid(CStringArray* tiles, CString outputPath, double cellSize, double heightPrecision,
                  CPgon* area, CPgon* holes, int unused7, double unused8, CProgressCtrl* progress,
                  int* cancel, GridPreviewFunc preview, void* unused12, void* drawing, void* layer,
                  ProgressFunc progressCallback, IplImage* mask, double* maskGeoTransform);

}  // extern "C"
