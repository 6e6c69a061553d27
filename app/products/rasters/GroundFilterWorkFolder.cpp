// The private work folder of one ground-filter run.
#include "app/products/rasters/GroundFilterWorkFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "platform/tools/GRV_Folders.h"

namespace {

constexpr const char* kPrefix = "run-";
constexpr std::size_t kRandomPart = 6;  // mkdtemp's XXXXXX

bool IsWorkFolderName(const std::string& name) {
  return name.size() == std::char_traits<char>::length(kPrefix) + kRandomPart && name.rfind(kPrefix, 0) == 0;
}

// The folder's descriptor with an exclusive lock taken, or -1 when another run holds it (or it
// cannot be opened).
int LockFolder(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return -1;
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

}  // namespace

CGroundFilterWorkFolder::CGroundFilterWorkFolder() { Create(SharedParent()); }

CGroundFilterWorkFolder::CGroundFilterWorkFolder(const std::filesystem::path& parent) { Create(parent); }

CGroundFilterWorkFolder::~CGroundFilterWorkFolder() {
  if (m_path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
  if (m_lock >= 0) ::close(m_lock);
}

std::filesystem::path CGroundFilterWorkFolder::SharedParent() {
  char buffer[4096] = {};
  if (!GRV_GetSpecialFolder(buffer, sizeof(buffer), CSIDL_COMMON_APPDATA, 1, 1)) return {};
  return std::filesystem::path(buffer) / "GroundFiltering";
}

int CGroundFilterWorkFolder::SweepStale(const std::filesystem::path& parent) {
  std::error_code error;
  int removed = 0;
  for (std::filesystem::directory_iterator entry(parent, error), end; !error && entry != end;
       entry.increment(error)) {
    if (!IsWorkFolderName(entry->path().filename().string()) || !entry->is_directory(error) ||
        entry->is_symlink(error))
      continue;
    const int lock = LockFolder(entry->path());
    if (lock < 0) continue;  // a living run's
    std::error_code ignored;
    removed += std::filesystem::remove_all(entry->path(), ignored) > 0 ? 1 : 0;
    ::close(lock);
  }
  return removed;
}

void CGroundFilterWorkFolder::Create(const std::filesystem::path& parent) {
  if (parent.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  // The parent is locked while the stale folders are swept and the new one is made and locked, so
  // that no sweep of another run sees the new folder before its lock is taken.
  const int guard = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (guard >= 0) ::flock(guard, LOCK_EX);
  SweepStale(parent);
  std::string pattern = (parent / (std::string(kPrefix) + "XXXXXX")).string();
  if (mkdtemp(pattern.data())) {
    m_path = pattern;
    m_lock = LockFolder(m_path);
  }
  if (guard >= 0) ::close(guard);
}
