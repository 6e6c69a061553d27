// What the creation tests share: private settings and data folders, and the dialogs driven as a
// user drives them (DialogDrivers.h).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/project/creation/tests/DialogDrivers.h"
#include "testing/TemporaryFolder.h"

namespace ladrimo::testing {

// Points the profile and the common application data (templates, passports, the map page) at
// fresh folders while it lives.
class CPrivateSettings {
 public:
  CPrivateSettings() : m_Folder("creation") {
    Set("QUIVANE_CONFIG_DIR", (m_Folder / "config").string());
    Set("QUIVANE_COMMON_APPDATA_DIR", (m_Folder / "data").string());
  }
  ~CPrivateSettings() {
    for (auto it = m_Saved.rbegin(); it != m_Saved.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }
  CPrivateSettings(const CPrivateSettings&) = delete;
  CPrivateSettings& operator=(const CPrivateSettings&) = delete;

  const std::filesystem::path& Path() const { return m_Folder.Path(); }

 private:
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    m_Saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }

  quivane::testing::TemporaryFolder m_Folder;
  std::vector<std::pair<std::string, std::optional<std::string>>> m_Saved;
};

}  // namespace ladrimo::testing
