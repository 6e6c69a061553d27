// A binary file with the interface of MFC's CFile, on a POSIX file descriptor.
//
// Failures are return values, never exceptions: Open returns FALSE, Read returns fewer bytes than
// asked (0 at the end of the file), Write returns FALSE when not every byte was written, Seek
// returns kBadPosition. The path is used as given (no separator or case translation). The file
// is closed by Close or by the destructor. Sharing flags and typeText/typeBinary are accepted
// and have no effect (every file is binary).
// Thread safety: one object must not be used by two threads at once.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,      // create the file, emptying an existing one...
    modeNoTruncate = 0x2000,  // ...unless this flag is given too
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };
  static constexpr ULONGLONG kBadPosition = ~0ULL;

  CFile() = default;
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Opens (or creates) the file; FALSE when it cannot be opened or this object is already open.
  virtual BOOL Open(const char* path, UINT flags);
  virtual void Close();
  virtual BOOL IsOpen() const { return m_descriptor >= 0 ? TRUE : FALSE; }

  // Reads up to count bytes; returns the number read, fewer only at the end of the file or on a
  // read error.
  virtual UINT Read(void* buffer, UINT count);
  virtual BOOL Write(const void* buffer, UINT count);
  virtual BOOL Flush();

  // The new position from the start, or kBadPosition (the position is then unchanged).
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG GetLength() const;

  CString GetFilePath() const { return m_path; }

 private:
  int m_descriptor = -1;
  CString m_path;
};
