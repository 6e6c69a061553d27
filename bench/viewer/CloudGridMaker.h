// Writes a Grid folder of cloud tiles (.cld, version 200, "RGB") with the processing library's
// cloud writer, as "Build point cloud" leaves them: from a DSM GeoTIFF or from a synthetic town.
#pragma once

#include <string>
#include <vector>

struct CloudGridOptions {
  int columns = 10;                     // tiles along x
  int rows = 5;                         // tiles along y
  long long pointsPerTile = 200000;     // synthetic tiles
  double tileSize = 200.0;              // ground units of a synthetic tile's side
  std::string dsmPath;                  // when set: one point per valid DSM cell, tiles laid over the DSM
  std::string name = "Synthetic town";  // Info.ini "Name"
};

// Writes "<column>_<row>.cld" tiles and Info.ini (Name, Area in km², Step in metres) into the
// folder (created when missing). Points are coloured by height with hill shading. Returns the
// tiles written; empty when the DSM cannot be read or a tile cannot be written.
std::vector<std::string> MakeCloudGrid(const std::string& folder, const CloudGridOptions& options);
