// An export written beside its target under a temporary name and moved over the target only when
// complete, together with the files a GDAL driver writes beside its main file (the .prj of an ASCII
// grid): a failed export leaves an older file at the target as it was, and no temporary behind.
//
// The temporary name is <stem>.part<n><extension> beside the target (n empty or the first number
// that no file of the folder starts with), so that a driver's sidecar of it is
// <stem>.part<n>.<other extension> and goes to <stem>.<other extension>.
// User-interface thread; one export at a time per target.
#pragma once

#include <filesystem>

class CStagedOutput {
 public:
  explicit CStagedOutput(const std::filesystem::path& target);
  // Removes every file of the temporary name unless Commit succeeded.
  ~CStagedOutput();
  CStagedOutput(const CStagedOutput&) = delete;
  CStagedOutput& operator=(const CStagedOutput&) = delete;

  // Where the export writes its main file.
  const std::filesystem::path& Path() const { return m_temporary; }

  // Moves every file of the temporary name over the target's name, the main file last (its
  // arrival means the export is complete). False when a move fails.
  bool Commit();

 private:
  std::filesystem::path m_target;
  std::filesystem::path m_temporary;
  std::string m_prefix;  // the temporary's file name up to its extension
  bool m_committed = false;
};
