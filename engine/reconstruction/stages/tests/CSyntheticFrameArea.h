// A synthetic frame-camera project for the pipeline tests: the scene written into a folder, the
// image records as the application builds them, the area polygon, and the comparison of the tile
// rasters of a reconstruction with the scene's truth heights.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/reconstruction/CAreaVorler.h"
#include "testing/synthetic/CSyntheticScene.h"

class CPgon;

namespace stage_tests {

// How well the tiles of an area match the truth, on a grid of `cell` over the area's bounds where
// each cell takes the median of every band of every tile at it.
struct TileAccuracy {
  int areaCells = 0;        // grid cells inside the area polygon
  int validCells = 0;       // of those, cells with a height
  int smoothCells = 0;      // valid cells on open ground (no building within 3 m)
  double smoothRmse = 0.0;  // height error on those, ground units
  double smoothMedianError = 0.0;
  double ValidShare() const { return areaCells ? static_cast<double>(validCells) / areaCells : 0.0; }
};

class CSyntheticFrameArea {
 public:
  // Writes the scene (frame part only) into `folder` and builds the image records.
  CSyntheticFrameArea(const quivane::testing::SyntheticSceneOptions& options,
                      const std::filesystem::path& folder);
  bool IsValid() const { return m_Valid; }

  const quivane::testing::CSyntheticScene& Scene() const { return m_Scene; }
  double Gsd() const { return m_Scene.Options().frame.gsd; }
  CArray<imageStruct*>& Images() { return m_Images; }
  const std::filesystem::path& ReferencePath() const { return m_Files.reference; }

  // A new polygon of the scene's area (caller deletes).
  CPgon* NewAreaPolygon() const;

  // Sets up `area` as the application does for the area folder `output`, with its abort flag and
  // optionally a progress callback.
  int Initialize(CAreaVorler& area, const std::filesystem::path& output, int* cancel,
                 ProgressFunc progress = nullptr);

  // The template the application would use for this scene, with `mode` as algorithm number.
  Reconstruction_Parameters Parameters(int mode) const;
  // The variants' template: Parameters with three images per tile (two pairs where the block
  // allows), the automatic disparity range without the default's widening (a 256-pixel range does
  // not fit the scene's 200-pixel windows), spike cleaning, hole filling and the radius outlier
  // removal.
  Reconstruction_Parameters VariantParameters(int mode) const;

  // Compares the tiles of `output` (.r5, or the extension given) with the truth.
  TileAccuracy CompareTiles(const std::filesystem::path& output, double cell,
                            const char* extension = ".r5") const;

  // The share of the stereo cover that the .r5 tiles of `output` cover: over a grid of `cell`
  // across the area's bounds, the cells inside the area whose truth point at least two images see
  // (inside their rasters), and of those the ones with a height in some band of some tile.
  double CoveredShareOfStereoCover(const std::filesystem::path& output, double cell) const;

 private:
  quivane::testing::CSyntheticScene m_Scene;
  quivane::testing::SyntheticSceneFiles m_Files;
  std::unique_ptr<CCameraPassport> m_Passport;
  std::vector<std::unique_ptr<fenx::COrientation>> m_Orientations;
  std::vector<std::unique_ptr<imageStruct>> m_Records;
  CArray<imageStruct*> m_Images;
  bool m_Valid = false;
};

}  // namespace stage_tests
