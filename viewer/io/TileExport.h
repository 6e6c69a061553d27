// Export of one cloud tile as a text point list beside it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/photogrammetry/SensorType.h"

// The export's file of a tile: the tile's folder and file name with the extension "xyz", or
// "xyzrgb" with colours.
std::string TileExportPath(const std::string& tilePath, bool withColours);

// Writes every point of the tile, in stored order, one line each ended by CR LF:
// "%.3lf %.3lf %.3lf" with the absolute x, y and z, and with colours " %d %d %d" (0..255) taken
// through the band selection as the display takes them. Records are streamed in double
// precision: versions 100 and 200 add the header's lower bounds to their relative coordinates;
// versions 300 and 301 write their coordinates as stored, as the display shows them.
// Numbers are written with a decimal point whatever the locale of the program.
// The file is written under a temporary name and renamed over any older export only when every
// write succeeded; otherwise nothing of it is left. `pump` (may be empty) is called before every
// 250th point to keep the window alive. Returns false when the tile cannot be read, holds no
// point, lacks a selected band kind or band, or the file cannot be written.
bool ExportCloudTile(const std::string& tilePath, bool withColours,
                     const std::vector<SensorTypeBandIndex>& selection, const std::function<void()>& pump);

// The message after an export: "Export completed.", where the files went ("<n> files written to
// <folder>/ (<names>)", the names of up to four files, else the first two and the last), or that
// none was, and how many of the tiles could not be exported. `written`: the files' full paths,
// in tile order.
std::string ExportSummary(const std::vector<std::string>& written, int tiles);
