// The height grid of a Gamrel project's tie points, <project folder>/<name>_Gamrel.gtif: the
// reference surface of a project imported from Gamrel when the user chose its tie points.
//
// The tie points (GamrelTiePoints.h) are used shifted by the project's offset (X - offset X, ...)
// so that the values stay small; the grid itself lies in the unshifted project coordinates.
// Its cell is 250 x the median ground sample distance of the images, where an image's ground
// sample distance is (Zc - Zt) / focal length x pixel size with Zc the height of its projection
// centre and Zt the (unshifted) height of the tie point nearest below it.
//
// Two ways to make it:
//   - normally (BuildDSMFromPointSubsets) sixteen random subsets of about one tie point per square
//     of twice the cell are triangulated, each triangulation is rasterised into a float grid, and
//     the sixteen grids are combined cell by cell into a mean that leaves out values far from the
//     cell's mean;
//   - when those sixteen grids would need more than 4096 MB, or come within 512 MB of the free
//     memory, the processing library's tiled gridder makes it (ExportPolyDataToGeoTiff).
// Either way the file is a GeoTIFF with one Float32 band, no-data -9999, the project's coordinate
// system, written under a temporary name beside it and renamed when complete.
//
// User-interface thread only (messages are pumped between passes).
#pragma once

#include <filesystem>
#include <vector>

#include "platform/maths/Point3.h"
#include "platform/mfc/CString.h"

class vtkPolyData;

// What the grid step needs of one image of the import.
struct CTiePointGridImage {
  Wml::Point3<double> centre;  // projection centre, project coordinates
  double focalLength = 0.0;    // mm, the passport's
  double pixelSize = 0.0;      // mm, the passport's
  int width = 0, height = 0;   // the passport's raster, pixels
};

// The decisions of the grid step, made before any grid is built.
struct CTiePointGridPlan {
  double cellSize = 0.0;            // 250 x the median ground sample distance, project units
  double secondStep = 0.0;          // 2 x the cell size
  int subsetSize = 0;               // points per random subset (at least 16)
  double extent[4] = {0, 0, 0, 0};  // smallest X, largest X, smallest Y, largest Y; shifted frame
  double memoryNeedMB = 0.0;        // of the sixteen grids over the tie points' bounds
  bool tiled = false;               // the library's tiled gridder makes the grid
};

constexpr int kTiePointSubsets = 16;  // passes, and the fewest tie points that make a grid
constexpr double kTiePointCellFactor = 250.0;

// Plans the grid of the shifted tie points for the images, with freeMemoryMB megabytes free:
//   extent: the X and Y of the tie point nearest (in X and Y) to each image's centre, widened on
//     every side by the largest image side (pixels) x the largest ground sample distance x 2;
//   cell size: the element at index n / 2 of the images' ground sample distances sorted, x 250;
//   subset size: max(16, trunc((Y range / second step) x (X range / second step))) over the tie
//     points' bounds;
//   tiled: when (rows / 1024) x (columns / 1024) x 4 x 16 over the tie points' bounds exceeds
//     4096 or the free memory less 512.
// Images whose passport gives no focal length or pixel size take no part. False (plan unusable)
// with fewer than 16 points, no image taking part, or a cell size that is not positive and finite
// (a projection centre at or below the ground).
bool PlanTiePointGrid(const std::vector<Wml::Point3<double>>& shiftedPoints,
                      const Wml::Point3<double>& offset, const std::vector<CTiePointGridImage>& images,
                      double freeMemoryMB, CTiePointGridPlan& plan);

// The normal way. points: the shifted tie points; extent (shifted frame) and offset as planned.
// Grid: trunc(X range / cell) columns, trunc(Y range / cell) rows, geotransform (extent smallest X
// + offset X, cell, 0, extent largest Y + offset Y, 0, -cell). Sixteen passes: at most subsetSize
// points drawn at random and triangulated in X and Y together with a bounding triangulation (eight
// points on a circle around them, as VTK's Delaunay filter makes it), each triangle rasterised
// into the pass's grid: the cells of its vertices' bounding box (bounds rounded half to even),
// leaving out the outermost ring of the grid, whose centre lies in the triangle enlarged by moving
// each vertex 2 cells further from the centroid, receive the height of the triangle's plane there
// plus offset Z (a later triangle overwrites). A cell's result is the mean of its pass values
// within 2 standard deviations of their mean (within 1.0 when the second step is 100 or more);
// -9999 where no pass has a value. Overviews (NEAREST) by 2, 4, ... while the larger side halved
// stays above 512. Returns 1 when the file was written, 0 otherwise (nothing left at the path).
int BuildDSMFromPointSubsets(vtkPolyData* points, const double extent[4], const double offset[3],
                             double cellSize, int subsetSize, double secondStep, CString outputPath,
                             CString wkt);

// The tiled way: the library's PolyDataToGrid_Tiled with 16 passes and the second step as thinning
// spacing; points are taken as they are (the step hands it the unshifted tie points), and the
// coordinate system is set on the grid afterwards. 0 without doing anything for a null or
// too small point set (under 16), a second step not above 0, or no GTiff driver; else the
// library's result (0 also when the coordinate system cannot be set).
int ExportPolyDataToGeoTiff(vtkPolyData* points, double cellSize, double secondStep, CString outputPath,
                            CString wkt);

// The grid step of the Gamrel import: reads the offset and the tie points beside gbxPath, plans
// the grid with the free memory of the machine and makes it at outputPath with the coordinate
// system wkt. Returns outputPath when a grid was attempted; empty when the tie-point file cannot
// be opened, holds fewer than 16 tie points or the plan is unusable. Shows no message.
CString BuildTiePointHeightGrid(const std::filesystem::path& gbxPath,
                                const std::vector<CTiePointGridImage>& images, const CString& outputPath,
                                const CString& wkt);
