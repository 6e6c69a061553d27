// How tests give an area reconstructor its set-up state without images or a reference surface.
#pragma once

#include <algorithm>
#include <array>
#include <memory>

#include "engine/reconstruction/AreaSetupOptions.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "platform/photogrammetry/CPgon.h"

// A friend of CAreaVorler: tests set an area up through the named options of AreaSetupOptions and read
// what the loops derive, instead of deriving from the reconstructor to write its members.
struct CAreaVorlerTestAccess {
  // Gives `area` what CAreaVorler::SetUp keeps of `setup` (name, folder, image list, abort flag,
  // progress, drawing and tile layer, callbacks, origin, channel, transformations; a copy of
  // setup.area as the area polygon) and what it would have found from images: the bounds xmin,
  // xmax, ymin, ymax and the ground sample distance. `holes`, when given, stands for the joined
  // hole outlines (copied). Reference surface, meshes and selected images stay empty.
  static void SetUpWithoutImages(CAreaVorler& area, const AreaSetupOptions& setup,
                                 const std::array<double, 4>& bounds, double gsd,
                                 const CPgon* holes = nullptr) {
    area.ReleaseAreaState();
    area.m_GrayChannel = setup.channel;
    std::copy(setup.origin.begin(), setup.origin.end(), area.m_Origin);
    area.m_AreaName = setup.areaName;
    area.m_OutputFolder = setup.outputFolder;
    area.m_pImages = setup.images;
    area.m_pCancel = setup.cancel;
    area.m_pProgress = setup.progress;
    area.m_hDrawing = setup.drawing;
    area.m_hTileLayer = setup.tileLayer;
    area.m_LogFunc = setup.logFunc;
    area.m_UpdateCloudFunc = setup.updateCloudFunc;
    area.m_UpdateCaptionFunc = setup.updateCaptionFunc;
    area.m_ProgressFunc = setup.progressFunc;
    area.m_TileResultFunc = setup.tileResultFunc;
    area.m_pGeoToProject = setup.geoToProject;
    area.m_pProjectToGeo = setup.projectToGeo;
    area.m_nThreads = 1;
    std::copy(bounds.begin(), bounds.end(), area.m_Bounds);
    area.m_AvgGSD = gsd;
    area.m_pAreaPolygon = setup.area ? new CPgon(*setup.area) : nullptr;
    area.m_pHolePolygon = holes ? new CPgon(*holes) : nullptr;
  }

  // Gives `area` the tile grid that a tile loop lays (PrepareTileGrid): its geotransform, its
  // columns and rows, and the cell size of the tile rasters.
  static void SetTileGrid(CAreaVorler& area, const std::array<double, 6>& geoTransform, int cols, int rows,
                          double cellSize) {
    std::copy(geoTransform.begin(), geoTransform.end(), area.m_GridGeoTransform);
    area.m_GridCols = cols;
    area.m_GridRows = rows;
    area.m_CellSize = cellSize;
  }

  // <output folder>/<area name>.gtif once a tile loop has laid its grid.
  static const CString& MosaicPath(const CAreaVorler& area) { return area.m_MosaicPath; }
};
