/*
 * Moves typed values and strings between a CFile and one in-memory buffer, whose begin and end
 * indexes mean unread data when loading and pending data when storing. Small values are copied
 * straight to or from the buffer; whatever does not fit goes through the general Read and Write,
 * which refill or flush it. The first failure is kept in a status that the later calls test, so a
 * caller can check once at the end. Pending data reaches the file through a flush, so a storing
 * archive has to be closed before its file.
 */
#include "platform/mfc/CArchive.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the archive copies values in host byte order");

namespace {

constexpr size_t kMinimumBufferSize = 256;
// Long strings are read in pieces, so that a corrupt length cannot allocate more than the data
// that really follows.
constexpr ULONGLONG kStringChunk = 1u << 20;

// The first byte carries the sequence length and the top bits, and each following byte carries six
// more. For example 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& text, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    text += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    text += static_cast<char>(0xC0 | (codePoint >> 6));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    text += static_cast<char>(0xE0 | (codePoint >> 12));
    text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (codePoint >> 18));
    text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// Little-endian UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::string& bytes) {
  // Halving drops an odd last byte; the string reader asks for two bytes per unit, so it passes an
  // even count.
  const size_t count = bytes.size() / 2;
  auto unit = [&bytes](size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
  };
  std::string text;
  text.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const std::uint32_t first = unit(i);
    if (first >= 0xD800 && first <= 0xDBFF && i + 1 < count) {
      const std::uint32_t second = unit(i + 1);
      if (second >= 0xDC00 && second <= 0xDFFF) {
        // Each half of a surrogate pair supplies ten bits: D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600. The extra increment below skips the second half, which would
        // otherwise be taken as unpaired.
        AppendUtf8(text, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(text, (first >= 0xD800 && first <= 0xDFFF) ? 0xFFFD : first);
  }
  return text;
}

}  // namespace

// A negative bufferSize is raised to zero before the cast to size_t, which would otherwise turn it
// into a huge allocation.
CArchive::CArchive(CFile* file, UINT mode, int bufferSize)
    : m_file(file),
      m_loading((mode & load) != 0),
      m_noFlushOnDelete((mode & bNoFlushOnDelete) != 0),
      m_buffer(std::max(static_cast<size_t>(std::max(bufferSize, 0)), kMinimumBufferSize)) {
  if (!m_file) m_status = statusClosed;
}

// Close and Abort both clear m_file, so an archive that was already ended is not flushed or
// repositioned a second time.
CArchive::~CArchive() {
  if (!m_file) return;
  if (m_noFlushOnDelete) {
    Abort();
  } else {
    Close();
  }
}

BOOL CArchive::Close() {
  if (m_file) {
    if (m_loading) {
      const size_t unread = m_end - m_begin;
      // The file is ahead of the reader by the unread part of the buffer: with 4096 bytes read
      // ahead and 10 consumed, it moves back 4086.
      if (unread > 0) m_file->Seek(-static_cast<LONGLONG>(unread), CFile::current);
    } else if (m_status == statusOk) {
      WriteBuffer();
    }
  }
  // Clearing the pointer leaves the status as it is, so the result still tells how the archive
  // ended; a later read or write then sets statusClosed.
  m_file = nullptr;
  m_begin = m_end = 0;
  return IsOk();
}

void CArchive::Abort() {
  m_file = nullptr;
  m_begin = m_end = 0;
}

BOOL CArchive::Flush() {
  if (!m_loading && m_file && m_status == statusOk) WriteBuffer();
  return IsOk();
}

void CArchive::Fail(Status status) {
  // Only the first failure is recorded, so the status names the cause and not a consequence of it.
  if (m_status == statusOk) m_status = status;
}

bool CArchive::CanRead() {
  if (m_status != statusOk) return false;
  if (!m_file) {
    Fail(statusClosed);
  } else if (!m_loading) {
    Fail(statusWrongDirection);
  }
  return m_status == statusOk;
}

bool CArchive::CanWrite() {
  if (m_status != statusOk) return false;
  if (!m_file) {
    Fail(statusClosed);
  } else if (m_loading) {
    Fail(statusWrongDirection);
  }
  return m_status == statusOk;
}

