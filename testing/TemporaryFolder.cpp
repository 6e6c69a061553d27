#include "testing/TemporaryFolder.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace quivane::testing {

TemporaryFolder::TemporaryFolder(const std::string& tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("quivane-" + tag + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  m_path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ec;  // a folder that cannot be removed is left behind, never an error in a test
  std::filesystem::remove_all(m_path, ec);
}

}  // namespace quivane::testing
