/*
 * Makes a uniquely named folder on construction and deletes its whole tree on destruction; file
 * system errors are held in an error code.
 */
#include "app/project/CPrivateTemporaryFolder.h"

#include <cstdlib>
#include <string>
#include <system_error>

CPrivateTemporaryFolder::CPrivateTemporaryFolder(const char* prefix) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return;
  std::string pattern = (base / (std::string(prefix ? prefix : "ladrimo") + "-XXXXXX")).string();
  // mkdtemp overwrites the X characters in pattern with the name it created.
  if (mkdtemp(pattern.data())) m_path = pattern;
}

CPrivateTemporaryFolder::~CPrivateTemporaryFolder() {
  std::error_code error;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, error);
}
