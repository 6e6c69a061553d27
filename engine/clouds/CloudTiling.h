// Cutting a large cloud into temporary polydata tiles for the tiled gridding.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/common/CStatus.h"

class vtkPolyData;

namespace quivane::clouds {

class CGridProgress;

// The extent of one tile: MinX, MaxX, MinY, MaxY, MinZ, MaxZ.
struct Bounds3d {
  double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0, MinZ = 0, MaxZ = 0;
};

// One written tile: its polydata file ("DTM_<tile row>-<tile number>.vtp", points relative to
// (MinX, MinY, MinZ), one vertex cell per point, VTK XML binary) and its profile (".vtw"):
//
//   [PolyData Offset]      X, Y, Z = MinX, MinY, MinZ
//   [PolyData Bounds]      MinX, MaxX, MinY, MaxY, MinZ, MaxZ
//
// every value written "%lf" in the C locale.
struct CloudTile {
  std::filesystem::path file;
  std::filesystem::path profile;
  Bounds3d bounds;
};

constexpr int kCloudTileCells = 200;

// Lays tiles of 200 x 200 cells over the cloud's bounds (rows from ymin northward, each from xmin
// eastward; the last row and column narrower; MinZ and MaxZ those of the whole cloud), gives every
// point to the highest-numbered tile whose bounds hold it (borders included; points beyond the
// last whole cell are dropped) and writes every tile that received a point into `folder`, the
// tile number counting all laid tiles. Progress: the points, then the tiles. Fails (the files
// written so far are listed in `written` for the caller to delete) when a tile cannot be written or
// the cloud has more cells than an int counts; done with no tile when the cloud spans less than one
// cell.
CStatus WriteCloudTiles(vtkPolyData* cloud, double cellSize, const std::filesystem::path& folder,
                        CGridProgress& progress, std::vector<CloudTile>& written);

}  // namespace quivane::clouds
