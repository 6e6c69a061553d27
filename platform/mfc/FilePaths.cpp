/*
 * Wraps std::filesystem queries with the overloads that take an std::error_code, so a failure
 * comes back as false instead of an exception.
 */
#include "platform/mfc/FilePaths.h"

#include <system_error>

namespace fs = std::filesystem;

bool PathExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

bool FileExists(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

void RemoveQuietly(const fs::path& path) {
  std::error_code error;
  // The type is tested first because fs::remove would also delete an empty folder.
  if (fs::is_regular_file(path, error)) fs::remove(path, error);
}

CString PathIn(const CString& folder, const CString& name) {
  // An absolute name replaces the folder: "out" and "/tmp/a" give "/tmp/a".
  return CString((fs::path(folder.GetString()) / name.GetString()).string());
}
