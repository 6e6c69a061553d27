#include "testing/WriteFailures.h"

#include <sys/mount.h>

#include <csignal>
#include <string>

namespace quivane::testing {

CFileSizeLimit::CFileSizeLimit(std::uint64_t bytes) {
  if (getrlimit(RLIMIT_FSIZE, &m_saved) != 0) return;
  struct rlimit limited = m_saved;
  limited.rlim_cur = static_cast<rlim_t>(bytes);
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

}  // namespace quivane::testing
