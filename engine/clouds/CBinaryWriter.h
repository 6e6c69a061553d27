// Little-endian binary file writer that publishes its file only when every byte reached the disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/cloudformat/CloudFormat.h"

namespace quivane::clouds {

// Writes fields one by one in little-endian order into a temporary created exclusively beside the
// path (AtomicFile.h) and renames that file to the final path in Commit(), replacing a file or a
// link there. A writer destroyed without a successful Commit() removes the partial file, so a
// failed or abandoned write never leaves a file under the final name and never replaces an older
// complete one; Open() sweeps the temporaries of writers of the path that were killed. One
// object per thread; not copyable.
class CBinaryWriter {
 public:
  CBinaryWriter() = default;
  ~CBinaryWriter();
  CBinaryWriter(const CBinaryWriter&) = delete;
  CBinaryWriter& operator=(const CBinaryWriter&) = delete;

  // Creates the temporary file; false when it cannot be created.
  bool Open(const std::filesystem::path& path);

  void WriteInt32(std::int32_t value);
  void WriteDouble(double value);
  void WriteBytes(const void* bytes, std::size_t count);

  // Flushes and closes the file and moves it to its final name; false (and no file left) when
  // any write, the close or the rename failed.
  bool Commit();

 private:
  void Discard();

  std::FILE* m_file = nullptr;
  std::filesystem::path m_path;
  std::filesystem::path m_partPath;
  bool m_failed = false;
};

// Appends the little-endian bytes of a value to a buffer (for callers that build records).
void AppendInt32LE(std::string& buffer, std::int32_t value);
void AppendDoubleLE(std::string& buffer, double value);
using cloudformat::DoubleFromLE;
using cloudformat::Int32FromLE;

}  // namespace quivane::clouds
