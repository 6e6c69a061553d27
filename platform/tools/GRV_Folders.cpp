/*
 * Maps folder numbers to per-user paths, brings paths into one form, picks unused names and
 * deletes trees. Path clean-up works on the text alone, and both users of lexically_normal that
 * return a path string strip the final slash it keeps.
 */
#include "platform/tools/GRV_Folders.h"

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "platform/mfc/PrivateProfile.h"
#include "platform/tools/GRV_Environment.h"

namespace fs = std::filesystem;

namespace {

// A number without a case gives an empty path, which GRV_GetSpecialFolder turns into FALSE.
fs::path SpecialFolder(int csidl) {
  const fs::path data = XdgFolder("XDG_DATA_HOME", ".local/share") / "quivane";
  if (csidl == CSIDL_COMMON_APPDATA) {
    const fs::path overridden = EnvironmentPath("QUIVANE_COMMON_APPDATA_DIR");
    return overridden.empty() ? data : overridden;
  }
  if (csidl == CSIDL_PROGRAM_FILES) {
    const fs::path overridden = EnvironmentPath("QUIVANE_PROGRAM_FILES_DIR");
    return overridden.empty() ? data / "programs" : overridden;
  }
  return {};
}

// The root keeps its slash: "/a/" becomes "/a", but "/" stays.
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

BOOL GRV_GetSpecialFolder(char* buffer, int size, int csidl, int create, int flags) {
  (void)flags;
  if (!buffer || size <= 0) return FALSE;
  buffer[0] = '\0';
  const std::string folder = WithoutTrailingSeparators(SpecialFolder(csidl).lexically_normal().string());
  // The terminating zero needs room too, hence >=: a path of 10 bytes needs a size of 11.
  if (folder.empty() || folder.size() >= static_cast<size_t>(size)) return FALSE;  // never a cut path
  if (create) {
    std::error_code error;
    fs::create_directories(folder, error);
    // Success is judged by what is on the disk now, so a folder that was there before counts, and
    // a regular file of that name fails.
    if (!fs::is_directory(folder, error)) return FALSE;
  }
  CopyToProfileBuffer(folder.c_str(), buffer, static_cast<DWORD>(size));
  return TRUE;
}

CString GRV_OptimizePath(const char* path, int trailingSeparator) {
  if (!path || !*path) return CString();
  std::string text(path);
  for (char& ch : text) {
    if (ch == '\\') ch = '/';
  }
  std::string normal = WithoutTrailingSeparators(fs::path(text).lexically_normal().string());
  // normal cannot be empty here, since a path that cancels out, such as "a/..", becomes ".";
  // back() is therefore valid. The test keeps "/" from becoming "//".
  if (trailingSeparator && normal.back() != '/') normal += '/';
  return CString(normal);
}

CString GRV_GetRandomFilePath(const char* folder, const char* extension) {
  if (!folder || !*folder) return CString();
  std::string suffix = extension ? extension : "";
  if (!suffix.empty() && suffix[0] != '.') suffix.insert(suffix.begin(), '.');
  std::random_device source;
  std::mt19937_64 random((static_cast<std::uint64_t>(source()) << 32) ^ source());
  const char digits[] = "0123456789abcdef";
  for (;;) {
    std::string name;
    for (int i = 0; i < 12; ++i) name += digits[random() % 16];
    const fs::path candidate = fs::path(folder) / (name + suffix);
    std::error_code error;
    // symlink_status does not follow links, so a name held by a dangling link counts as taken and
    // another is drawn.
    if (!fs::exists(fs::symlink_status(candidate, error))) return CString(candidate.string());
  }
}

BOOL GRV_DeleteDirectory(const char* path) {
  if (!path || !*path) return FALSE;
  std::error_code error;
  // The path is normalised before the root test, so that "/tmp/.." is recognised as "/".
  const fs::path folder = fs::absolute(path, error).lexically_normal();
  if (error || folder == folder.root_path() || !fs::is_directory(fs::symlink_status(folder, error)))
    return FALSE;
  fs::remove_all(folder, error);
  return error ? FALSE : TRUE;
}
