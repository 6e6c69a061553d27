#include "platform/tools/GRV_Shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Programs on Linux have no extension in their name; a file with one (report.txt, page.html) is a
// document even when its execute bit is set, since whoever made the file may have set it.
bool IsProgram(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  return name.find('.', 1) == std::string::npos && IsExecutableFile(path);
}

// The program's path found through PATH, or empty.
std::string FindInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, end - start);
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::string();
}

// Runs the program detached: a short-lived child forks the grandchild that execs, so the
// grandchild is adopted by init and never becomes our zombie. A close-on-exec pipe tells whether
// the exec succeeded. Everything the children use is prepared before the fork: after a fork in
// a threaded program only async-signal-safe calls are allowed.
bool SpawnDetached(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execve(argv[0], argv.data(), environ);
      const int failure = errno;
      (void)!::write(report[1], &failure, sizeof(failure));
      ::_exit(127);
    }
    if (grandchild < 0) {
      const int failure = errno;
      (void)!::write(report[1], &failure, sizeof(failure));
    }
    ::_exit(0);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int failure = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &failure, sizeof(failure));
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  return got == 0;  // the pipe closed on a successful exec without a word
}

}  // namespace

BOOL GRV_ShellExecute(const char* file, const CStringArray& arguments, const char* verb, int show) {
  (void)verb;
  (void)show;
  if (!file || !*file) return FALSE;
  const std::string path(file);
  if (IsProgram(path)) {
    std::vector<std::string> command{path};
    for (const CString& argument : arguments) command.push_back(argument.ToStdString());
    return SpawnDetached(command) ? TRUE : FALSE;
  }
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return FALSE;
  const std::string opener = FindInPath("xdg-open");
  if (opener.empty()) return FALSE;
  return SpawnDetached({opener, path}) ? TRUE : FALSE;
}
