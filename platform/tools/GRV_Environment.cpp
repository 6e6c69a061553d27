/*
 * Resolves folders from environment variables, and the program's name from the /proc link to its
 * executable. Failures are not reported: the functions fall back to another value, and
 * EnvironmentPath gives an empty path when there is nothing to resolve.
 */
#include "platform/tools/GRV_Environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

std::filesystem::path EnvironmentPath(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || !*value) return {};
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(value, error);
  return error ? std::filesystem::path(value) : absolute;
}

std::filesystem::path XdgFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // The XDG rules ignore relative paths.
  if (value && value[0] == '/') return std::filesystem::path(value);
  const char* home = std::getenv("HOME");
  std::filesystem::path base;
  if (home && *home) {
    base = home;
  } else {
    // getpwuid_r puts the strings of entry into this buffer, so pw_dir must be copied into base
    // before the buffer is destroyed.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
      base = found->pw_dir;
    } else {
      base = "/tmp";
    }
  }
  return base / fallback;
}

std::string ProgramName() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // stem() drops the last extension only: "tool.bin" gives "tool".
  if (error || executable.stem().empty()) return "quivane";
  return executable.stem().string();
}
