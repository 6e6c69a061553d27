// What one area set-up of the area reconstructor takes (CAreaVorler::SetUp), by name.
#pragma once

#include <array>
#include <cstdint>

#include "engine/reconstruction/CAreaVorler.h"

// The area is given either as a polygon (`area`, the holes already subtracted) or as an outline
// and hole outlines (`areaPoints`, `holePoints`, kept by the reconstructor); with neither, the
// images' footprints bound it. Nothing here is owned by the reconstructor; every pointer may be
// null and every handle 0.
struct AreaSetupOptions {
  SmartRGBToGray_Channel channel{};       // grey-conversion channel of the images
  std::array<double, 3> origin{0, 0, 0};  // local origin x, y, z of the tile geometry
  double avgGSD = 0.0;                    // the average ground sample distance; 0: computed
  CString areaName;
  CString outputFolder;                    // the folder of the tile files (created, one level)
  CArray<imageStruct*>* images = nullptr;  // all project images
  CString refPath;                         // the reference surface (GDAL raster)
  CPgon* area = nullptr;
  CArray<Wml::Point2<double>>* areaPoints = nullptr;
  CArray<CArray<Wml::Point2<double>>*>* holePoints = nullptr;
  CArray<Wml::Point3<double>>* tiePoints = nullptr;
  int* cancel = nullptr;  // the abort flag, 1 = cancel
  CProgressCtrl* progress = nullptr;
  uint64_t drawing = 0;    // drawing of the tile rectangles
  uint64_t tileLayer = 0;  // its layer of the tile rectangles
  LogFunc logFunc = nullptr;
  UpdateCloudFunc updateCloudFunc = nullptr;
  UpdateCaptionFunc updateCaptionFunc = nullptr;
  ProgressFunc progressFunc = nullptr;
  TileResultFunc tileResultFunc = nullptr;
  // Where the set-up's refusals and the area's tile loops report, instead of the callbacks above
  // and the abort flag's test (CRunFeedback.h); the tile pipelines still poll `cancel`.
  CRunFeedback* feedback = nullptr;
  // Between the RPC models' geographic system and the project's.
  OGRCoordinateTransformation* geoToProject = nullptr;
  OGRCoordinateTransformation* projectToGeo = nullptr;
};
