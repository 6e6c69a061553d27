// An export written beside its target under a temporary name and moved over the target only when
// complete, together with the files a GDAL driver writes beside its main file (the .prj of an ASCII
// grid): a failed export leaves an older file at the target as it was, and no temporary behind.
//
// The temporary name is a marked name of the target's (AtomicFile.h), claimed exclusively, followed
// by the target's extension, so that a driver's sidecar of it carries the mark followed by its own
// extension and goes to <stem>.<other extension>. Every file of the mark is removed by the next
// export once this process is gone, should it be killed. Two exports of one target at once each
// write their own files. User-interface thread.
#pragma once

#include <filesystem>

class CStagedOutput {
 public:
  explicit CStagedOutput(const std::filesystem::path& target);
  // Removes every file of the temporary name unless Commit succeeded.
  ~CStagedOutput();
  CStagedOutput(const CStagedOutput&) = delete;
  CStagedOutput& operator=(const CStagedOutput&) = delete;

  // Where the export writes its main file (an empty file made for it); empty when no temporary
  // could be created, so that the write fails.
  const std::filesystem::path& Path() const { return m_temporary; }

  // Moves every file of the temporary name over the target's name, the main file last (its
  // arrival means the export is complete). False when a move fails.
  bool Commit();

 private:
  std::filesystem::path m_target;
  std::filesystem::path m_temporary;
  std::string m_prefix;  // the claimed name: the temporary's file name up to its extension
  bool m_committed = false;
};
