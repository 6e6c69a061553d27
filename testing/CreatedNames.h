// The names that come into being in a folder while it is watched: what a writer creates beside its
// target (temporaries, side files), so that a test can plant links under those very names in a run
// of its own, whatever the writer calls them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quivane::testing {

class CCreatedNames {
 public:
  // Watches `folder` (not its subfolders) through inotify from now on.
  explicit CCreatedNames(const std::filesystem::path& folder);
  ~CCreatedNames();
  CCreatedNames(const CCreatedNames&) = delete;
  CCreatedNames& operator=(const CCreatedNames&) = delete;

  bool Watching() const { return m_watch >= 0; }
  // The names created in the folder or renamed into it so far (files, links, folders), each once,
  // in the order they came.
  std::vector<std::string> Names();

 private:
  int m_descriptor = -1;
  int m_watch = -1;
  std::vector<std::string> m_names;
};

}  // namespace quivane::testing
