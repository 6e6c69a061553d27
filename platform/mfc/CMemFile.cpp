/*
 * Treats a byte vector as a file, with one position shared by reads and writes. Seek may leave
 * that position past the end: Read then returns 0, and the next non-empty Write extends the vector
 * up to it with zero bytes.
 */
#include "platform/mfc/CMemFile.h"

#include <algorithm>
#include <cstring>

BOOL CMemFile::Open(const char* path, UINT flags) {
  (void)path;
  (void)flags;
  return FALSE;
}

UINT CMemFile::Read(void* buffer, UINT count) {
  if (!buffer || m_position >= m_bytes.size()) return 0;
  const size_t n = std::min<size_t>(count, m_bytes.size() - m_position);
  std::memcpy(buffer, m_bytes.data() + m_position, n);
  m_position += n;
  return static_cast<UINT>(n);
}

BOOL CMemFile::Write(const void* buffer, UINT count) {
  if (count == 0) return TRUE;
  if (!buffer) return FALSE;
  // With 4 bytes held and the position at 6, writing 3 bytes resizes to 9, and bytes 4 and 5
  // become zero.
  if (m_position + count > m_bytes.size()) m_bytes.resize(m_position + count);
  std::memcpy(m_bytes.data() + m_position, buffer, count);
  m_position += count;
  return TRUE;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
  const LONGLONG base = from == current ? static_cast<LONGLONG>(m_position)
                                        : (from == end ? static_cast<LONGLONG>(m_bytes.size()) : 0);
  const LONGLONG target = base + offset;
  if (target < 0) return kBadPosition;
  m_position = static_cast<size_t>(target);  // past the end is allowed; a write fills the gap
  return m_position;
}
