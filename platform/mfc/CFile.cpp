/*
 * Runs a binary file on one POSIX descriptor. Open stores the descriptor in m_descriptor only
 * after its checks pass, and a value of -1 means closed. Read, Write and Seek share the kernel's
 * file offset, so each continues where the previous one stopped.
 */
#include "platform/mfc/CFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

CFile::~CFile() { Close(); }

BOOL CFile::Open(const char* path, UINT flags) {
  if (!path || !*path || IsOpen()) return FALSE;
  int mode = O_RDONLY;
  // modeReadWrite is tested first, so it wins when both access bits are set. modeRead is 0 and has
  // no bit to test, so it is the default.
  if (flags & modeReadWrite) {
    mode = O_RDWR;
  } else if (flags & modeWrite) {
    mode = O_WRONLY;
  }
  if (flags & modeCreate) {
    mode |= O_CREAT;
    if (!(flags & modeNoTruncate)) mode |= O_TRUNC;
  }
  mode |= O_CLOEXEC;
  int descriptor;
  do {
    descriptor = ::open(path, mode, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return FALSE;
  struct stat status {};
  // A directory can be opened for reading, so it is turned away here. The descriptor is not yet in
  // m_descriptor, so Close could not release it.
  if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    return FALSE;
  }
  m_descriptor = descriptor;
  m_path = path;
  return TRUE;
}

void CFile::Close() {
  if (m_descriptor >= 0) ::close(m_descriptor);
  // Back to -1, so a second Close, such as the destructor's, does nothing and Open can be used
  // again.
  m_descriptor = -1;
}

UINT CFile::Read(void* buffer, UINT count) {
  if (!IsOpen() || !buffer) return 0;
  char* target = static_cast<char*>(buffer);
  UINT done = 0;
  while (done < count) {
    const ssize_t got = ::read(m_descriptor, target + done, count - done);
    // A signal arrived before any byte was transferred; the same request is repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<UINT>(got);
  }
  return done;
}

BOOL CFile::Write(const void* buffer, UINT count) {
  if (!IsOpen() || (!buffer && count > 0)) return FALSE;
  const char* source = static_cast<const char*>(buffer);
  UINT done = 0;
  while (done < count) {
    const ssize_t written = ::write(m_descriptor, source + done, count - done);
    if (written < 0 && errno == EINTR) continue;
    // Bytes written before the failure stay in the file, and the offset stays after them.
    if (written <= 0) return FALSE;
    done += static_cast<UINT>(written);
  }
  return TRUE;
}

BOOL CFile::Flush() {
  // Every Write goes straight to the system; nothing is buffered here.
  return IsOpen();
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  if (!IsOpen()) return kBadPosition;
  const int whence = from == current ? SEEK_CUR : (from == end ? SEEK_END : SEEK_SET);
  const off_t position = ::lseek(m_descriptor, static_cast<off_t>(offset), whence);
  return position < 0 ? kBadPosition : static_cast<ULONGLONG>(position);
}

ULONGLONG CFile::GetPosition() const {
  if (!IsOpen()) return kBadPosition;
  const off_t position = ::lseek(m_descriptor, 0, SEEK_CUR);
  return position < 0 ? kBadPosition : static_cast<ULONGLONG>(position);
}

ULONGLONG CFile::GetLength() const {
  struct stat status {};
  if (!IsOpen() || ::fstat(m_descriptor, &status) != 0) return 0;
  return static_cast<ULONGLONG>(status.st_size);
}
