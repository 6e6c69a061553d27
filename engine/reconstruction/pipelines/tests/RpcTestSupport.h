// Support of the tests of the pipeline for rational polynomial images: image records with their
// RPC transformers as the application builds them, the transformations between geographic and
// project coordinates, and a synthetic satellite scene with the comparison of tile rasters with its
// truth.
#pragma once

#include <ogr_spatialref.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/reconstruction/CAreaVorler.h"
#include "testing/synthetic/CSyntheticScene.h"

class CPgon;

namespace rpc_tests {

// The image records of rational polynomial images: for each file its name (file title), path,
// RPC coefficients (the file's RPC metadata), a GDAL RPC transformer built from them (GDAL's
// defaults, no pixel error threshold), raster size and position. Owns records and transformers.
class CRpcImageSet {
 public:
  explicit CRpcImageSet(const std::vector<std::filesystem::path>& paths);
  ~CRpcImageSet();
  CRpcImageSet(const CRpcImageSet&) = delete;
  CRpcImageSet& operator=(const CRpcImageSet&) = delete;

  // False when a file cannot be opened or has no RPC metadata.
  bool IsValid() const { return m_Valid; }
  CArray<imageStruct*>& Images() { return m_Images; }

 private:
  std::vector<std::unique_ptr<imageStruct>> m_Records;
  CArray<imageStruct*> m_Images;
  bool m_Valid = true;
};

// WGS84 longitude and latitude to a projected EPSG system and back (traditional axis order).
struct GeoTransformations {
  explicit GeoTransformations(int epsg);
  std::unique_ptr<OGRCoordinateTransformation> geoToProject;
  std::unique_ptr<OGRCoordinateTransformation> projectToGeo;
};

// The template of the tests of algorithm 9: cells of `step`, tiles of `tileSize` grid cells
// overlapping by `tileOverlap`, `multiView` pairs per tile, the application's disparity range and
// cleaning (SetApplicationDisparityAndCleaning); the rest as the template's defaults.
Reconstruction_Parameters RpcTestTemplate(double step, int tileSize, int tileOverlap, int multiView);

// How the tiles of a run match a truth.
struct TileAccuracy {
  int cells = 0;          // tile raster cells with a height inside the checked area
  int smoothCells = 0;    // of those, cells on open ground (no building within 3 m)
  double smoothRmse = 0;  // height error on those, ground units
  double smoothMedianError = 0;
  double smoothMeanError = 0;  // signed
};

// A synthetic satellite scene written into a folder, with a square area around its centre.
class CSyntheticRpcArea {
 public:
  CSyntheticRpcArea(const quivane::testing::SyntheticSceneOptions& options,
                    const std::filesystem::path& folder);
  bool IsValid() const { return m_Valid; }
  const quivane::testing::CSyntheticScene& Scene() const { return m_Scene; }
  double Gsd() const { return m_Scene.Options().satellite.gsd; }

  // The satellite images (forward, nadir, backward), 8-bit or UInt16.
  std::vector<std::filesystem::path> ImagePaths(bool uint16) const;
  // A new square area polygon of `side` around the scene's centre (caller deletes).
  CPgon* NewAreaPolygon(double side) const;

  // Sets up `area` for the output folder as the application does, with the images, the scene's
  // reference surface (or `reference`), a square area of `side` and the scene's transformations;
  // `origin` (three values) or null, `progress` may be null.
  int Initialize(CAreaVorler& area, const std::filesystem::path& output, CArray<imageStruct*>& images,
                 double side, int* cancel, ProgressFunc progress = nullptr, const double* origin = nullptr,
                 const std::filesystem::path& reference = std::filesystem::path());
  const std::filesystem::path& ReferencePath() const { return m_Files.reference; }
  const GeoTransformations& Transformations() const { return m_Transformations; }

  // A template for the scene: 1 m cells, tiles of 120 grid cells overlapping by 40.
  static Reconstruction_Parameters Parameters();

  // Compares every band of every .r5 tile of `output` inside the square of `side` with the truth.
  TileAccuracy CompareTiles(const std::filesystem::path& output, double side) const;

 private:
  quivane::testing::CSyntheticScene m_Scene;
  quivane::testing::SyntheticSceneFiles m_Files;
  GeoTransformations m_Transformations;
  bool m_Valid = false;
};

}  // namespace rpc_tests
