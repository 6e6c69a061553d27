// The reference surface of a new project: the search for the SRTM tile that covers the project,
// the reference grid <name>_Ref.gtif sampled from it, and the opening of the project's reference
// surface (the grid or the user's DEM) with its height range and grey picture.
//
// SRTM tiles: single-band GeoTIFFs (*.tif, any case) of type UInt16, Int16 or Float32 in
// geographic WGS84 coordinates, in the support folders, searched in this order:
//   1. the profile setting "SRTM"/"Folder", default <program folder>/../support
//   2. <program folder>/../../support
//   3. <program folder>/../../../support
// (the program folder is the running program's); a folder's files are tried in name order, and
// the folders after the first only when the first has no covering tile.
//
// Reference grid <name>_Ref.gtif with its world file <name>_Ref.tfw, in the project folder: one
// Float32 band, no-data -9999, tiles of 256 x 256, BIGTIFF when needed; north-up, geotransform
// (minimum x, cell, 0, maximum y, 0, -cell) in project coordinates. Its cell is the size of one
// tile cell at the centre of the ground box, in project units (the side of a square of the same
// area), so the grid keeps the tile's resolution.
//
// Ownership: datasets and samplers returned are the caller's, the sampler to be deleted before its
// dataset is closed. The forms that fill a CSampledSurface hold the pair that way; the forms with a
// dataset and a sampler pointer are the same operations for callers that hold them by hand.
// User-interface thread only (GDAL handles unshared).
#pragma once

#include <cfloat>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/maths/Point3.h"
#include "platform/mfc/CArray.h"
#include "platform/mfc/CString.h"

class CCellCornerSurfaceSampler;
class CLadrimoDoc;
class CProgressCtrl;
class GDALDataset;
struct CSampledSurface;

// The profile setting of the SRTM tile folder and its remote-source flag.
constexpr const char* kSrtmSection = "SRTM";
constexpr const char* kSrtmFolderKey = "Folder";
constexpr const char* kSrtmRemoteKey = "UseRemoteSRTM";

// <program folder>/../support, the default of "SRTM"/"Folder".
CString DefaultSrtmFolder();
// The three support folders in search order (see above).
std::vector<std::filesystem::path> SrtmSupportFolders();

// The ground that the images of a new project cover, in project coordinates; empty until a point
// is added.
struct CGroundBox {
  double minX = DBL_MAX, minY = DBL_MAX;
  double maxX = -DBL_MAX, maxY = -DBL_MAX;

  bool IsEmpty() const { return !(minX <= maxX && minY <= maxY); }
  void Add(double x, double y);
};

// Closes the tile and deletes the sampler given in (both become null), then searches the support
// folders for a tile that covers at least one ground point (project coordinates). 1 with the open
// tile and a new sampler on it that takes project coordinates (it carries the document's
// transformations); 0 with both null, also without a point list.
int FindSrtmTiles(CLadrimoDoc& document, CSampledSurface& tile,
                  const CArray<Wml::Point3<double>>* groundPoints);
int FindSrtmTiles(CLadrimoDoc& document, GDALDataset*& tile, CCellCornerSurfaceSampler*& sampler,
                  const CArray<Wml::Point3<double>>* groundPoints);
// The search in the given folders instead of the support folders.
int FindSrtmTilesIn(const std::vector<std::filesystem::path>& folders, CLadrimoDoc& document,
                    CSampledSurface& tile, const CArray<Wml::Point3<double>>* groundPoints);
int FindSrtmTilesIn(const std::vector<std::filesystem::path>& folders, CLadrimoDoc& document,
                    GDALDataset*& tile, CCellCornerSurfaceSampler*& sampler,
                    const CArray<Wml::Point3<double>>* groundPoints);

// 1 when the file is a usable tile (see above) in which at least one ground point falls (points at
// exactly (0, 0, 0) and points that cannot be transformed to WGS84 do not count); the tile is then
// left open in tile. 0 otherwise (tile null), also without the document's project-to-WGS84
// transformation, an empty path or no point list. A tile given in is closed first.
int TryOpenSrtmTile(CLadrimoDoc& document, const char* path, const CArray<Wml::Point3<double>>* groundPoints,
                    GDALDataset*& tile);

// Writes the reference grid of the project (its path and name give the file's place) over the
// ground box enlarged by largestSide x largestGsd x 2 on every side, sampling the tile through the
// sampler; the document's height range becomes that of the values written. path receives the
// file's path. 1 when the grid was written; 0 (nothing written) when the box is empty, the sampler
// or a transformation is missing, the cell cannot be computed, the grid would have no cell, or the
// file cannot be written. progress (may be null) runs over the rows.
int BuildReferenceGrid(CLadrimoDoc& document, CString& path, GDALDataset* tile,
                       CCellCornerSurfaceSampler* sampler, const CGroundBox& box, int largestSide,
                       double largestGsd, CProgressCtrl* progress);

// Opens the project's reference surface: the document's reference-surface path becomes path, its
// height range that of the surface (for a band type the picture's reader does not read, or a
// surface without heights, the range CLadrimoDoc::ComputeHeightRange gives), and its grey picture
// <name>_RawDEM.jpg is written and placed hidden on the "RawDEM" layer. 1 with the open dataset and a new
// sampler on it (no transformations: the surface is in project coordinates); 0 with both null when the file
// does not open (the document then keeps no reference-surface path and gets no picture).
int OpenReferenceSurface(CLadrimoDoc& document, const char* path, CSampledSurface& surface);
int OpenReferenceSurface(CLadrimoDoc& document, const char* path, GDALDataset*& dataset,
                         CCellCornerSurfaceSampler*& sampler);
