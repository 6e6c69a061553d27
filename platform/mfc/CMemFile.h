// A file in memory with the interface of CFile, for archives that are built or read in memory
// (tests, checksums, copies). It is always open; writing past the end grows it.
// Thread safety: one object must not be used by two threads at once.
#pragma once

#include <utility>
#include <vector>

#include "platform/mfc/CFile.h"

class CMemFile : public CFile {
 public:
  CMemFile() = default;
  // A file holding these bytes, positioned at the start.
  explicit CMemFile(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}

  BOOL Open(const char* path, UINT flags) override;  // FALSE: a memory file has no path
  void Close() override {}
  BOOL IsOpen() const override { return TRUE; }
  UINT Read(void* buffer, UINT count) override;
  BOOL Write(const void* buffer, UINT count) override;
  BOOL Flush() override { return TRUE; }
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetPosition() const override { return m_position; }
  ULONGLONG GetLength() const override { return m_bytes.size(); }

  // The whole content.
  const std::vector<BYTE>& Bytes() const { return m_bytes; }

 private:
  std::vector<BYTE> m_bytes;
  size_t m_position = 0;
};
