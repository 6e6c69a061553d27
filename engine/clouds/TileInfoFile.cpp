/*
 * Writes and reads the fixed-size tile-info record through the binary writer and reader, field by
 * field in the same order on both sides, so a change to one function needs the same change in the
 * other.
 */
#include "engine/clouds/TileInfoFile.h"

#include <cstdint>

#include "engine/clouds/CBinaryReader.h"
#include "engine/clouds/CBinaryWriter.h"

using quivane::clouds::CBinaryReader;
using quivane::clouds::CBinaryWriter;

int WriteDSMI(const char* path, double cellSize, const double* bounds) {
  if (path == nullptr || *path == '\0' || bounds == nullptr) return 0;
  CBinaryWriter writer;
  if (!writer.Open(path)) return 0;
  writer.WriteInt32(1);
  writer.WriteDouble(cellSize);
  for (int i = 0; i < 6; ++i) writer.WriteDouble(bounds[i]);
  return writer.Commit() ? 1 : 0;
}

int ReadDSMI(const char* path, double* cellSize, double* bounds) {
  if (path == nullptr || cellSize == nullptr || bounds == nullptr) return 0;
  CBinaryReader reader;
  if (!reader.Open(path)) return 0;
  std::int32_t count = 0;
  if (!reader.ReadInt32(count)) return 0;
  if (count < 1) return 1;
  // The block is collected here first, so a file that ends early leaves the caller's outputs
  // untouched.
  double values[7];
  for (double& value : values) {
    if (!reader.ReadDouble(value)) return 0;
  }
  *cellSize = values[0];
  for (int i = 0; i < 6; ++i) bounds[i] = values[i + 1];
  return 1;
}
