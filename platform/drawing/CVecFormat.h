// The kit's own drawing format, .vec: every layer and entity of a drawing, field by field,
// little-endian, with a CRC-32 at the end. docs/drawing-format.md describes the layout.
//
// Erased entities, deleted layers and their entities are not written; user records (pointers)
// and selection are not part of a file. Saving what was read gives the same bytes: flag bits that
// this kit does not know are kept and written back.
#pragma once

#include <functional>
#include <string>

class CCadDrawing;

class CVecFormat {
 public:
  // The highest version that Read accepts. Write produces the lowest version that holds the
  // drawing (version 2 added points and turned texts), and never one below the version the
  // drawing was read in.
  static constexpr uint32_t kVersion = 2;

  // Called with the percentage done (0 to 100) while a drawing is written or read.
  using Progress = std::function<void(int percent)>;

  // The file's bytes.
  static std::string Write(const CCadDrawing& drawing, const Progress& progress);
  // The CRC-32 (the polynomial of zip and PNG) of the first length bytes: the last field of a file.
  static uint32_t Checksum(const std::string& bytes, size_t length);
  // Replaces the drawing's content with the file's. On failure (a file of another kind, another
  // version, truncated or damaged) the drawing holds layer "0" only and error says why.
  static bool Read(const std::string& bytes, CCadDrawing& drawing, std::string& error,
                   const Progress& progress);
};
