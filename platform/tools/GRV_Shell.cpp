#include "platform/tools/GRV_Shell.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/tools/GRV_PumpMessages.h"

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

constexpr int kOpenerStepMs = 20;

// Reads one int from the pipe, retrying on interruption; false at its end or on an error.
bool ReadInt(int fd, int& value) {
  ssize_t got;
  do {
    got = ::read(fd, &value, sizeof(value));
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof(value));
}

// The watcher between us and the opener (a child of its own session): it starts the opener, waits
// for it at most kGRV_OpenerWaitMs and reports its wait status on `ended`, or nothing when it is
// still running. Then it ends, so the opener, whatever it does, is init's child and never our
// zombie. Async-signal-safe calls only (we forked a threaded program).
[[noreturn]] void WatchOpener(char* const* argv, int started, int ended) {
  ::setsid();
  const pid_t opener = ::fork();
  if (opener == 0) {
    ::execve(argv[0], argv, environ);
    const int failure = errno;
    (void)!::write(started, &failure, sizeof(failure));
    ::_exit(127);
  }
  if (opener < 0) {
    const int failure = errno;
    (void)!::write(started, &failure, sizeof(failure));
    ::_exit(0);
  }
  ::close(started);
  for (int waited = 0; waited < kGRV_OpenerWaitMs; waited += kOpenerStepMs) {
    int status = 0;
    const pid_t result = ::waitpid(opener, &status, WNOHANG);
    if (result == opener) {
      (void)!::write(ended, &status, sizeof(status));
      break;
    }
    if (result < 0 && errno != EINTR) break;
    ::poll(nullptr, 0, kOpenerStepMs);
  }
  ::_exit(0);
}

// Runs the desktop's opener on the document and waits for it (see WatchOpener), pumping the
// caller's messages.
GRV_ShellFailure RunOpener(const std::string& opener, const std::string& document) {
  std::vector<std::string> command{opener, document};
  std::vector<char*> argv;
  for (std::string& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);
  GRV_ShellFailure outcome;
  outcome.kind = GRV_ShellFailure::kNotStarted;

  int started[2];
  int ended[2];
  if (::pipe2(started, O_CLOEXEC) != 0) return outcome;
  if (::pipe2(ended, O_CLOEXEC) != 0) {
    ::close(started[0]);
    ::close(started[1]);
    return outcome;
  }
  const pid_t watcher = ::fork();
  if (watcher == 0) {
    ::close(started[0]);
    ::close(ended[0]);
    WatchOpener(argv.data(), started[1], ended[1]);
  }
  ::close(started[1]);
  ::close(ended[1]);
  int failure = 0;
  const bool execFailed = watcher < 0 || ReadInt(started[0], failure);  // the pipe closes on exec
  ::close(started[0]);
  int status = 0;
  bool reported = false;
  if (!execFailed) {
    for (;;) {
      pollfd wait{ended[0], POLLIN, 0};
      const int ready = ::poll(&wait, 1, kOpenerStepMs);
      if (ready > 0 || (ready < 0 && errno != EINTR)) break;
      GRV_PumpMessages();
    }
    reported = ReadInt(ended[0], status);
  }
  ::close(ended[0]);
  if (watcher > 0) {
    int watcherStatus = 0;
    while (::waitpid(watcher, &watcherStatus, 0) < 0 && errno == EINTR) {
    }
  }
  if (execFailed) return outcome;
  outcome.kind = GRV_ShellFailure::kNone;
  if (!reported || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) return outcome;
  outcome.kind = GRV_ShellFailure::kOpenerFailed;
  if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  } else if (WIFEXITED(status)) {
    outcome.exitStatus = WEXITSTATUS(status);
  }
  return outcome;
}

}  // namespace

BOOL GRV_ShellExecute(const char* file, const CStringArray& arguments, const char* verb, int show,
                      GRV_ShellFailure* failure) {
  (void)verb;
  (void)show;
  GRV_ShellFailure ignored;
  GRV_ShellFailure& outcome = failure ? *failure : ignored;
  outcome = GRV_ShellFailure();
  struct stat status {};
  if (!file || !*file || ::stat(file, &status) != 0) {
    outcome.kind = GRV_ShellFailure::kMissing;
    return FALSE;
  }
  const std::string path(file);
  if (IsProgram(path)) {
    std::vector<std::string> command{path};
    for (const CString& argument : arguments) command.push_back(argument.ToStdString());
    if (SpawnDetached(command)) return TRUE;
    outcome.kind = GRV_ShellFailure::kNotStarted;
    return FALSE;
  }
  const std::string opener = FindInPath("xdg-open");
  if (opener.empty()) {
    outcome.kind = GRV_ShellFailure::kNotStarted;
    return FALSE;
  }
  outcome = RunOpener(opener, path);
  return outcome.kind == GRV_ShellFailure::kNone ? TRUE : FALSE;
}
