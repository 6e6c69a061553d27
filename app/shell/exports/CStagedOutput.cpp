#include "app/shell/exports/CStagedOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

#include "platform/mfc/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAttempts = 16;

// The files of the folder named prefix, or prefix followed by a dot and more.
std::vector<fs::path> FilesStartingWith(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0 &&
        (name.size() == prefix.size() || name[prefix.size()] == '.'))
      files.push_back(entry->path());
  }
  return files;
}

fs::path FolderOf(const fs::path& target) {
  return target.parent_path().empty() ? fs::path(".") : target.parent_path();
}

}  // namespace

CStagedOutput::CStagedOutput(const fs::path& target) : m_target(target) {
  RemoveStaleTemporaries(target.string());  // of exports that were killed
  for (int attempt = 0; attempt < kAttempts && m_temporary.empty(); ++attempt) {
    // The claimed name keeps every other writer off the prefix; the main file, under the prefix and
    // the target's extension, is created exclusively as well, since its driver opens it by name.
    const fs::path claimed = ClaimTemporaryBeside(target.string());
    if (claimed.empty()) return;
    m_prefix = claimed.filename().string();
    fs::path main = claimed;
    main += target.extension();
    const int descriptor = ::open(main.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
      ::close(descriptor);
      m_temporary = main;
    } else {
      std::error_code ignored;
      fs::remove(claimed, ignored);
    }
  }
}

CStagedOutput::~CStagedOutput() {
  if (m_committed || m_prefix.empty()) return;
  std::error_code error;
  for (const fs::path& file : FilesStartingWith(FolderOf(m_target), m_prefix)) fs::remove(file, error);
}

bool CStagedOutput::Commit() {
  if (m_temporary.empty()) return false;
  const fs::path folder = FolderOf(m_target);
  const std::string stem = m_target.stem().string();
  std::error_code error;
  for (const fs::path& file : FilesStartingWith(folder, m_prefix)) {
    const std::string rest = file.filename().string().substr(m_prefix.size());
    if (file.filename() == m_temporary.filename() || rest.empty())
      continue;  // the main file last; the claimed name stays claimed
    fs::rename(file, m_target.parent_path() / (stem + rest), error);
    if (error) return false;
  }
  fs::rename(m_temporary, m_target, error);
  m_committed = !error;
  if (m_committed) fs::remove(folder / m_prefix, error);
  return m_committed;
}
