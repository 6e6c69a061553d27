/*
 * Encodes integers and doubles as little-endian bytes and writes them to a temporary file that
 * takes the final name on success. Open() comes first, then the writes, then Commit(). Writes
 * return nothing: a failure sets m_failed, later writes do nothing, and Commit() reports it.
 * Discard() is the shared cleanup for reopening, failure and destruction.
 */
#include "engine/clouds/CBinaryWriter.h"

#include <unistd.h>

#include <cstring>
#include <system_error>

#include "platform/mfc/AtomicFile.h"

namespace quivane::clouds {

namespace {

void StoreLE(unsigned char* out, std::uint64_t bits, int byteCount) {
  // Shifting makes the result independent of the machine's byte order: 0x01020304 is stored as 04
  // 03 02 01.
  for (int i = 0; i < byteCount; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

}  // namespace

void AppendInt32LE(std::string& buffer, std::int32_t value) {
  unsigned char bytes[4];
  StoreLE(bytes, static_cast<std::uint32_t>(value), 4);
  buffer.append(reinterpret_cast<const char*>(bytes), 4);
}

void AppendDoubleLE(std::string& buffer, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  unsigned char bytes[8];
  StoreLE(bytes, bits, 8);
  buffer.append(reinterpret_cast<const char*>(bytes), 8);
}

CBinaryWriter::~CBinaryWriter() { Discard(); }

bool CBinaryWriter::Open(const std::filesystem::path& path) {
  Discard();
  m_path = path;
  m_failed = false;
  RemoveStaleTemporaries(path.string());  // of writers that were killed
  std::string temporary;
  const int descriptor = CreateTemporaryBeside(path.string(), temporary);
  if (descriptor < 0) return false;
  // Set before fdopen, so that Discard() can remove the temporary when fdopen fails.
  m_partPath = temporary;
  m_file = ::fdopen(descriptor, "wb");
  if (m_file == nullptr) {
    ::close(descriptor);
    Discard();
    return false;
  }
  return true;
}

void CBinaryWriter::WriteInt32(std::int32_t value) {
  std::string bytes;
  AppendInt32LE(bytes, value);
  WriteBytes(bytes.data(), bytes.size());
}

void CBinaryWriter::WriteDouble(double value) {
  std::string bytes;
  AppendDoubleLE(bytes, value);
  WriteBytes(bytes.data(), bytes.size());
}

void CBinaryWriter::WriteBytes(const void* bytes, std::size_t count) {
  if (m_file == nullptr || m_failed || count == 0) return;
  if (std::fwrite(bytes, 1, count, m_file) != count) m_failed = true;
}

bool CBinaryWriter::Commit() {
  if (m_file == nullptr) return false;
  const bool flushed = std::fflush(m_file) == 0 && std::ferror(m_file) == 0;
  const bool closed = std::fclose(m_file) == 0;
  // fclose ends the stream even when it reports an error, so the pointer is cleared before
  // Discard() could close it again.
  m_file = nullptr;
  if (m_failed || !flushed || !closed) {
    Discard();
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(m_partPath, m_path, ec);
  if (ec) {
    Discard();
    return false;
  }
  // The temporary's name is gone after the rename; forgetting it leaves Discard() nothing to
  // remove.
  m_partPath.clear();
  return true;
}

void CBinaryWriter::Discard() {
  if (m_file != nullptr) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  if (!m_partPath.empty()) {
    std::error_code ec;
    std::filesystem::remove(m_partPath, ec);
    m_partPath.clear();
  }
}

}  // namespace quivane::clouds
