// The grid exports of an area's DSM or DTM: a GeoTIFF resampled to a ground sample distance the
// user chooses, or a copy as an Arc/Info ASCII grid.
//
// GeoTIFF export: one Float32 band, tiled 256 x 256 (BIGTIFF=IF_NEEDED), no-data -9999 (the band
// is filled with it first), no world file. Geotransform: the source's origin and rotation terms,
// cell width = the target GSD, cell height = minus the target GSD. Projection: the project's WKT
// when not empty. The heights are the source's as CGridResampler samples them: at the source's
// own GSD (or one within the number dialog's six decimals of it) every cell is copied as it is;
// elsewhere a cell over valid data always has a height. The output is written in blocks of
// 256 x 256, block row after block row, then gets nearest-neighbour overviews (GridOverviewFactors).
//
// ASCII grid export: GDAL's "AAIGrid" copy of the source, not strict, no options.
//
// Both write under a temporary name beside the target and move the result over it when complete
// (CStagedOutput), so a failed export keeps an older file at the target. Both refuse a target that
// is the source grid itself. User-interface thread (the progress bar is driven and messages are
// pumped per block).
#pragma once

#include <filesystem>
#include <vector>

#include "platform/mfc/CString.h"

class CProgressCtrl;
class GDALDataset;

// The output size at targetGsd of a source of width x height cells of sourceGsd (the source's
// cell width serves for both axes): each side the whole cells that cover the source's extent (a
// part of a cell takes a whole one, so that no row or column of the source is left out). FALSE
// when the GSD is not greater than 0 or not finite, or either side comes out below 4 cells.
BOOL GridExportSize(int width, int height, double sourceGsd, double targetGsd, int& outWidth, int& outHeight);

// The overview factors of a raster: with m the longer side, none up to 512; otherwise 2, 4, ...,
// 2^n, n being how often m can be halved (integer division) with the result still at least 513.
// (1024 and 1025: none; 1026: 2; 4000: 2 and 4.)
std::vector<int> GridOverviewFactors(int width, int height);

enum class GridExportResult {
  Done,
  CannotRead,    // the source grid cannot be opened
  InvalidGsd,    // GridExportSize refused the GSD
  CannotWrite,   // driver missing, output not created, or a write or the copy failed
  SameAsSource,  // the target is the source grid itself, however its path is spelt
};

// The message of a failed export ("Unable to read source file!", ...); empty for Done.
const char* GridExportFailureText(GridExportResult result);

// Resamples the source grid file to a tiled GeoTIFF at path (see above). wkt may be empty.
GridExportResult ExportGridToGTiff(const std::filesystem::path& source, const std::filesystem::path& path,
                                   double targetGsd, const CString& wkt, CProgressCtrl* progress);

// Copies the source grid file as an Arc/Info ASCII grid at path; the progress bar shows the
// percentage copied, through GDALProgressToWindows (no message, no cancel).
GridExportResult ExportGridToAsciiGrid(const std::filesystem::path& source, const std::filesystem::path& path,
                                       CProgressCtrl* progress);

// The size in cells and the cell width (the source GSD the GeoTIFF export offers) of a grid file;
// FALSE when it cannot be opened or has no geotransform.
BOOL ReadGridGeometry(const std::filesystem::path& source, int& width, int& height, double& cellWidth);
