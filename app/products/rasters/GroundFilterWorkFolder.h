// The private work folder of one ground-filter run: <common application data>/GroundFiltering/
// run-XXXXXX, made with mkdtemp, so that runs at the same time (two programs, two areas) never
// share or delete each other's files. The destructor removes it with everything in it, after a
// success as after a failure or an abort.
//
// A run that was killed cannot remove its folder. So each run holds an exclusive lock (flock) on
// its folder while it lives, which the system releases when the process ends however it ends, and
// every new run first removes the folders of the pattern run-XXXXXX whose lock it can take: those of
// runs that no longer live. Folders of other names are left alone.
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
  // Removes the work folders below parent that no living run holds; returns how many.
  static int SweepStale(const std::filesystem::path& parent);
  void Create(const std::filesystem::path& parent);

  std::filesystem::path m_path;
  int m_lock = -1;  // the folder's descriptor holding the lock
};
