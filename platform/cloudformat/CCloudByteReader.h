// Little-endian binary file reader that reports short reads (header only).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/cloudformat/CloudFormat.h"

namespace quivane::cloudformat {

// Reads fields in little-endian order through the C library's buffered streams; every read
// returns false when the file ends before the field does, so that no caller works on bytes that
// the file does not hold. Knows the file's size so that callers can check counts from a header
// before they allocate for them. One object per thread; not copyable.
class CCloudByteReader {
 public:
  CCloudByteReader() = default;
  ~CCloudByteReader() { Close(); }
  CCloudByteReader(const CCloudByteReader&) = delete;
  CCloudByteReader& operator=(const CCloudByteReader&) = delete;

  // Opens the path exactly as given; false when it cannot be opened or is not a regular file.
  bool Open(const std::filesystem::path& path) {
    Close();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return false;
    m_file = std::fopen(path.c_str(), "rb");
    if (m_file == nullptr) return false;
    m_size = size;
    m_position = 0;
    return true;
  }

  void Close() {
    if (m_file != nullptr) std::fclose(m_file);
    m_file = nullptr;
    m_size = 0;
    m_position = 0;
  }

  bool ReadInt32(std::int32_t& value) {
    unsigned char bytes[4];
    if (!ReadBytes(bytes, sizeof bytes)) return false;
    value = Int32FromLE(bytes);
    return true;
  }

  bool ReadDouble(double& value) {
    unsigned char bytes[8];
    if (!ReadBytes(bytes, sizeof bytes)) return false;
    value = DoubleFromLE(bytes);
    return true;
  }

  bool ReadBytes(void* bytes, std::size_t count) {
    if (m_file == nullptr) return false;
    if (count == 0) return true;
    const std::size_t got = std::fread(bytes, 1, count, m_file);
    m_position += got;
    return got == count;
  }

  bool Skip(std::uint64_t count) {
    if (m_file == nullptr || count > Remaining()) return false;
    if (std::fseek(m_file, static_cast<long>(count), SEEK_CUR) != 0) return false;
    m_position += count;
    return true;
  }

  // Bytes between the read position and the end of the file.
  std::uint64_t Remaining() const { return m_size - m_position; }

 private:
  std::FILE* m_file = nullptr;
  std::uint64_t m_size = 0;
  std::uint64_t m_position = 0;
};

}  // namespace quivane::cloudformat
