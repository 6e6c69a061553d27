// The point cloud of an area's DSM (the Windows design's CReconstructionArea::BuildPointCloud):
// one point per valid DSM cell, coloured from the nearest project image that sees it, written in
// blocks of 512 x 512 cells as version-200 cloud files "<i>_<j>.cld" in the area's Grid folder.
//
// A tile file already present (with a readable header) is counted, not rebuilt, so a run after an
// abort or with "Skip if present" resumes. Each written tile is shown in the current point-cloud
// dialog (ShowCloud). While the blocks are worked the drawing shows their rectangles (colour 6 in
// work, 3 done), all erased at the end.
//
// Points stand at the centres of their DSM cells, where the DSM's georeferencing puts its heights,
// stored relative to their block's corner (the offset handed to the cloud writer).
// Runs on the user-interface thread and pumps messages at every block, every 10 rows and after
// each image window; the abort flag (1) is read at each block start.
#pragma once

#include <cstdint>

class CProgressCtrl;
class CReconstructionArea;

// 1 when the area's DSM was usable (also when aborted part-way); 0 when the area has no document,
// no DSM file (<area>_DSM.gtif), no Grid folder, or a DSM that is not one band of 32-bit floats with
// a geotransform. pointCount receives the points of all the area's tiles (0 at the start).
int BuildPointCloud(CReconstructionArea& area, CProgressCtrl* progress, int* abortFlag, uint64_t drawing,
                    uint64_t layer, int* pointCount);
