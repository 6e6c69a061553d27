/*
 * Walks /proc and keeps the processes whose executable and argument list both match.
 */
#include "testing/RunningProcesses.h"

#include <fstream>

namespace fs = std::filesystem;

namespace quivane::testing {

std::vector<pid_t> ProcessesOf(const fs::path& program, const std::string& argument) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // Only entries named by digits alone are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
    // A process may end during the walk or deny access to its link; it is passed over.
    if (error || !fs::equivalent(exe, program, error)) continue;
    std::ifstream file(entry.path() / "cmdline");
    std::vector<std::string> arguments;
    for (std::string part; std::getline(file, part, '\0');) arguments.push_back(part);
    // The first argument is the program's own name, so a single argument makes two.
    if (arguments.size() == 2 && arguments[1] == argument)
      found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

}  // namespace quivane::testing
