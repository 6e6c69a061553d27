// The true orthophoto of an area: an RGB GeoTIFF <area folder>/<area name>.tif (tiled 64 x 64,
// NEAREST overviews, with a world file) whose every pixel takes its height from the area's DSM and
// its colour from one project image:
// - frame images: the image that sees that ground point most vertically among the 8 whose
//   projection centres are nearest (ImageCentreIndex), without a visibility test;
// - satellite images (rational polynomial models, no projection centre): the image whose line of
//   sight at the middle of the block is the most vertical among those on which the point falls.
// Pixels that get no colour (DSM no-data, no image sees the point from above, the point falls
// outside the chosen image, the image cannot be read) are no-data: the file has an internal mask
// (GDAL's per-dataset mask band), 255 where a colour was written and 0 elsewhere; their colour is
// black.
// The output is made in blocks of at most 512 x 512 pixels; of each image only the rectangle the
// block needs is read. The file is written under a temporary name and replaces the area's former
// orthophoto only when it is complete. The height and image choice of a block's pixels are computed
// in parallel (OpenMP) for frame images; reading, writing, progress, the message pump and everything
// of satellite images stay on the calling thread (the user-interface thread).
#pragma once

#include <filesystem>

class CProgressCtrl;
class CReconstructionArea;

// Returns 1 when the orthophoto was written, logging "True orthophoto of area '<name>' built:
// <file> ..."; 0 when the area has no DSM image or document, the resolution is not positive, or (with
// a log line giving the reason) the DSM file is missing or not one Float32 band with a
// geotransform, the area folder is not available, no image can colour the area (nothing is then
// written), or the file cannot be created or written (the former orthophoto then stays). progress
// (may be null) counts blocks.
int BuildTrueOrthoPhoto(CReconstructionArea* area, double resolution, CProgressCtrl* progress);

// <area folder>/<area name>.tif; empty when the area has no folder.
std::filesystem::path TrueOrthoPhotoPath(const CReconstructionArea& area);

// The output size for a DSM of width x height cells of the geotransform gt at the resolution:
// |gt1| x width / resolution and |gt5| x height / resolution, each rounded.
void TrueOrthoPhotoSize(const double gt[6], int width, int height, double resolution, int& outWidth, int& outHeight);

// The side of the processing blocks.
constexpr int kOrthoBlock = 512;
