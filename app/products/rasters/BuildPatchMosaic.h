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

class CLadrimoDoc;

// The reduction factors of the detail levels "Low" 20, "Medium" 10, "High" 5; anything else 10.
double RasterDetailStep(const char* level);

// Builds the mosaic with the images reduced by `step` before compositing (it does not change the
// mosaic's pixel size). Ends with the log line and the information box "Raster (%d x %d) built at
// step %.3lf" (width, height, pixel size) and saves the project. Refuses, with a message box and a
// log line, a project whose images lack camera passports or footprints, whose pixel size is not
// positive and finite, or whose mosaic would exceed 65536 pixels a side or 2^30 pixels. Returns
// true when the mosaic was built.
bool BuildPatchMosaic(CLadrimoDoc* document, double step);
