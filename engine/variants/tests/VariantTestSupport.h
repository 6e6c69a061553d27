// What the tests of the DSM-tile variants share: the synthetic frame scene of a test program, an
// area whose tile grid a test lays itself, the template of the variant tests, the variants as a
// table of calls, and the reading of tile files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/stages/tests/CSyntheticFrameArea.h"

namespace variant_tests {

// An area that lays its tile grid for direct pipeline calls, as a tile loop does first.
// The Small synthetic frame scene, written once per test program into a temporary folder.
stage_tests::CSyntheticFrameArea& FrameScene();

// The variant tests' template: the scene's (CSyntheticFrameArea::VariantParameters), with the
// frame tests' tiles of 200 grid cells.
Reconstruction_Parameters VariantParameters(int mode = 5);

// Sets up `area` on the frame scene for `output` with the abort flag and the variant template
// (changed by `adjust` when given), and lays its tile grid.
void SetUpArea(CAreaVorler& area, const std::filesystem::path& output, int* cancel,
               const std::function<void(Reconstruction_Parameters&)>& adjust = nullptr);

// A variant pipeline as the tests call it: the tile rectangle, the point count and the result path.
using VariantCall = std::function<int(CAreaVorler& area, CvRect tile, int* points, CString& path)>;

struct VariantCase {
  const char* name;
  const char* extension;  // of the tile output: ".r5" or ".rdsm"
  VariantCall call;
};
inline void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }

// ProcessTile_Jurla_Parallel_5, _3, _4, _5_1, _5_2, _5_3, _5_4 and _7_1 with null timers and locks.
std::vector<VariantCase> FrameVariants();

// The bands of a tile raster file: per band the cells with a height and their heights' sum.
struct TileBands {
  bool read = false;
  std::vector<int64_t> validCells;
  std::vector<double> sums;
  std::vector<std::vector<float>> values;
  int Count() const { return static_cast<int>(validCells.size()); }
};
TileBands ReadTileBands(const std::filesystem::path& path);

// The tiles of the scene's grid that lie wholly in its images' cover: grid cells (x, y) for x in
// 0, 100, 200 and y in 0, 100, each 200 cells on a side.
std::vector<CvRect> InnerTiles();

std::string TileName(const CvRect& tile);

}  // namespace variant_tests
