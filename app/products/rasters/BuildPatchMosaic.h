// The overview mosaic of a project: every project image reprojected onto the project's reference
// surface and stitched along seams that follow image edges (AddImageToPatchMosaic), written as
// PatchMosaic.tif (RGB, tiled 64 x 64, NEAREST overviews) with its world file PatchMosaic.tfw in
// the project folder and shown on the drawing's layer "PatchMosaic" (image code 1000). The
// triangulated reference surface is written beside it as RawGround.vtp.
//
// Each 64-pixel block of the mosaic is given to the image that sees its centre most vertically
// among the 8 images whose projection centres are nearest (ImageCentreIndex); the images are then
// composited in the project's order. Runs on the user-interface thread, pumping messages; it cannot
// be cancelled. The document's progress control, when it has one, is moved.
#pragma once

#include "platform/mfc/CString.h"

class CLadrimoDoc;

// Why the project's overview mosaic cannot be built, known before anything is asked or changed:
// the project has no readable reference surface (or one that is not a local file, named), an image
// has no camera passport (satellite images never have one), or no image has a footprint. Empty when
// the build can be tried.
CString PatchMosaicRefusal(const CLadrimoDoc& document);
// "Unable to build the raster overview: <reason>" in the session log and a message box.
void ReportPatchMosaicRefusal(const char* reason);

// Builds the mosaic with the images reduced by `step` before compositing (it does not change the
// mosaic's pixel size). The mosaic carries the project's coordinate system and georeferencing and is
// written under a temporary name that replaces the former PatchMosaic.tif only when it is complete.
// Ends with the log line and the information box "Raster (%d x %d) built at step %.3lf" (width,
// height, pixel size) and saves the project. Refuses, with a message box and a log line, what
// PatchMosaicRefusal names, a pixel size that is not positive and finite, a mosaic that would exceed
// 65536 pixels a side or 2^30 pixels, a mosaic into which no image could be composited, and a
// mosaic that could not be written (the former one then stays, on disk and on the drawing).
// Returns true when the mosaic was built.
bool BuildPatchMosaic(CLadrimoDoc* document, double step);
