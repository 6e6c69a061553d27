// The triangulated reference surface and ray queries against it.
//
// Coordinates are the project's (x, y in ground units, z heights); no-data is -9999.
//
// Thread safety: VTK cell locators keep per-query state, so every segment query through
// IntersectSegmentWithSurface is serialised by a lock of its own (innermost: it is never held
// while another lock is taken). Images' RPC transformers and the area's coordinate transformations
// are used under CriticalSections::RpcTransform.
#pragma once

#include "platform/maths/WmlMath.h"

class GDALDataset;
class OGRCoordinateTransformation;
class vtkCellLocator;
class vtkPointLocator;
class vtkPolyData;
struct imageStruct;

// Value of a ground sample distance that could not be estimated.
constexpr double kGsdNotMeasured = -1234567890.0;

// The triangulated first band of `dataset`: one point per valid cell (x, y of the cell's upper-left
// corner, z its value), Delaunay-triangulated in x and y. Rasters above 250,000 cells are first
// resampled (bilinear) to about that many cells. Cells of -9999, of the band's declared no-data
// value or not a number are left out, so a surface without valid cells gives a mesh without points.
// Returns a new polydata (one reference, the caller calls Delete), or null when the dataset is
// null, has no geotransform or cannot be read.
vtkPolyData* BuildReferenceMesh(GDALDataset* dataset);

// A cell locator built on the mesh (the caller calls Delete), tuned for the many short vertical
// and viewing rays of the set-up and the pipelines: small octree leaves and cached cell bounds
// (48 bytes per triangle) make a query about three times faster than VTK's defaults.
vtkCellLocator* NewReferenceMeshLocator(vtkPolyData* mesh);

// The reference mesh with the locators the set-up builds on it (each null before a set-up, and the
// locators for a mesh without points). The locators are built once, then only queried.
struct ReferenceMeshLookup {
  vtkPolyData* mesh = nullptr;
  vtkCellLocator* locator = nullptr;       // on the mesh
  vtkPointLocator* flatLocator = nullptr;  // on the mesh with every height 0 (plan searches)
};

// Sets point.z to the height of the mesh at its x and y and returns 1: where a vertical segment
// from -10000 to 10000 meets it, else the height of the mesh point nearest in plan unless that is
// -9999. Returns 0, the point unchanged, when neither gives one. Safe from several threads.
int MeshHeightAt(const ReferenceMeshLookup& lookup, Wml::Point3<double>& point);

// The first point where the segment from `from` to `to` meets a cell of the surface (tolerance
// 1e-5); false when it meets none or the locator is null. Safe from several threads.
bool IntersectSegmentWithSurface(vtkCellLocator* locator, const double from[3], const double to[3],
                                 double hit[3]);

// The ground point where the viewing ray of `pixel` of a rational polynomial image meets the
// surface; false (ground unchanged) without locator or transformer, or when the ray misses.
bool IntersectImageRayWithSurface(const imageStruct* image, vtkCellLocator* locator,
                                  OGRCoordinateTransformation* geoToProject, Wml::Point2<double> pixel,
                                  Wml::Point3<double>& ground);

// Ground sample distance of a rational polynomial image: the ground distances between the rays
// of pixels a quarter of the image left and right, and above and below, of its centre, per pixel,
// averaged; kGsdNotMeasured when an argument is missing or a ray misses.
double EstimateRpcImageGsd(const imageStruct* image, OGRCoordinateTransformation* geoToProject,
                           vtkCellLocator* locator);
