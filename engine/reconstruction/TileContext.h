// What the per-tile pipelines and their stages read of the area they work on: the template, the
// tile grid, the images, the reference surface and its lookups, and where the serial pipelines
// report. The reconstructor makes one (CAreaVorler::MakeTileContext) for each loop run, after it has
// laid the tile grid, and for each pipeline called directly; pipelines never reach back into the
// reconstructor.
//
// Units and frames are the reconstructor's (CAreaVorler.h): project coordinates, no-data -9999.
//
// Ownership: the context owns nothing. Every pointer is the reconstructor's (or the caller's) and
// stays valid while the reconstructor is neither set up again nor destroyed; the context is
// valid as long.
//
// Thread safety: the context is read-only and shared by every tile thread of a run. What its
// pointers reach follows its own rules: the locators and the reference mesh are only queried
// (under the named sections where the functions say so), the image cache locks itself, the
// coordinate transformations are cloned by the tile runs, the reporting targets (log, progress,
// drawing, tile entities) belong to the caller's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/ReferenceMesh.h"

class CAreaImageCache;
class CAreaLogQueue;
class CPairImageCache;
class CPairImageOpener;
class CPgon;
class GDALDataset;
class OGRCoordinateTransformation;
class vtkPointLocator;
class vtkPolyData;
struct TileDrawingQueue;

struct TileContext {
  // The area's template as the reconstructor held it when the context was made.
  Reconstruction_Parameters params;
  CString areaName;
  CString outputFolder;   // the folder of the tile files
  int* cancel = nullptr;  // the caller's abort flag, 1 = cancel; read with ReadSharedFlag (may be null)
  // The images that see the area, in project order: positions in this list are the image indices
  // of the locators, the caches and the candidates. Never null in a context the reconstructor makes.
  const CArray<imageStruct*>* images = nullptr;

  // The tile grid: north-up, one cell per GSD, its corner at (xmin, ymax) of the area bounds.
  double gridGeoTransform[6] = {0, 0, 0, 0, 0, 0};
  int gridCols = 0;
  int gridRows = 0;
  double cellSize = 0.0;   // cell size of the tile rasters, ground units
  double pointStep = 0.0;  // spacing of 3-D point samples, grid cells
  double avgGSD = 0.0;
  double origin[3] = {0, 0, 0};  // local origin given at set-up; all 0: none
  SmartRGBToGray_Channel grayChannel{};
  // Between the RPC models' geographic system and the project's (the caller's, may be null).
  OGRCoordinateTransformation* geoToProject = nullptr;
  OGRCoordinateTransformation* projectToGeo = nullptr;

  // The reference surface: the reconstructor's own dataset (read by the serial pipelines on the
  // caller's thread, and under the ReferenceLookup and GdalRead sections elsewhere), its working
  // copies by thread index (null where one could not be made), and its triangulated mesh.
  GDALDataset* reference = nullptr;
  std::vector<GDALDataset*> referenceCopies;
  ReferenceMeshLookup mesh;
  // One ground point (z 0) per image of `images`, point id = position in the list.
  vtkPointLocator* imageCentreLocator = nullptr;
  // The area's tie points and their locator (null without tie points).
  vtkPolyData* tiePoints = nullptr;
  vtkPointLocator* tieLocator = nullptr;
  // The area polygon and the joined holes (each may be null).
  const CPgon* areaPolygon = nullptr;
  const CPgon* holePolygon = nullptr;
  // The image cache of the DSM-tile variants, kept across tiles and calls (never null in a context
  // the reconstructor makes).
  CAreaImageCache* imageCache = nullptr;

  // Where the serial pipelines report, on the caller's thread: the caller's callbacks, progress
  // control and drawing, and the reconstructor's list of tile rectangles, to which they append.
  LogFunc log = nullptr;
  UpdateCloudFunc updateCloud = nullptr;
  CProgressCtrl* progress = nullptr;
  uint64_t drawing = 0;
  uint64_t tileLayer = 0;
  CArray<uint64_t>* tileEntities = nullptr;

  // What a running tile loop lends its pipelines (null, and a team of one, outside a loop): the
  // run's shared cache of pair images and the opener it uses (which may hold the run's matcher
  // admission), the queue of its tiles' log lines, its team size, the image depth of its tile
  // windows (RPC loop) and the rectangles of finished tiles that the reporting thread shows. The
  // cache, the opener and the log queue lock themselves; the drawing queue is the reporting
  // thread's, under CriticalSections::Drawing.
  CPairImageCache* pairImages = nullptr;
  CPairImageOpener* pairImageOpener = nullptr;
  CAreaLogQueue* tileLog = nullptr;
  int loopThreads = 1;
  int windowDepth = 0;
  TileDrawingQueue* drawingQueue = nullptr;

  // The working copy of the reference surface for a thread index; null for an index without one.
  GDALDataset* ReferenceCopy(int index) const {
    return index >= 0 && index < static_cast<int>(referenceCopies.size())
               ? referenceCopies[static_cast<size_t>(index)]
               : nullptr;
  }
};
