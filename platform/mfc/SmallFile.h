// Small text files that a folder holds (profiles, .prj, Info.ini, templates, passports) read whole,
// only when they are what their name promises: a regular file of a size a text of its kind can
// have. Anyone can put something else under such a name: a FIFO blocks its reader for ever, a link
// to /dev/zero or a growing file never ends. Thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// True and the file's bytes in content when path is a regular file (or a link to one) of at most
// maxBytes bytes, read whole; false, and content empty, for anything else (no file, a folder, a
// FIFO, a device, a larger file, one that grows past the bound while read, a read error). Never
// blocks on what is at path.
bool ReadSmallFile(const std::filesystem::path& path, std::uintmax_t maxBytes, std::string& content);
