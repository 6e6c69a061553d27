// How tests give an area reconstructor its set-up state without images or a reference surface, and
// read what the set-up and the loops derive: the one door of the tests into its private state.
#pragma once

#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "engine/reconstruction/AreaSetupOptions.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CAreaVorlerState.h"
#include "engine/reconstruction/TileContext.h"
#include "platform/photogrammetry/CPgon.h"

// A friend of CAreaVorler: tests set an area up through the named options of AreaSetupOptions and read
// what the loops derive, instead of deriving from the reconstructor to write its members.
struct CAreaVorlerTestAccess {
  // Gives `area` what CAreaVorler::SetUp keeps of `setup` (name, folder, image list, abort flag,
  // progress, drawing and tile layer, callbacks, origin, channel, transformations; a copy of
  // setup.area as the area polygon; the tie points of setup.tiePoints with their locator, built as
  // the set-up builds them) and what it would have found from images: the bounds xmin, xmax, ymin,
  // ymax and the ground sample distance. `holes`, when given, stands for the joined hole outlines
  // (copied). Reference surface, meshes and selected images stay empty.
  static void SetUpWithoutImages(CAreaVorler& area, const AreaSetupOptions& setup,
                                 const std::array<double, 4>& bounds, double gsd,
                                 const CPgon* holes = nullptr) {
    // SetUp's own steps keep what it was given; the checks and searches that need images are left out.
    area.KeepSetupOptions(setup);
    CAreaVorler::State& s = *area.m_State;
    s.projectImages = setup.images;
    area.KeepReportTargets(setup);
    std::copy(bounds.begin(), bounds.end(), s.bounds);
    s.avgGSD = gsd;
    s.areaPolygon = setup.area ? std::make_unique<CPgon>(*setup.area) : nullptr;
    s.holePolygon = holes ? std::make_unique<CPgon>(*holes) : nullptr;
    area.BuildTiePoints(setup.tiePoints);
  }

  // Gives `area` the tile grid that a tile loop lays (PrepareTileGrid): its geotransform, its
  // columns and rows, and the cell size of the tile rasters.
  static void SetTileGrid(CAreaVorler& area, const std::array<double, 6>& geoTransform, int cols, int rows,
                          double cellSize) {
    CAreaVorler::State& s = *area.m_State;
    std::copy(geoTransform.begin(), geoTransform.end(), s.gridGeoTransform);
    s.gridCols = cols;
    s.gridRows = rows;
    s.cellSize = cellSize;
  }

  // Hands `area` a reference surface (it closes the dataset) and the images that see the area, as a
  // set-up would have found them; no mesh or locator is built.
  static void AdoptReferenceSurface(CAreaVorler& area, GDALDataset* dataset) {
    area.m_State->refDataset.reset(dataset);
  }
  static void SelectImage(CAreaVorler& area, imageStruct* image) { area.m_State->images.Add(image); }

  // What a set-up or a caller would change later: the results a run starts from, the thread count
  // of the cloud loops, the progress control, the grey channel.
  static void SetResults(CAreaVorler& area, const Reconstruction_Results& results) {
    area.m_State->results = results;
  }
  static void SetConfiguredThreads(CAreaVorler& area, int threads) { area.m_State->threads = threads; }
  static void SetProgress(CAreaVorler& area, CProgressCtrl* progress) { area.m_State->progress = progress; }
  static void SetGrayChannel(CAreaVorler& area, SmartRGBToGray_Channel channel) {
    area.m_State->grayChannel = channel;
  }

  // What the set-up and the loops derive.
  static const CString& MosaicPath(const CAreaVorler& area) { return area.m_State->mosaicPath; }
  static GDALDataset* ReferenceSurface(const CAreaVorler& area) { return area.m_State->refDataset.get(); }
  static vtkPolyData* ReferenceMesh(const CAreaVorler& area) { return area.m_State->refMesh; }
  static vtkPolyData* ImageCentres(const CAreaVorler& area) { return area.m_State->imageCentres; }
  static const CPgon* AreaPolygon(const CAreaVorler& area) { return area.m_State->areaPolygon.get(); }
  // What the tile pipelines read of `area` now; valid while `area` lives and is not set up again.
  static TileContext TileContextOf(const CAreaVorler& area) { return area.MakeTileContext(); }

  // The reconstructor's own steps that tests call directly (CAreaVorler.h describes each).
  static void LayTileGrid(CAreaVorler& area) {
    int edge = 0, overlap = 0;
    area.PrepareTileGrid(edge, overlap);
  }
  static void OrderSlaves(CAreaVorler& area, CArray<imageStruct>& images, Wml::Point3<double> ground) {
    area.OrderSlaves(images, ground);
  }
  static int WritePolyData(CAreaVorler& area, vtkPolyData* polyData, CString path, double* offset) {
    return area.WritePolyData(polyData, path, offset);
  }
  static int EvalStereoPair(CAreaVorler& area, CvRect tile, int& master, int& slave) {
    return area.EvalStereoPair(tile, master, slave);
  }
  static int ProcessTile(CAreaVorler& area, CvRect tile, int* pointCount, RectificationAlgo algo) {
    return area.ProcessTile(tile, 0, pointCount, algo);
  }
  static int ProcessTile_Jurla(CAreaVorler& area, CvRect tile, int* pointCount, RectificationAlgo algo) {
    return area.ProcessTile_Jurla(tile, 0, pointCount, algo);
  }
  static int ProcessTile_Jurla_Parallel_1(CAreaVorler& area, int threadIndex, CvRect tile, int* pointCount,
                                          RectificationAlgo algo, CString& outputPath) {
    return area.ProcessTile_Jurla_Parallel_1(threadIndex, 0, tile, 0, pointCount, algo, outputPath);
  }
  static int ProcessTile_Jurla_Parallel_2(CAreaVorler& area, int threadIndex, CvRect tile, int* pointCount,
                                          RectificationAlgo algo, CString& outputPath) {
    return area.ProcessTile_Jurla_Parallel_2(threadIndex, 0, tile, 0, pointCount, algo, outputPath);
  }
  static void AdoptRefCopy(CAreaVorler& area, GDALDataset* copy) { area.AdoptRefCopy(copy); }
  static int RefCopyCount(const CAreaVorler& area) { return area.GetRefCopyCount(); }
};
