/*
 * Reads little-endian fields from a file in sequence and keeps m_position in step with what was
 * consumed. The typed reads go through ReadBytes() and decode only after all their bytes arrived,
 * so a short read leaves the caller's value unchanged.
 */
#include "engine/clouds/CBinaryReader.h"

#include <system_error>

#include "engine/clouds/CBinaryWriter.h"

namespace quivane::clouds {

CBinaryReader::~CBinaryReader() { Close(); }

bool CBinaryReader::Open(const std::filesystem::path& path) {
  Close();
  std::error_code ec;
  // On POSIX systems fopen can open a directory for reading, so anything but a regular file is
  // refused first.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  m_file = std::fopen(path.c_str(), "rb");
  if (m_file == nullptr) return false;
  m_size = size;
  m_position = 0;
  return true;
}

void CBinaryReader::Close() {
  if (m_file != nullptr) std::fclose(m_file);
  m_file = nullptr;
  m_size = 0;
  m_position = 0;
}

bool CBinaryReader::ReadInt32(std::int32_t& value) {
  unsigned char bytes[4];
  if (!ReadBytes(bytes, sizeof bytes)) return false;
  value = Int32FromLE(bytes);
  return true;
}

bool CBinaryReader::ReadDouble(double& value) {
  unsigned char bytes[8];
  if (!ReadBytes(bytes, sizeof bytes)) return false;
  value = DoubleFromLE(bytes);
  return true;
}

bool CBinaryReader::ReadBytes(void* bytes, std::size_t count) {
  if (m_file == nullptr) return false;
  if (count == 0) return true;
  const std::size_t got = std::fread(bytes, 1, count, m_file);
  // Advanced even on a short read, since those bytes are consumed.
  m_position += got;
  return got == count;
}

bool CBinaryReader::Skip(std::uint64_t count) {
  // Checked beforehand because fseek may move past the end of a file without an error.
  if (m_file == nullptr || count > Remaining()) return false;
  if (std::fseek(m_file, static_cast<long>(count), SEEK_CUR) != 0) return false;
  m_position += count;
  return true;
}

}  // namespace quivane::clouds
