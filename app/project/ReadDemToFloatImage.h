// The grey picture of a height raster that the project shows on its "RawDEM" layer.
#pragma once

#include "platform/photogrammetry/OpenCVForward.h"

class GDALDataset;

// A new 8-bit, three-channel picture of band 1 of dataset, read resampled to at most 16,777,216
// cells (one factor for both axes): heights scaled from the minimum (black) to the maximum
// (white), no-data and -9999 black. minimum and maximum receive the height range of the values
// read ((+DBL_MAX, -DBL_MAX) when there are none). Null for a null dataset or a band type other
// than Int16, UInt16 and Float32. The caller releases the picture (cvReleaseImage).
IplImage* ReadDemToFloatImage(GDALDataset* dataset, double* minimum, double* maximum);

// The size at which a raster of width x height cells is read when at most maxCells may be read:
// both sides scaled by one factor, sqrt(maxCells / cells) when there are more cells (the sides
// truncated), else the raster's own size. The cell count is taken in 64 bits.
void ReducedReadSize(int width, int height, double maxCells, int& readWidth, int& readHeight);
