// The state of one area reconstructor, behind CAreaVorler's interface: what the caller handed over
// at set-up, what the set-up found (images, bounds, GSD, reference surface and its lookups), the
// tile grid a loop lays, and the results. Only the reconstructor's own members see it (and the
// tests, through CAreaVorlerTestAccess); the tile pipelines read it through a TileContext.
//
// Ownership: the reconstructor owns what it made, each through its owner here (datasets closed,
// VTK objects released, polygons deleted when reset); it borrows what the caller handed over
// (image records and their array, outlines, abort flag, progress control, drawing, coordinate
// transformations, callbacks). ReleaseAreaState gives up what a set-up made, in a fixed order.
#pragma once

#include <gdal_priv.h>
#include <vtkSmartPointer.h>

#include <memory>
#include <vector>

#include "engine/reconstruction/CAreaImageCache.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "platform/photogrammetry/CPgon.h"

class vtkCellLocator;
class vtkPointLocator;
class vtkPolyData;

struct CAreaVorler::State {
  // A working copy of the reference surface: its dataset (null when it could not be made), its
  // file (empty for a copy in memory), and whether this object created that file, which is then
  // deleted when the copy is released.
  struct ReferenceCopy {
    GDALDatasetUniquePtr dataset;
    CString path;
    bool created = false;
  };

  // --- What the caller handed over (borrowed) ---
  Reconstruction_Parameters params;
  CString areaName;
  CString outputFolder;
  CArray<imageStruct*>* projectImages = nullptr;  // all project images
  int* cancel = nullptr;                          // abort flag, 1 = cancel; read with ReadSharedFlag
  CProgressCtrl* progress = nullptr;
  uint64_t drawing = 0;    // drawing of the tile rectangles; 0 for none
  uint64_t tileLayer = 0;  // layer of the tile rectangles; 0 for none
  LogFunc logFunc = nullptr;
  UpdateCloudFunc updateCloudFunc = nullptr;
  UpdateCaptionFunc updateCaptionFunc = nullptr;
  ProgressFunc progressFunc = nullptr;
  TileResultFunc tileResultFunc = nullptr;
  CRunFeedback* feedback = nullptr;                            // the set-up's; null: the callbacks above
  ScreenShotFunc screenShotFunc = nullptr;                     // kept for callers; never called
  CArray<Wml::Point2<double>>* areaPoints = nullptr;           // outline (second set-up)
  CArray<CArray<Wml::Point2<double>>*>* holePoints = nullptr;  // hole outlines (second set-up)
  double origin[3] = {0, 0, 0};  // local origin of the tile geometry; all 0: none given
  SmartRGBToGray_Channel grayChannel{};
  OGRCoordinateTransformation* geoToProject = nullptr;
  OGRCoordinateTransformation* projectToGeo = nullptr;
  // Configured thread count of the cloud-writing loops (1 after set-up).
  int threads = 0;
  TilePipeline tilePipeline = nullptr;  // replaces the library's pipelines when set

  // --- What the set-up found and made ---
  GDALDatasetUniquePtr refDataset;  // the reference surface, read-only
  CString refPath;
  double refGeoTransform[6] = {0, 0, 0, 0, 0, 0};
  std::vector<ReferenceCopy> refCopies;
  // The images that see the area, in project order. Declared before the image cache, which reads
  // it and so must go first.
  CArray<imageStruct*> images;
  // Per image of `images`: a ground point where it sees the area (its footprint sample), its
  // locator point when the ray of its centre pixel misses the reference mesh.
  CArray<Wml::Point3<double>> seenPoints;
  double bounds[6] = {0, 0, 0, 0, 0, 0};  // xmin, xmax, ymin, ymax (zmin, zmax unused)
  std::unique_ptr<CPgon> areaPolygon;
  std::unique_ptr<CPgon> holePolygon;
  double avgGSD = 0.0;
  vtkSmartPointer<vtkPolyData> tiePoints;
  vtkSmartPointer<vtkPointLocator> tieLocator;
  vtkSmartPointer<vtkPolyData> refMesh;  // triangulated reference surface
  vtkSmartPointer<vtkCellLocator> refMeshLocator;
  vtkSmartPointer<vtkPolyData> refMeshFlat;  // the mesh with every height 0 (plan searches)
  vtkSmartPointer<vtkPointLocator> refMeshFlatLocator;
  vtkSmartPointer<vtkPolyData> imageCentres;  // one ground point (z 0) per image of `images`, id = position
  vtkSmartPointer<vtkPointLocator> imageCentreLocator;
  // The image cache of the DSM-tile variants, kept across tiles and calls (CAreaImageCache.h).
  std::unique_ptr<CAreaImageCache> imageCache = std::make_unique<CAreaImageCache>(images);

  // --- What the tile loops lay and count ---
  double gridGeoTransform[6] = {0, 0, 0, 0, 0, 0};
  int32_t gridCols = 0;
  int32_t gridRows = 0;
  double cellSize = 0.0;          // cell size of the tile rasters
  double pointStep = 0.0;         // spacing of 3-D point samples, grid cells
  CString mosaicPath;             // <output folder>/<area name>.gtif
  CArray<uint64_t> tileEntities;  // one drawing entity per tile; 0 where none was made
  Reconstruction_Results results;
};
