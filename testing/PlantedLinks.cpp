/*
 * Gives each link its own numbered target in a private temporary folder and later compares that
 * folder with the texts it remembers.
 */
#include "testing/PlantedLinks.h"

#include <fstream>

#include "testing/FileContent.h"

namespace fs = std::filesystem;

namespace quivane::testing {

fs::path CPlantedLinks::NextOutsideName() { return m_outside / ("target" + std::to_string(++m_links)); }

void CPlantedLinks::ToFile(const fs::path& link) {
  const fs::path target = NextOutsideName();
  const std::string text = "outside the project: " + link.filename().string();
  std::ofstream(target) << text;
  m_files[target.filename().string()] = text;
  fs::create_symlink(target, link);
}

// The target is not entered in m_files, so a file that appears under its name is reported.
void CPlantedLinks::ToNothing(const fs::path& link) { fs::create_symlink(NextOutsideName(), link); }

std::string CPlantedLinks::WrittenOutside() const {
  std::string written;
  // A file that has gone reads as empty, which differs from its text, so it is reported too.
  for (const auto& [name, text] : m_files)
    if (FileContent(m_outside / name) != text) written += name + " ";
  for (const auto& entry : fs::directory_iterator(m_outside.Path())) {
    const std::string name = entry.path().filename().string();
    if (m_files.count(name) == 0) written += name + " ";
  }
  return written;
}

}  // namespace quivane::testing
