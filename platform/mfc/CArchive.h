// A binary archive with the interface and the byte encodings of MFC's CArchive: the format of
// the project file, the template files and the other persistent files of the suite.
//
// Encodings (all little-endian):
//   bool, char, BYTE        1 byte (a bool reads as true for any non-zero byte)
//   short, WORD             2 bytes
//   int, BOOL, UINT, DWORD, LONG, float   4 bytes (float: IEEE 754 single)
//   LONGLONG, ULONGLONG, double           8 bytes (double: IEEE 754 double)
//   CString                 a length prefix, then the characters without terminator:
//       length < 255                 BYTE length
//       length < 65534               BYTE 0xFF, WORD length
//       length < 0xFFFFFFFF          BYTE 0xFF, WORD 0xFFFF, DWORD length
//       otherwise                    BYTE 0xFF, WORD 0xFFFF, DWORD 0xFFFFFFFF, ULONGLONG length
//     The length counts bytes; the characters are written as they are held (UTF-8).
//     Reading also accepts the wide form of Unicode programs: BYTE 0xFF, WORD 0xFFFE (the marker),
//     then a length prefix as above counting UTF-16 code units, then the little-endian UTF-16
//     text, which is converted to UTF-8 (unpaired surrogates become U+FFFD).
//     Byte-form text is taken byte for byte, without any check or conversion.
// A Linux `long` and `size_t` have no operator on purpose: their width differs from Windows.
// Cast to int, LONGLONG or ULONGLONG.
//
// Failure handling (no exception leaves this class): the archive has a status. The first read
// past the end of the file, read error, write error, malformed string or operation against the
// archive's direction sets it; from then on every read yields zero (an empty string) and every
// write does nothing. Read all fields, then test IsOk() once:
//     CArchive archive(&file, CArchive::load);
//     archive >> version >> name;
//     if (!archive.IsOk()) return FALSE;
// A storing archive must be closed (Close, which returns FALSE when not everything reached the
// file) before its file is closed; the destructor closes one that was not, unless Abort was
// called.
//
// Thread safety: one archive must not be used by two threads at once.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/CFile.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CArchive {
 public:
  enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2 };
  enum Status {
    statusOk = 0,
    statusEndOfFile,       // a read went past the end of the data
    statusWriteError,      // the file did not take every byte
    statusBadString,       // a string prefix that no writer makes
    statusWrongDirection,  // a read on a storing archive or a write on a loading one
    statusClosed,          // used after Close or Abort, or made without a file
    statusBadData,         // a reader refused what it read (ReportBadData)
  };

  // The file stays the caller's and must outlive the archive. bufferSize is the size of the
  // archive's own buffer in bytes (at least 256 are used). With bNoFlushOnDelete added to the
  // mode, the destructor drops what is still buffered instead of writing it.
  CArchive(CFile* file, UINT mode, int bufferSize = 4096);
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsLoading() const { return m_loading ? TRUE : FALSE; }
  BOOL IsStoring() const { return m_loading ? FALSE : TRUE; }
  CFile* GetFile() const { return m_file; }

  BOOL IsOk() const { return m_status == statusOk ? TRUE : FALSE; }
  Status GetStatus() const { return m_status; }

  // Loading: the bytes between the read position and the end of the file (those read ahead into
  // the buffer included); 0 for a storing archive or after a failure. Readers check the counts a
  // file declares against it before they allocate for them.
  ULONGLONG GetBytesLeft() const;
  // For readers of records: the data read is not acceptable (an unknown kind, an impossible
  // count). Fails the archive as a read past the end does (statusBadData), which is how MFC's
  // archive exception reaches the caller that opened the file.
  void ReportBadData();

  // Storing: writes the buffer to the file. Loading: gives back to the file what was read ahead,
  // so that the file's position is just after the last value read. TRUE when the archive had no
  // failure. The archive cannot be used afterwards.
  BOOL Close();
  // Closes without writing what is buffered.
  void Abort();
  // Storing: writes the buffer to the file; FALSE after any failure.
  BOOL Flush();

  // Raw bytes. Read returns the number of bytes read; fewer than count means the end of the data
  // and sets statusEndOfFile.
  UINT Read(void* buffer, UINT count);
  void Write(const void* buffer, UINT count);

  CArchive& operator<<(bool value);
  CArchive& operator<<(char value);
  CArchive& operator<<(signed char value);
  CArchive& operator<<(BYTE value);
  CArchive& operator<<(short value);
  CArchive& operator<<(WORD value);
  CArchive& operator<<(int value);
  CArchive& operator<<(UINT value);
  CArchive& operator<<(LONGLONG value);
  CArchive& operator<<(ULONGLONG value);
  CArchive& operator<<(float value);
  CArchive& operator<<(double value);
  CArchive& operator<<(const CString& value);
  CArchive& operator<<(const char* value);  // written as a CString
  template <class T>
  CArchive& operator<<(const T* pointer) = delete;  // would otherwise be written as a bool

  CArchive& operator>>(bool& value);
  CArchive& operator>>(char& value);
  CArchive& operator>>(signed char& value);
  CArchive& operator>>(BYTE& value);
  CArchive& operator>>(short& value);
  CArchive& operator>>(WORD& value);
  CArchive& operator>>(int& value);
  CArchive& operator>>(UINT& value);
  CArchive& operator>>(LONGLONG& value);
  CArchive& operator>>(ULONGLONG& value);
  CArchive& operator>>(float& value);
  CArchive& operator>>(double& value);
  CArchive& operator>>(CString& value);

 private:
  template <class T>
  void WriteValue(T value);
  template <class T>
  T ReadValue();

  void WriteStringLength(ULONGLONG length);
  // The length of the string that follows, and whether it is in UTF-16; false when malformed.
  bool ReadStringLength(ULONGLONG& length, bool& wide);
  bool ReadBytes(std::string& bytes, ULONGLONG count);

  bool FillBuffer();
  bool WriteBuffer();
  void Fail(Status status);
  bool CanRead();
  bool CanWrite();

  CFile* m_file;
  bool m_loading;
  bool m_noFlushOnDelete;
  Status m_status = statusOk;
  std::vector<char> m_buffer;
  size_t m_begin = 0;  // loading: next unread byte; storing: unused
  size_t m_end = 0;    // loading: end of the bytes read ahead; storing: bytes buffered
};
