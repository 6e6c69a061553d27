// The private work folder of one ground-filter run: <common application data>/GroundFiltering/
// run-XXXXXX, made with mkdtemp, so that runs at the same time (two programs, two areas) never
// share or delete each other's files. The destructor removes it with everything in it, after a
// success as after a failure or an abort.
#pragma once

#include <filesystem>

class CGroundFilterWorkFolder {
 public:
  // Creates the folder; Path() is empty when it could not be created.
  CGroundFilterWorkFolder();
  // The same below the given parent folder (created when missing).
  explicit CGroundFilterWorkFolder(const std::filesystem::path& parent);
  ~CGroundFilterWorkFolder();
  CGroundFilterWorkFolder(const CGroundFilterWorkFolder&) = delete;
  CGroundFilterWorkFolder& operator=(const CGroundFilterWorkFolder&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::filesystem::path operator/(const char* name) const { return m_path / name; }

  // <common application data>/GroundFiltering; empty when the shared folder is not available.
  static std::filesystem::path SharedParent();

 private:
  void Create(const std::filesystem::path& parent);

  std::filesystem::path m_path;
};
