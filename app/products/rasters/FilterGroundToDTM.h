// The DTM of an area from its DSM by ground filtering:
//   1. the DSM at the chosen ground sample distance (copied, or resampled with ResampleRaster);
//   2. its valid cells as points, a text file and then a LAS file;
//   3. the multiscale curvature ground filter (CMCCGroundFilter) on the points;
//   4. the ground points gridded back onto the resampled DSM's grid;
//   5. the gaps left by removed objects filled and the grid smoothed, window by window;
//   6. <area folder>/<area name>_DTM.gtif written with overviews and placed on the drawing as the
//      area's DTM image, on the layer "Template_<template name>".
// The work files live in a private folder of this run (CGroundFilterWorkFolder), removed at the
// end of every run. The new DTM is written beside the old one under a temporary name and replaces
// it only when complete, so a failed or aborted run leaves the area's former DTM file and image as
// they were.
// Each run ends with one line in the session log: "Area '<name>': DTM built by ground filtering:
// <file>", or "Area '<name>': no DTM built ..." with the reason (the step that failed, an abort).
// User-interface thread only: it pumps messages (GRV_PumpMessages) between steps and in its loops.
#pragma once

#include <filesystem>

class CProgressCtrl;
class CReconstructionArea;
class GDALDataset;

// The step bar gets the range 0 to 8 and one step per stage; the work bar the progress inside the
// stage. Both bars and the abort flag pointer may be null; a non-zero flag stops the run. `dsm`
// points to the caller's open DSM dataset: it is closed and replaced by a new read-only dataset of
// the same file (null when it cannot be reopened). Returns 1 when the DTM was written and placed, 0
// otherwise (also when the area's template has no layer: the DTM file then stays, unplaced).
int FilterGroundToDTM(CReconstructionArea* area, GDALDataset** dsm, double groundSampleDistance,
                      double groundTypeFactor, double curvatureThreshold, CProgressCtrl* stepBar,
                      CProgressCtrl* workBar, int* abortFlag);

// The same with the parent of the private work folder given (tests); FilterGroundToDTM uses
// <common application data>/GroundFiltering.
int FilterGroundToDTM(CReconstructionArea* area, GDALDataset** dsm, double groundSampleDistance,
                      double groundTypeFactor, double curvatureThreshold, CProgressCtrl* stepBar,
                      CProgressCtrl* workBar, int* abortFlag, const std::filesystem::path& workParent);

// <area folder>/<area name>_DTM.gtif
std::filesystem::path AreaDtmPath(const CReconstructionArea& area);
