// Little-endian binary file reader that reports short reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace quivane::clouds {

// Reads fields in little-endian order; every read returns false when the file ends before the
// field does, so that no caller works on bytes that the file does not hold. Knows the file's
// size so that callers can check counts from a header before they allocate for them.
// One object per thread; not copyable.
class CBinaryReader {
 public:
  CBinaryReader() = default;
  ~CBinaryReader();
  CBinaryReader(const CBinaryReader&) = delete;
  CBinaryReader& operator=(const CBinaryReader&) = delete;

  // Opens the path exactly as given; false when it cannot be opened or is not a regular file.
  bool Open(const std::filesystem::path& path);
  void Close();

  bool ReadInt32(std::int32_t& value);
  bool ReadDouble(double& value);
  bool ReadBytes(void* bytes, std::size_t count);
  bool Skip(std::uint64_t count);

  // Bytes between the read position and the end of the file.
  std::uint64_t Remaining() const { return m_size - m_position; }

 private:
  std::FILE* m_file = nullptr;
  std::uint64_t m_size = 0;
  std::uint64_t m_position = 0;
};

}  // namespace quivane::clouds
