#include "app/shell/exports/CStagedOutput.h"

#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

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

}  // namespace

CStagedOutput::CStagedOutput(const fs::path& target) : m_target(target) {
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const std::string stem = target.stem().string();
  for (int n = 0;; ++n) {
    m_prefix = stem + ".part" + (n == 0 ? std::string() : std::to_string(n));
    if (FilesStartingWith(folder, m_prefix).empty()) break;
  }
  m_temporary = target.parent_path() / (m_prefix + target.extension().string());
}

CStagedOutput::~CStagedOutput() {
  if (m_committed) return;
  const fs::path folder = m_target.parent_path().empty() ? fs::path(".") : m_target.parent_path();
  std::error_code error;
  for (const fs::path& file : FilesStartingWith(folder, m_prefix)) fs::remove(file, error);
}

bool CStagedOutput::Commit() {
  const fs::path folder = m_target.parent_path().empty() ? fs::path(".") : m_target.parent_path();
  const std::string stem = m_target.stem().string();
  std::error_code error;
  for (const fs::path& file : FilesStartingWith(folder, m_prefix)) {
    if (file == m_temporary) continue;
    const std::string rest = file.filename().string().substr(m_prefix.size());
    fs::rename(file, m_target.parent_path() / (stem + rest), error);
    if (error) return false;
  }
  fs::rename(m_temporary, m_target, error);
  m_committed = !error;
  return m_committed;
}
