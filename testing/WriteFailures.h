// Ways for a test to make a writer meet a full disk.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>

#include "testing/TemporaryFolder.h"

namespace quivane::testing {

// While it lives, every write that would make a file of this process larger than `bytes` fails
// (EFBIG, as a full disk fails with ENOSPC; the SIGXFSZ that comes with it is ignored). The limit
// holds for the whole process, so use it in a test of its own and keep it short.
class CFileSizeLimit {
 public:
  explicit CFileSizeLimit(std::uint64_t bytes);
  ~CFileSizeLimit();
  CFileSizeLimit(const CFileSizeLimit&) = delete;
  CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

  bool Active() const { return m_active; }

 private:
  struct rlimit m_saved = {};
  void (*m_savedHandler)(int) = nullptr;
  bool m_active = false;
};

// A tmpfs of a given size mounted on a fresh folder, unmounted (with its files) on destruction.
// Mounting needs privileges (root outside a restricting container): check Mounted() and skip the
// test when it is false.
class CSmallFileSystem {
 public:
  explicit CSmallFileSystem(std::uint64_t bytes);
  ~CSmallFileSystem();
  CSmallFileSystem(const CSmallFileSystem&) = delete;
  CSmallFileSystem& operator=(const CSmallFileSystem&) = delete;

  bool Mounted() const { return m_mounted; }
  // Grows or shrinks the file system in place (files stay); false when the remount fails.
  bool Resize(std::uint64_t bytes);
  // Writes a filler file until no more than `leave` bytes are free (none: every write that needs a
  // new page then fails with ENOSPC). False when it cannot be written at all.
  bool FillUp(std::uint64_t leave = 0) const;

  const std::filesystem::path& Path() const { return m_folder.Path(); }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return m_folder / name; }

 private:
  TemporaryFolder m_folder{"tmpfs"};
  bool m_mounted = false;
};

}  // namespace quivane::testing
