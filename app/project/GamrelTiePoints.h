// The two text files of a Gamrel project that hold its tie points, beside its .gbx file:
//
//   <gbx folder>/<name>.off           three numbers separated by white space: the X, Y and Z offset
//                                     of the tie-point coordinates.
//   <gbx folder>/Gamrel/<name>.ptocs  one tie point per line: an integer identifier, then X, Y and
//                                     Z in the project's coordinate system, separated by white
//                                     space; a line starting with '#' is a comment.
//
// Numbers are read in the C locale whatever the program's locale. Thread-safe.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/maths/Point3.h"

// The offset file of a .gbx path: <folder>/<name>.off and <folder>/Gamrel/<name>.ptocs.
std::filesystem::path GamrelOffsetPath(const std::filesystem::path& gbxPath);
std::filesystem::path GamrelTiePointPath(const std::filesystem::path& gbxPath);

// The offset; a missing file gives (0, 0, 0), and each number that cannot be read counts as 0
// (reading stops at the first one).
Wml::Point3<double> ReadGamrelOffset(const std::filesystem::path& path);

// Appends the tie points of the file (X, Y, Z as written, without the offset). A line counts only
// when it starts with an integer followed by three finite numbers (what follows them is ignored);
// comment lines, empty lines and lines that do not convert are skipped. False when the file cannot
// be opened.
bool ReadGamrelTiePoints(const std::filesystem::path& path, std::vector<Wml::Point3<double>>& points);
