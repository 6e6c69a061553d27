// Running part of a test in a child process, so that a hang or a crash there fails the test
// instead of stopping the test program (a writer that spins for ever in a library's close, say).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quivane::testing {

// How the child ended: its result when it returned, else the signal that ended it.
struct ChildEnd {
  bool returned = false;
  int result = -1;  // work's result, 0 to 255, when it returned
  int signal = 0;   // SIGALRM: it had not returned within the patience

  // "returned 3", "did not return within the patience", "ended by signal 11".
  std::string Describe() const;
};

// Runs work in a forked child and waits for it. A child still running after `patience` is ended;
// the patience is a watchdog against hangs, never a measure of speed: give it many times what the
// work needs. The child ends with _exit, so the parent's objects (temporary folders, mounted file
// systems) are left to the parent. Work sees a copy of the parent's memory; only its files and its
// result come back.
ChildEnd RunInChild(const std::function<int()>& work, std::chrono::seconds patience);

// RunInChild under a file-size limit of `bytes` (as `ulimit -f` sets one) with SIGXFSZ at its
// default action, as a program starts from a shell: what a program does about the signal at its
// start, work does first. 254 when the limit cannot be set.
ChildEnd RunUnderFileSizeLimit(std::uint64_t bytes, const std::function<int()>& work,
                               std::chrono::seconds patience);

// Runs work(0) ... work(count - 1) in as many forked children that run at the same time (two
// programs on one project, say), each as RunInChild runs one; how each ended, in that order.
std::vector<ChildEnd> RunInChildrenAtOnce(const std::function<int(int index)>& work, int count,
                                          std::chrono::seconds patience);

// The id of a process that has ended and been reaped: what a killed run's leftovers carry.
long GoneProcessId();

}  // namespace quivane::testing
