// A fresh folder for one test, removed with everything in it when the object is destroyed.
#pragma once

#include <filesystem>
#include <string>

namespace quivane::testing {

class TemporaryFolder {
 public:
  // Creates <system temp>/quivane-<tag>-<unique> .
  explicit TemporaryFolder(const std::string& tag = "test");
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

}  // namespace quivane::testing
