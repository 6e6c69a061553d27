/*
 * Matches file names against wildcard patterns, lists the matching regular files of a folder, and
 * deletes files or a whole folder below a given root. Both deletions ask IsInsideFolder first and
 * touch nothing when it refuses; the file deletion then works through the list from
 * FindMatchingFiles. No state is kept between calls.
 */
#include "app/project/FolderFiles.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/tools/GRV_Folders.h"

namespace fs = std::filesystem;

namespace {

bool SameLetter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Wildcard match with backtracking to the last '*': linear in practice, never recursive.
bool WildcardMatch(const std::string& name, const std::string& pattern) {
  size_t n = 0, p = 0, starPattern = std::string::npos, starName = 0;
  while (n < name.size()) {
    // A '*' in the pattern is kept out of the literal comparison, so it stays a wildcard even
    // where the name itself contains '*'.
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && SameLetter(pattern[p], name[n])))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starName = n;
    } else if (starPattern != std::string::npos) {
      // Mismatch after a star: let the star take one more character and retry the rest. "aab"
      // against "*ab" fails at the second 'a', restarts there with the star holding "a", and
      // matches.
      p = starPattern + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool MatchesFilePattern(const std::string& name, const std::string& pattern) {
  if (WildcardMatch(name, pattern)) return true;
  // "<stem>.*" also finds names without an extension, as the Windows search does.
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos) {
    // Drops the ".*" and matches again: "*DTM*.*" becomes "*DTM*".
    return WildcardMatch(name, pattern.substr(0, pattern.size() - 2));
  }
  return false;
}

std::vector<fs::path> FindMatchingFiles(const fs::path& folder, const std::string& pattern) {
  std::vector<fs::path> files;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return files;
  for (const fs::directory_entry& entry : it) {
    std::error_code typeError;
    if (!entry.is_regular_file(typeError)) continue;
    if (MatchesFilePattern(entry.path().filename().string(), pattern)) files.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting makes the result repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

bool IsInsideFolder(const fs::path& path, const fs::path& root) {
  if (root.empty() || path.empty()) return false;
  std::error_code error;
  // weakly_canonical also accepts a path whose last parts do not exist yet.
  const fs::path resolvedRoot = fs::weakly_canonical(fs::absolute(root, error), error);
  if (error) return false;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  if (error) return false;
  auto r = resolvedRoot.begin();
  auto p = resolved.begin();
  // Compares whole path elements, so /p/ab is not taken to be inside /p/a, as a text prefix would
  // suggest.
  for (; r != resolvedRoot.end(); ++r, ++p) {
    if (r->empty()) continue;  // the empty element after a trailing separator
    if (p == resolved.end() || *p != *r) return false;
  }
  // At least one further, non-empty element below the root.
  for (; p != resolved.end(); ++p) {
    if (!p->empty()) return true;
  }
  return false;
}

int DeleteMatchingFiles(const fs::path& folder, const std::string& pattern, const fs::path& root) {
  if (!IsInsideFolder(folder, root)) return 0;
  int deleted = 0;
  for (const fs::path& file : FindMatchingFiles(folder, pattern)) {
    std::error_code error;
    if (fs::remove(file, error)) ++deleted;
  }
  return deleted;
}

bool DeleteFolderInside(const fs::path& folder, const fs::path& root) {
  if (!IsInsideFolder(folder, root)) return false;
  std::error_code error;
  // symlink_status looks at the entry itself, so a link with a missing target still counts as
  // present.
  if (!fs::exists(fs::symlink_status(folder, error))) return true;
  return GRV_DeleteDirectory(folder.string().c_str()) != FALSE;
}
