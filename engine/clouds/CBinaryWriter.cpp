#include "engine/clouds/CBinaryWriter.h"

#include <cstring>
#include <system_error>

namespace quivane::clouds {

namespace {

void StoreLE(unsigned char* out, std::uint64_t bits, int byteCount) {
  for (int i = 0; i < byteCount; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

std::uint64_t LoadLE(const unsigned char* in, int byteCount) {
  std::uint64_t bits = 0;
  for (int i = 0; i < byteCount; ++i) bits |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  return bits;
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

std::int32_t Int32FromLE(const unsigned char* bytes) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(LoadLE(bytes, 4)));
}

double DoubleFromLE(const unsigned char* bytes) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  double direct;  // the file's order is the machine's: no byte shuffling on the readers' hot path
  std::memcpy(&direct, bytes, sizeof direct);
  return direct;
#else
  const std::uint64_t bits = LoadLE(bytes, 8);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
#endif
}

CBinaryWriter::~CBinaryWriter() { Discard(); }

bool CBinaryWriter::Open(const std::filesystem::path& path) {
  Discard();
  m_path = path;
  m_partPath = path;
  m_partPath += ".part";
  m_failed = false;
  m_file = std::fopen(m_partPath.c_str(), "wb");
  return m_file != nullptr;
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
