// A folder of its own for one operation's temporary files: made exclusively (mkdtemp, mode 0700)
// in the system's temporary folder, so no other user can place or replace a file in it, and
// removed with everything in it when the object goes, whatever path the operation took.
#pragma once

#include <filesystem>

class CPrivateTemporaryFolder {
 public:
  // <temporary folder>/<prefix>-XXXXXX; Path() is empty when it could not be made.
  explicit CPrivateTemporaryFolder(const char* prefix);
  ~CPrivateTemporaryFolder();
  CPrivateTemporaryFolder(const CPrivateTemporaryFolder&) = delete;
  CPrivateTemporaryFolder& operator=(const CPrivateTemporaryFolder&) = delete;

  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};
