// The true orthophoto of an area: an RGB GeoTIFF <area folder>/<area name>.tif (tiled 64 x 64,
// NEAREST overviews, with a world file) whose every pixel takes its height from the area's DSM and
// its colour from one project image:
// - frame images: among the images that see the pixel's ground point (it projects, through the
//   orientation and the passport's lens model, inside the raw image, in front of the camera), the one that
//   sees it most vertically of the 8 whose projection centres are nearest (ImageCentreIndex::ChooseSeeing);
//   there is no occlusion test, so a wall or roof between camera and point is not noticed;
// - satellite images (rational polynomial models, no projection centre): the image whose line of
//   sight at the middle of the block is the most vertical among those on which the point falls.
// Pixels that get no colour (DSM no-data, no image sees the point, the image cannot be read) are
// no-data: the file has an internal mask (GDAL's per-dataset mask band), 255 where a colour was
// written and 0 elsewhere; their colour is black.
// The output is made in blocks of at most 512 x 512 pixels; of each image only the rectangle the
// block needs is read. The file is written under a temporary name and replaces the area's former
// orthophoto only when it is complete; a run that fails or is aborted leaves neither the new file
// nor the temporary one, and the former orthophoto stays. The height and image choice of a block's
// pixels are computed in parallel (OpenMP) for frame images; the rest of a run stays on the thread
// that runs it.
//
// Threads: the drawing (the DSM image's file) is read only by TrueOrthoPhotoDsmFile, on the
// user-interface thread. The build from that file touches no window and not the drawing and reads
// the document without changing it, so it may run on a worker thread while the user-interface
// thread waits for it (a modal run dialog); it logs through its job's function, on its own thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/mfc/CString.h"

class CLadrimoDoc;
class CProgressCtrl;
class CReconstructionArea;

// The unit of the project's ground lengths, for figures such as a pixel's size: "m" for metres
// (and for a project without a coordinate system, whose lengths are metres unless it says
// otherwise), "°" for degrees, else the unit's name as its coordinate system gives it.
CString GroundUnitSymbol(const CLadrimoDoc& document);

// One orthophoto to build from the area's DSM file.
struct TrueOrthoPhotoJob {
  std::string dsmFile;                   // the file of the area's DSM image (TrueOrthoPhotoDsmFile)
  double resolution = 0.0;               // ground units per output pixel
  CProgressCtrl* progress = nullptr;     // counts blocks, then the overviews' percent; may be null
  const int* abortFlag = nullptr;        // not 0: stop at the next block (read with ReadSharedFlag)
  std::function<void(const char*)> log;  // each session-log line; none when empty
};

// Builds the area's orthophoto. Returns 1 when it was written, logging "True orthophoto of area
// '<name>' built: <file> (<w> x <h> pixels of <resolution> <unit>; <p> % of the pixels with a
// height coloured)" (the unit of GroundUnitSymbol); 0 when the area has no document or the resolution is not
// positive, and (with a log line "True orthophoto of area '<name>' not built: <reason>") when the DSM file is
// missing or not one Float32 band with a geotransform, the area folder is not available, no image can colour
// the area, the file cannot be created or written, or the run was aborted.
int BuildTrueOrthoPhoto(const CReconstructionArea& area, const TrueOrthoPhotoJob& job);

// The same on the user-interface thread, logging into the session log; 0 also when the area has no
// DSM image. progress (may be null) counts blocks. Not cancellable.
int BuildTrueOrthoPhoto(CReconstructionArea* area, double resolution, CProgressCtrl* progress);

// The file of the area's DSM image on the drawing; empty when the area has none. User-interface
// thread (the drawing's).
std::string TrueOrthoPhotoDsmFile(const CReconstructionArea& area);

// <area folder>/<area name>.tif; empty when the area has no folder.
std::filesystem::path TrueOrthoPhotoPath(const CReconstructionArea& area);

// The output size for a DSM of width x height cells of the geotransform gt at the resolution:
// |gt1| x width / resolution and |gt5| x height / resolution, each rounded.
void TrueOrthoPhotoSize(const double gt[6], int width, int height, double resolution, int& outWidth,
                        int& outHeight);

// The side of the processing blocks.
constexpr int kOrthoBlock = 512;
