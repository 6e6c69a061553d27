// The point exports of an area's point cloud: every point of its cloud files as a text list of
// absolute coordinates, with or without colour.
//
// Line formats (C locale, one line per point, "\n" line breaks):
//   XYZ     "%lf %lf %lf\n"                 easting, northing, height
//   XYZRGB  "%lf %lf %lf %d %d %d\n"        the same with red, green and blue (0..255)
// A cloud file stores its points relative to its lower bounds (xmin, ymin, zmin): they are added
// back. Files follow one another in the given order, points in each file's order.
//
// The colour of a point is its "RGB" array; a cloud without one (a version-200 file whose colour
// array carries another band-kind name) takes the first 3-component byte array it holds, a grey
// cloud (one byte per point, such as "PAN") writes it as red, green and blue, and a cloud without
// any such array writes 0 0 0.
// User-interface thread (the progress bar is driven and messages are pumped between files).
#pragma once

#include <filesystem>
#include <vector>

class CProgressCtrl;

enum class PointListFormat { XYZ, XYZRGB };

// The cloud files of a point cloud: every *.cld of the folder, else every *.cloud (names matched
// without regard to case, sorted by name); empty when the folder holds neither.
std::vector<std::filesystem::path> CollectCloudFiles(const std::filesystem::path& gridFolder);

// The results of ExportCloudPoints that are no count of points.
constexpr long long kPointListNotWritten = -1;    // the output cannot be created or written
constexpr long long kPointListIsACloudFile = -2;  // path is one of the files read, however spelt

// Writes the points of the files to path. Files that cannot be read are skipped. Returns the
// number of points written, or one of the results above; either leaves no file and an older file
// at path as it was. The list is written under a temporary name beside path (AtomicFile's pattern,
// created exclusively; those of killed exports are swept by the next export to path) and renamed
// over path when complete, which replaces a link at path rather than the file it points to.
// progress (may be null) gets the range 0..file count, the index of the file being read and 0 at
// the end.
long long ExportCloudPoints(const std::vector<std::filesystem::path>& files,
                            const std::filesystem::path& path, PointListFormat format,
                            CProgressCtrl* progress);

// The message of a failed export ("Unable to write file!", ...).
const char* PointExportFailureText(long long result);
