/*
 * Provokes write failures in two ways: a process-wide cap on file size, and a tiny tmpfs that can
 * be filled to the last byte. Both are scoped objects that record whether their setup worked, and
 * their destructors undo only what did. The file system can be resized and filled while it is
 * mounted; without a mount both calls just return false.
 */
#include "testing/WriteFailures.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

namespace quivane::testing {

CFileSizeLimit::CFileSizeLimit(std::uint64_t bytes) {
  if (getrlimit(RLIMIT_FSIZE, &m_saved) != 0) return;
  struct rlimit limited = m_saved;
  // Only the soft limit drops; the hard limit stays, so the destructor can raise it again without
  // privileges.
  limited.rlim_cur = static_cast<rlim_t>(bytes);
  // Ignored before the limit drops and restored after it is lifted, since the signal's default
  // action ends the process.
  m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  if (!m_active) std::signal(SIGXFSZ, m_savedHandler);
}

CFileSizeLimit::~CFileSizeLimit() {
  if (!m_active) return;
  setrlimit(RLIMIT_FSIZE, &m_saved);
  std::signal(SIGXFSZ, m_savedHandler);
}

namespace {

std::string SizeOption(std::uint64_t bytes) { return "size=" + std::to_string(bytes); }

}  // namespace

CSmallFileSystem::CSmallFileSystem(std::uint64_t bytes) {
  m_mounted = mount("tmpfs", Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, SizeOption(bytes).c_str()) == 0;
}

CSmallFileSystem::~CSmallFileSystem() {
  if (m_mounted) umount2(Path().c_str(), MNT_DETACH);
}

bool CSmallFileSystem::Resize(std::uint64_t bytes) {
  return m_mounted && mount("tmpfs", Path().c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                            SizeOption(bytes).c_str()) == 0;
}

bool CSmallFileSystem::FillUp(std::uint64_t leave) const {
  if (!m_mounted) return false;
  // Appending lets a later call, after a Resize for instance, extend the same filler.
  const int file = open((Path() / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (file < 0) return false;
  // Ever smaller pieces, down to one byte, so that not even a part of a page is left.
  const std::vector<char> zeros(1 << 16, 0);
  const auto roomLeft = [this] {
    struct statvfs disk;
    return statvfs(Path().c_str(), &disk) == 0 ? std::uint64_t{disk.f_bavail} * disk.f_frsize : 0;
  };
  for (size_t piece = zeros.size(); piece > 0; piece /= 2) {
    while (roomLeft() >= leave + piece && write(file, zeros.data(), piece) == static_cast<ssize_t>(piece)) {
    }
  }
  return close(file) == 0;
}

}  // namespace quivane::testing
