// Tiled GeoTIFF grids from cloud files and from large point clouds (exported plain functions).
#pragma once

// Every builder writes one tiled single-band Float32 GeoTIFF (128 x 128 blocks, BIGTIFF if needed,
// no-data -9999, no coordinate system, NEAREST overviews) whose path must end in ".gtif" (any
// letter case), north up over the inputs' extent snapped to the cell size. Coordinates and cell
// sizes are in the units of the project's coordinate system. They run on the calling thread
// (the application's user-interface thread), pump its messages, and return 1 when the grid is
// complete, 0 otherwise. Inputs that cannot be used are removed from the caller's list.
// See engine/clouds/CTiledGridWriter.h for the resume log, cancel and masking rules.

#include <opencv2/core/types_c.h>

#include "engine/clouds/GridTypes.h"
#include "platform/maths/Point2.h"
#include "platform/mfc/CArray.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CStringArray.h"

class CPgon;
class CProgressCtrl;
class vtkPoints;
class vtkPolyData;

extern "C" {

// The DTM of "Build DTM": blocks of k = (int)(250 c) cells (k c units) overlapping by a quarter,
// each gridded from the points of the cloud files within a quarter block around it by 128 passes
// of Delaunay triangulation of about (k / 25)^2 points, masked by the area polygon and the holes at
// each cell's upper-left corner, and averaged with what the output holds. Resumes an interrupted
// run from "DTM.log" beside the output; the log is deleted on success. Cancel is read before each
// block. The preview receives (block, cancel, tile number, blocks to do in this run). Refuses (0,
// nothing written) a cell size below 0.004, for which a block holds no cell.
int CloudsToDTMGrid(CStringArray* cloudFiles, CString outputPath, double cellSize, CPgon* area, CPgon* holes,
                    int unused, CProgressCtrl* progress, int* cancel, GridPreviewFunc preview, void* unused1,
                    void* unused2);

// A DSM: blocks of 128 cells overlapping by 8, only where the area and the holes leave something;
// each block's points (isolated points removed, then the extra points added) are gridded by 8
// passes of Delaunay triangulation, each pass keeping about n / (4 f^2) of the n points
// (f = spacingFactor). Masked also by the mask raster when both it and its geotransform are given.
// Resumes from "DSM.log"; cancel is read after each block's progress report; the preview receives
// (block, cancel, blocks done in this run, blocks to do in this run); the progress callback
// (done, to do) before each block. Block rectangles are drawn when both drawing handles are given.
int CloudsToDSMGrid(CStringArray* cloudFiles, CString outputPath, double cellSize, CPgon* area, CPgon* holes,
                    int unused, double spacingFactor, CProgressCtrl* progress, int* cancel,
                    GridPreviewFunc preview, void* unusedPointer, void* drawing, void* layer,
                    ProgressFunc progressCallback, IplImage* mask, double* maskGeoTransform,
                    vtkPoints* extraPoints);

// A plain height grid: whole blocks of 256 cells from the lower-left corner upward, each gridded
// serially by 8 passes of greedy projection triangulation; the strip along the top and right that
// no whole block reaches stays -9999. Always writes a new output, keeps no log, does not read the
// cancel flag (it is handed to the preview with (block, cancel, tile number, block count)). The area
// and hole outlines are accepted and not used.
int CloudsToGrid(CStringArray* cloudFiles, CString outputPath, double cellSize,
                 CArray<Wml::Point2<double>>* areaOutline, CArray<CArray<Wml::Point2<double>>*>* holeOutlines,
                 int unused, CProgressCtrl* progress, int* cancel, GridPreviewFunc preview);

// A grid from one large cloud (absolute coordinates): the cloud is cut into tiles of 200 x 200
// cells stored as temporary polydata files in the folder "DTM" beside the output, gridded by
// PolyDatasToGrid_Tiled with blocks of 256 cells overlapping by 64, and the temporary files are
// deleted whatever the result. 0 for a null cloud or one without points.
int PolyDataToGrid_Tiled(vtkPolyData* cloud, CString outputPath, double cellSize, int passCount,
                         double thinningSpacing, CPgon* area, CPgon* holes, int reserved,
                         CProgressCtrl* progress, int* cancel, GridPreviewFunc preview, void* reserved2,
                         void* drawing, void* layer, ProgressFunc progressCallback, IplImage* mask,
                         double* maskGeoTransform, vtkPoints* extraPoints, int removeIsolatedPoints,
                         void* reserved3, int mode, double tuning1, double tuning2);

// Grids a list of polydata tile files (each with its profile "<name>.vtw" holding the section
// "PolyData Bounds") into one output: blocks of blockCells cells overlapping by overlapCells, each
// gridded by PolyDataToGrid_Parallel from the points within 2 x overlap around it and blended into
// the output with weights that fade across the overlap. Always writes a new output; the log
// "<output name>.log" beside it is appended to and kept. Tiles whose x or y extent is zero are
// removed from the list. 0 also when passCount < 1 or thinningSpacing <= 0.
int PolyDatasToGrid_Tiled(CStringArray* tileFiles, CString outputPath, double cellSize, int passCount,
                          double thinningSpacing, int blockCells, int overlapCells, CPgon* area, CPgon* holes,
                          int reserved, CProgressCtrl* progress, int* cancel, GridPreviewFunc preview,
                          void* reserved2, void* drawing, void* layer, ProgressFunc progressCallback,
                          IplImage* mask, double* maskGeoTransform, vtkPoints* extraPoints,
                          int removeIsolatedPoints, void* reserved3, int mode, double tuning1,
                          double tuning2);

}  // extern "C"
