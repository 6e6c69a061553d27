// The text of "&Project Info": the project's images, coordinate system, overview, file and areas.
//
//   Nr. images: %d / Projection: %s / Datum: %s / Fuse: %s / Unit: %s /
//   Raster overview built: yes|no / Project file: %s / Nr Area: %d (holes included), then over
//   the areas that are not holes: Total km^2 reconstructed: %.2f (the outlines' areas, whether
//   reconstructed or not) / Area reconstructed: %d / DSM reconstructed: %d /
//   DTM reconstructed: %d / Point Cloud reconstructed: %d
// one line each, every line ending in "\n".
#pragma once

#include "platform/mfc/CString.h"

class CLadrimoDoc;

CString BuildProjectInfo(const CLadrimoDoc& document);
