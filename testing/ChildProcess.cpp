#include "testing/ChildProcess.h"

#include <omp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace quivane::testing {

std::string ChildEnd::Describe() const {
  if (returned) return "returned " + std::to_string(result);
  if (signal == SIGALRM) return "did not return within the patience";
  return "ended by signal " + std::to_string(signal);
}

namespace {

pid_t StartChild(const std::function<int()>& work, std::chrono::seconds patience) {
  const pid_t child = fork();
  if (child == 0) {
    // The default action of SIGALRM ends the child wherever it spins.
    std::signal(SIGALRM, SIG_DFL);
    alarm(static_cast<unsigned>(patience.count()));
    const int result = work();
    std::fflush(nullptr);
    _exit(result & 0xff);
  }
  return child;
}

ChildEnd WaitForChild(pid_t child) {
  ChildEnd end;
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return end;
  end.returned = WIFEXITED(status);
  end.result = end.returned ? WEXITSTATUS(status) : -1;
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return end;
}

// Before a fork: nothing buffered is written twice, and a child inherits OpenMP's record of the
// parent's thread team but none of its threads, so that its first parallel region would wait for
// them for ever: the team is let go of first.
void PrepareFork() {
  std::fflush(nullptr);
  omp_pause_resource_all(omp_pause_hard);
}

}  // namespace

ChildEnd RunInChild(const std::function<int()>& work, std::chrono::seconds patience) {
  PrepareFork();
  return WaitForChild(StartChild(work, patience));
}

std::vector<ChildEnd> RunInChildrenAtOnce(const std::function<int(int index)>& work, int count,
                                          std::chrono::seconds patience) {
  PrepareFork();
  std::vector<pid_t> children;
  for (int index = 0; index < count; ++index)
    children.push_back(StartChild([&] { return work(index); }, patience));
  std::vector<ChildEnd> ends;
  for (const pid_t child : children) ends.push_back(WaitForChild(child));
  return ends;
}

long GoneProcessId() {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return static_cast<long>(child);
}

ChildEnd RunUnderFileSizeLimit(std::uint64_t bytes, const std::function<int()>& work,
                               std::chrono::seconds patience) {
  return RunInChild(
      [&] {
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit {};
        if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return 254;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 254;
        return work();
      },
      patience);
}

}  // namespace quivane::testing