// Overwrites the buffer from its start, so it may be called only when nothing in it is unread.
bool CArchive::FillBuffer() {
  m_begin = 0;
  m_end = m_file->Read(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
  return m_end > 0;
}

bool CArchive::WriteBuffer() {
  if (m_end > 0 && !m_file->Write(m_buffer.data(), static_cast<UINT>(m_end))) Fail(statusWriteError);
  // The buffer is emptied even after a failed write; the error status keeps later calls from
  // continuing with a gap in the data.
  m_end = 0;
  return m_status == statusOk;
}

ULONGLONG CArchive::GetBytesLeft() const {
  if (!m_loading || m_status != statusOk || !m_file) return 0;
  const ULONGLONG length = m_file->GetLength();
  const ULONGLONG position = m_file->GetPosition();
  const ULONGLONG inFile =
      (length == CFile::kBadPosition || position == CFile::kBadPosition || position > length)
          ? 0
          : length - position;
  // The file position already lies past the bytes read ahead, so they are added back. With a
  // 10000-byte file, 4096 read ahead and 100 consumed, this is 5904 + 3996 = 9900.
  return inFile + (m_end - m_begin);
}

void CArchive::ReportBadData() { Fail(statusBadData); }

UINT CArchive::Read(void* buffer, UINT count) {
  char* target = static_cast<char*>(buffer);
  if (!target || !CanRead()) {
    // A refused read still clears the caller's memory, so no stale value is mistaken for data.
    if (target) std::memset(target, 0, count);
    return 0;
  }
  UINT done = 0;
  while (done < count) {
    if (m_begin == m_end) {
      const UINT remaining = count - done;
      // This is reached only with an empty buffer, so reading directly cannot skip bytes that were
      // read ahead.
      if (remaining >= m_buffer.size()) {  // a large block goes straight to the caller
        const UINT got = m_file->Read(target + done, remaining);
        done += got;
        if (got < remaining) break;
        continue;
      }
      if (!FillBuffer()) break;
    }
    const size_t n = std::min(static_cast<size_t>(count - done), m_end - m_begin);
    std::memcpy(target + done, m_buffer.data() + m_begin, n);
    m_begin += n;
    done += static_cast<UINT>(n);
  }
  if (done < count) {
    // After a short read the tail is zeroed while the bytes that did arrive stay in place, and the
    // return value counts only those.
    std::memset(target + done, 0, count - done);
    Fail(statusEndOfFile);
  }
  return done;
}

void CArchive::Write(const void* buffer, UINT count) {
  if (count == 0 || !CanWrite()) return;
  if (!buffer) {
    Fail(statusWriteError);
    return;
  }
  // Buffered bytes go out first to keep the file in order. With a 4096-byte buffer holding 4000, a
  // 200-byte write flushes the 4000 and is then buffered at the start; a block of 4096 or more
  // bypasses the buffer.
  if (m_end + count > m_buffer.size()) {
    if (!WriteBuffer()) return;
    if (count >= m_buffer.size()) {
      if (!m_file->Write(buffer, count)) Fail(statusWriteError);
      return;
    }
  }
  std::memcpy(m_buffer.data() + m_end, buffer, count);
  m_end += count;
}

template <class T>
void CArchive::WriteValue(T value) {
  // Most values fit the buffer: copy them without the general path's checks.
  if (m_status == statusOk && m_file && !m_loading && m_end + sizeof(T) <= m_buffer.size()) {
    std::memcpy(m_buffer.data() + m_end, &value, sizeof(T));
    m_end += sizeof(T);
    return;
  }
  // Takes over when the buffer is full or the archive is unusable; Write flushes or sets the
  // fitting status.
  Write(&value, sizeof(T));
}

template <class T>
T CArchive::ReadValue() {
  T value{};
  // A value split across the end of the buffer fails this test and goes to Read, which joins its
  // two parts around a refill.
  if (m_status == statusOk && m_file && m_loading && m_end - m_begin >= sizeof(T)) {
    std::memcpy(&value, m_buffer.data() + m_begin, sizeof(T));
    m_begin += sizeof(T);
    return value;
  }
  if (Read(&value, sizeof(T)) != sizeof(T)) return T{};  // no half-read values
  return value;
}

CArchive& CArchive::operator<<(bool value) {
  WriteValue<BYTE>(value ? 1 : 0);
  return *this;
}
CArchive& CArchive::operator<<(char value) { return WriteValue(value), *this; }
CArchive& CArchive::operator<<(signed char value) { return WriteValue(value), *this; }
CArchive& CArchive::operator<<(BYTE value) { return WriteValue(value), *this; }
CArchive& CArchive::operator<<(short value) { return WriteValue(value), *this; }
CArchive& CArchive::operator<<(WORD value) { return WriteValue(value), *this; }
CArchive& CArchive::operator<<(int value) { return WriteValue(value), *this; }
CArchive& CArchive::operator<<(UINT value) { return WriteValue(value), *this; }
CArchive& CArchive::operator<<(LONGLONG value) { return WriteValue(value), *this; }
CArchive& CArchive::operator<<(ULONGLONG value) { return WriteValue(value), *this; }
CArchive& CArchive::operator<<(float value) { return WriteValue(value), *this; }
CArchive& CArchive::operator<<(double value) { return WriteValue(value), *this; }

CArchive& CArchive::operator<<(const CString& value) {
  const int length = value.GetLength();
  // The prefix counts bytes, not characters. An empty string is just the prefix, as Write returns
  // at once for a zero count.
  WriteStringLength(static_cast<ULONGLONG>(length));
  Write(value.GetString(), static_cast<UINT>(length));
  return *this;
}

CArchive& CArchive::operator<<(const char* value) { return *this << CString(value); }

CArchive& CArchive::operator>>(bool& value) {
  value = ReadValue<BYTE>() != 0;
  return *this;
}
CArchive& CArchive::operator>>(char& value) { return value = ReadValue<char>(), *this; }
CArchive& CArchive::operator>>(signed char& value) { return value = ReadValue<signed char>(), *this; }
CArchive& CArchive::operator>>(BYTE& value) { return value = ReadValue<BYTE>(), *this; }
CArchive& CArchive::operator>>(short& value) { return value = ReadValue<short>(), *this; }
CArchive& CArchive::operator>>(WORD& value) { return value = ReadValue<WORD>(), *this; }
CArchive& CArchive::operator>>(int& value) { return value = ReadValue<int>(), *this; }
CArchive& CArchive::operator>>(UINT& value) { return value = ReadValue<UINT>(), *this; }
CArchive& CArchive::operator>>(LONGLONG& value) { return value = ReadValue<LONGLONG>(), *this; }
CArchive& CArchive::operator>>(ULONGLONG& value) { return value = ReadValue<ULONGLONG>(), *this; }
CArchive& CArchive::operator>>(float& value) { return value = ReadValue<float>(), *this; }
CArchive& CArchive::operator>>(double& value) { return value = ReadValue<double>(), *this; }

CArchive& CArchive::operator>>(CString& value) {
  // Emptied first, so that the early returns below leave an empty string and not the caller's old
  // text.
  value.Empty();
  ULONGLONG length = 0;
  bool wide = false;
  if (!ReadStringLength(length, wide)) return *this;
  const ULONGLONG byteCount = wide ? 2 * length : length;
  // Both tests are needed: doubling a huge wide length can wrap around, as 2^63 does to 0, and
  // only the test on length itself catches that.
  if (length > static_cast<ULONGLONG>(INT_MAX) || byteCount > static_cast<ULONGLONG>(INT_MAX)) {
    Fail(statusBadString);  // longer than a string can hold: not a string written by anyone
    return *this;
  }
  if (!wide && byteCount <= kStringChunk) {
    // Straight into the string, reusing its memory.
    char* target = value.GetBufferSetLength(static_cast<int>(byteCount));
    // A short read leaves a zero-padded string of the full length, so it is discarded.
    if (Read(target, static_cast<UINT>(byteCount)) != byteCount) value.Empty();
    return *this;
  }
  std::string bytes;
  if (!ReadBytes(bytes, byteCount)) return *this;
  value = wide ? CString(Utf16ToUtf8(bytes)) : CString(std::move(bytes));
  return *this;
}

// Each shorter form reserves its top value as an escape to the next: 254 is FE, 255 is FF FF 00
// and 70000 is FF FF FF 70 11 01 00. The WORD form stops before 0xFFFE, which readers take as the
// wide-text marker, so 65534 already uses the DWORD form.
void CArchive::WriteStringLength(ULONGLONG length) {
  if (length < 0xFF) {
    WriteValue<BYTE>(static_cast<BYTE>(length));
  } else if (length < 0xFFFE) {
    WriteValue<BYTE>(0xFF);
    WriteValue<WORD>(static_cast<WORD>(length));
  } else if (length < 0xFFFFFFFFull) {
    WriteValue<BYTE>(0xFF);
    WriteValue<WORD>(0xFFFF);
    WriteValue<DWORD>(static_cast<DWORD>(length));
  } else {
    WriteValue<BYTE>(0xFF);
    WriteValue<WORD>(0xFFFF);
    WriteValue<DWORD>(0xFFFFFFFFu);
    WriteValue<ULONGLONG>(length);
  }
}

bool CArchive::ReadStringLength(ULONGLONG& length, bool& wide) {
  wide = false;
  // Failed reads yield zero, so a truncated prefix ends in one of the returns with IsOk false. The
  // bytes FF FE FF 05 announce five UTF-16 units, or ten bytes of text.
  length = ReadValue<BYTE>();
  if (length < 0xFF) return IsOk();
  WORD word = ReadValue<WORD>();
  if (word == 0xFFFE) {
    // The wide-text marker; the length follows by the same rules (where 0xFFFE is a length).
    wide = true;
    length = ReadValue<BYTE>();
    if (length < 0xFF) return IsOk();
    word = ReadValue<WORD>();
  }
  if (word < 0xFFFF) {
    length = word;
    return IsOk();
  }
  const DWORD dword = ReadValue<DWORD>();
  length = dword < 0xFFFFFFFFu ? dword : ReadValue<ULONGLONG>();
  return IsOk();
}

bool CArchive::ReadBytes(std::string& bytes, ULONGLONG count) {
  bytes.clear();
  while (bytes.size() < count && IsOk()) {
    // A declared length of 2000000000 with ten bytes behind it costs one piece of 1 MiB: the first
    // Read fails and the loop ends. The zero-padded remains stay in bytes, so the result must be
    // tested before they are used.
    const size_t piece = static_cast<size_t>(std::min<ULONGLONG>(count - bytes.size(), kStringChunk));
    const size_t start = bytes.size();
    bytes.resize(start + piece);
    Read(&bytes[start], static_cast<UINT>(piece));
  }
  return IsOk();
}
