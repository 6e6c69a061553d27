// Fuzz driver of the tile-info reader (ReadDSMI) and of the tile rectangle the DSM fusions take
// from it: a rectangle given is finite, encloses an area and spans no more cells than a tile can.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/clouds/GridLog.h"
#include "engine/clouds/TileInfoFile.h"
#include "engine/clouds/TileRectangle.h"
#include "testing/fuzz/FuzzDriver.h"

namespace {

std::string Written(double cellSize, const double bounds[6]) {
  const std::filesystem::path path = quivane::fuzz::FuzzFolder() / "seed.dsmi";
  if (WriteDSMI(path.c_str(), cellSize, bounds) != 1) return std::string();
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void NoLog(const std::string&) {}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  const double tile[6] = {500000, 500400, 5400000, 5400400, 120.5, 180.25};
  const double small[6] = {0, 1, 0, 1, 0, 0};
  quivane::clouds::SetGridLogSink(NoLog);  // the refusals' lines are not what is tested here
  return {Written(0.25, tile), Written(1.0, small), std::string(60, '\0')};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path info = quivane::fuzz::WriteFuzzFile("tile.dsmi", data, size);
  double cellSize = 0;
  double bounds[6] = {};
  ReadDSMI(info.c_str(), &cellSize, bounds);
  double rectangle[4];
  const CString raster((quivane::fuzz::FuzzFolder() / "tile.r5").c_str());
  if (quivane::clouds::ReadTileRectangle(raster, rectangle)) {
    for (double value : rectangle) {
      if (!std::isfinite(value)) quivane::fuzz::FuzzFailure("a rectangle that is not finite");
    }
    if (!(rectangle[1] > rectangle[0] && rectangle[3] > rectangle[2]))
      quivane::fuzz::FuzzFailure("a rectangle without area");
    if (!(cellSize > 0) || std::max(rectangle[1] - rectangle[0], rectangle[3] - rectangle[2]) / cellSize >
                               quivane::clouds::kMaxTileSideCells)
      quivane::fuzz::FuzzFailure("a rectangle that spans more cells than a tile can");
  }
  return 0;
}
