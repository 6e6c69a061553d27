/*
 * Each crash test forks a child that installs the reporter and then runs a crash function, while
 * the parent stays alive to judge the result. The parent checks two things: the wait status, which
 * shows how the child ended, and the report files left in a temporary folder, read back as text.
 * Failures of the setup inside the child leave through exit codes from 90 to 93, so they can't be
 * mistaken for death by a signal. The first test needs no child, because it only reads the legend
 * text.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "platform/crash/CCrashReporter.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"

namespace {

// Runs the crash in a child process with the reporter installed; returns the child's status.
// With `errorOutput` the child's standard error goes into that file.
int CrashInChild(const std::filesystem::path& folder, DWORD flags, const std::function<void()>& crash,
                 const std::filesystem::path& errorOutput = {}) {
  // The child gets a copy of the parent's memory, so handlers installed and heap damage done there
  // never reach the test runner.
  const pid_t child = fork();
  if (child == 0) {
    // The redirection comes before Install and the crash, so that whatever either writes to
    // standard error lands in the file.
    if (!errorOutput.empty()) {
      const int fd = open(errorOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(91);
    }
    CrashInstallInfo info;
    info.appName = "Ladrimo";
    info.appVersion = "1.2.3";
    info.emailSubject = "Ladrimo (ver. 1.2.3) Error report";
    info.flags = flags;
    info.restartCmdLine = "/restart";
    info.reportFolder = folder.string().c_str();
    // Code 90 makes WIFSIGNALED false in the parent, so a failed install shows up as a failed
    // assertion and not as a missing report.
    if (CCrashReporter::Install(info) != 0) _exit(90);
    CCrashReporter::AddProperty("ExceptionTypeMeaning", CCrashReporter::ExceptionTypeLegend());
    CCrashReporter::AddProperty("OS_Info", "Test OS");
    crash();
    // Reached only when the crash function returns. _exit skips the exit handlers and stream
    // flushing inherited from the parent, and status 0 tells the parent that no crash took place.
    _exit(0);
  }
  int status = 0;
  // The result is the raw wait status: callers must ask WIFSIGNALED or WIFEXITED before they take
  // a signal number or an exit code from it.
  waitpid(child, &status, 0);
  return status;
}

[[noreturn]] void ThrowTileError() { throw std::runtime_error("tile index out of range"); }

// A call through a function pointer read from freed memory: the program jumps to 0x207.
using Handler = void (*)();
// Being volatile, the value has to be loaded at run time, so the compiler can't reason about the
// constant address and must emit a real indirect call.
volatile std::uintptr_t g_damagedPointer = 0x207;
// Must stay out of line: the tests search the report for this function's name, which needs a frame
// of its own on the stack.
__attribute__((noinline)) void CallThroughDamagedPointer() {
  reinterpret_cast<Handler>(g_damagedPointer)();
  std::puts("not reached");  // keeps the call from becoming a jump
}

// Writes into freed blocks of many sizes, as a use after free does, so that the allocator's own
// lists are damaged: whatever allocates afterwards may fault.
void DamageTheHeap() {
  // The volatile elements force each pointer to be stored and read again, which keeps the compiler
  // from tying the later writes to the freed blocks and dropping them.
  static void* volatile blocks[64];
  // Sizes run from 16 bytes (i = 0) to 1024 bytes (i = 63) in steps of 16, so blocks of many size
  // classes are hit.
  for (int i = 0; i < 64; ++i) blocks[i] = std::malloc(16 * (i + 1));
  for (int i = 0; i < 64; ++i) std::free(blocks[i]);
  // Sixteen bytes fit even the smallest block. Allocators such as glibc's keep their list links at
  // the start of a free block, which is what gets overwritten.
  for (int i = 0; i < 64; ++i) std::memset(blocks[i], 0x41, 16);
}

// Lists whatever the folder holds, in no particular order, so a test that counts reports must keep
// its other files elsewhere. A folder that does not exist makes directory_iterator throw.
std::vector<std::filesystem::path> Reports(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> reports;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) reports.push_back(entry.path());
  return reports;
}

}  // namespace

// Checks both ends of the text and one entry in the middle. The lengths 29 and 33 are those of the
// expected strings, line break and closing semicolon included, and the line breaks around entry 11
// pin it to a whole line.
TEST(CCrashReporter, LegendListsTheThirteenCodes) {
  const CString legend = CCrashReporter::ExceptionTypeLegend();
  EXPECT_EQ(legend.Left(29), "0 structured (SEH) exception\n");
  EXPECT_NE(legend.Find("\n11 SIGSEGV (invalid storage access)\n"), -1);
  EXPECT_EQ(legend.Right(33), "12 SIGTERM (termination request);");
}

TEST(CCrashReporter, SegmentationFaultWritesOneReportAndTheProcessStillDies) {
  quivane::testing::TemporaryFolder folder("crash");
  const int status = CrashInChild(folder.Path(), CR_INST_ALL_POSSIBLE_HANDLERS, [] { std::raise(SIGSEGV); });
  ASSERT_TRUE(WIFSIGNALED(status));
  // The child must end by the original signal: a handler that wrote the report and then exited
  // normally would fail here.
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const auto reports = Reports(folder.Path());
  ASSERT_EQ(reports.size(), 1u);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test on the
  // file name.
  EXPECT_EQ(reports[0].filename().string().rfind("Ladrimo_", 0), 0u);
  const std::string report = quivane::testing::FileContent(reports[0]);
  EXPECT_NE(report.find("Version: 1.2.3"), std::string::npos);
  EXPECT_NE(report.find("Subject: Ladrimo (ver. 1.2.3) Error report"), std::string::npos);
  EXPECT_NE(report.find("Exception type: 11 (SIGSEGV (invalid storage access))"), std::string::npos);
  EXPECT_NE(report.find("  OS_Info = Test OS\n"), std::string::npos);
  // A property value with several lines continues on lines indented by four spaces, which keeps
  // them apart from the next property at two.
  EXPECT_NE(report.find("  ExceptionTypeMeaning = 0 structured (SEH) exception\n    1 terminate() call"),
            std::string::npos);
  EXPECT_NE(report.find("Stack trace (most recent call last):"), std::string::npos);
}

TEST(CCrashReporter, UncaughtExceptionIsATerminateCall) {
  quivane::testing::TemporaryFolder folder("crash");
  // The noexcept lambda turns the escaping exception into std::terminate at once. Without it the
  // exception would travel up through CrashInChild into the test framework, which may catch it,
  // and the child would go on as a second test runner.
  const int status =
      CrashInChild(folder.Path(), CR_INST_ALL_POSSIBLE_HANDLERS, []() noexcept { ThrowTileError(); });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  const auto reports = Reports(folder.Path());
  ASSERT_EQ(reports.size(), 1u);  // the abort after it makes no second report
  const std::string report = quivane::testing::FileContent(reports[0]);
  EXPECT_NE(report.find("Exception type: 1 (terminate() call: uncaught exception: tile index out of range)"),
            std::string::npos);
}

TEST(CCrashReporter, UninstalledOrUnselectedHandlersWriteNothing) {
  quivane::testing::TemporaryFolder folder("crash");
  // After Uninstall the abort signal must kill the child with no report written.
  const int status = CrashInChild(folder.Path(), CR_INST_ALL_POSSIBLE_HANDLERS, [] {
    CCrashReporter::Uninstall();
    std::raise(SIGABRT);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(Reports(folder.Path()).empty());

  // Only the SIGSEGV handler is selected, so SIGFPE takes its default course. The folder is shared
  // with the first half, which has just been shown to leave it empty.
  const int fpe = CrashInChild(folder.Path(), CR_INST_SIGSEGV_HANDLER, [] { std::raise(SIGFPE); });
  ASSERT_TRUE(WIFSIGNALED(fpe));
  EXPECT_TRUE(Reports(folder.Path()).empty());
}

TEST(CCrashReporter, SecondInstallFailsWithItsReason) {
  quivane::testing::TemporaryFolder folder("crash");
  const int status = CrashInChild(folder.Path(), CR_INST_ALL_POSSIBLE_HANDLERS, [] {
    CrashInstallInfo again;
    again.appName = "Ladrimo";
    // An expectation that fails in the child would go unseen by the parent, so the verdict travels
    // as the exit code: 0 when the second install fails and its error text contains "already",
    // otherwise 1.
    _exit(CCrashReporter::Install(again) != 0 && CCrashReporter::GetLastErrorText().Find("already") >= 0 ? 0
                                                                                                         : 1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CCrashReporter, AJumpOutsideTheCodeGetsTheStackOfItsCaller) {
  quivane::testing::TemporaryFolder folder("crash");
  // The error output stays beside the reports folder and not in it, so that the count of one
  // report holds. The test does not create that folder itself; Reports would throw if the child
  // had not.
  const std::filesystem::path errors = folder.Path() / "stderr.txt";
  const std::filesystem::path reports = folder.Path() / "reports";
  const int status = CrashInChild(
      reports, CR_INST_ALL_POSSIBLE_HANDLERS, [] { CallThroughDamagedPointer(); }, errors);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const auto found = Reports(reports);
  ASSERT_EQ(found.size(), 1u);
  const std::string report = quivane::testing::FileContent(found[0]);
  EXPECT_NE(report.find("Address: 0x207\n"), std::string::npos) << report;
  // The faulting address 0x207 belongs to no function, so the name can only come from the caller's
  // frame.
  EXPECT_NE(report.find("CallThroughDamagedPointer"), std::string::npos) << report;
  EXPECT_NE(quivane::testing::FileContent(errors).find("crashed; the report is in " + found[0].string()),
            std::string::npos);
}

// A SIGSEGV that another process sends carries the sender's process id where a fault carries its
// address: the report names the sender and gives no faulting address.
TEST(CCrashReporter, ASignalSentByAnotherProcessNamesItsSender) {
  quivane::testing::TemporaryFolder folder("crash");
  const std::filesystem::path reports = folder.Path() / "reports";
  const std::filesystem::path senderFile = folder.Path() / "sender.txt";
  const int status = CrashInChild(reports, CR_INST_ALL_POSSIBLE_HANDLERS, [&] {
    // The pipe holds the sender back until its process id is on disk; otherwise the signal could
    // kill this process before the file is written.
    int go[2];
    if (pipe(go) != 0) _exit(92);
    const pid_t sender = fork();
    if (sender == 0) {
      char byte = 0;
      // The parent of the sender is the process with the reporter installed. If the pipe closes
      // with no byte, read returns 0 and no signal is sent.
      if (read(go[0], &byte, 1) == 1) kill(getppid(), SIGSEGV);
      _exit(0);
    }
    // The temporary stream is closed at the end of this statement, so the id is written out before
    // the next line releases the sender.
    std::ofstream(senderFile) << sender;
    if (write(go[1], "x", 1) != 1) _exit(93);
    // Waits for the signal to arrive. Returning instead would let CrashInChild end the process
    // with status 0.
    for (;;) pause();
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const auto found = Reports(reports);
  ASSERT_EQ(found.size(), 1u);
  const std::string report = quivane::testing::FileContent(found[0]);
  const std::string sender = quivane::testing::FileContent(senderFile);
  ASSERT_FALSE(sender.empty());
  EXPECT_NE(report.find("Address: sent by process " + sender + "\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("Address: 0x"), std::string::npos) << report;
}

#if !defined(__SANITIZE_ADDRESS__)  // AddressSanitizer stops the write into freed memory itself
TEST(CCrashReporter, ADamagedHeapStillGivesAReportWithItsStack) {
  quivane::testing::TemporaryFolder folder("crash");
  const std::filesystem::path errors = folder.Path() / "stderr.txt";
  const std::filesystem::path reports = folder.Path() / "reports";
  const int status = CrashInChild(
      reports, CR_INST_ALL_POSSIBLE_HANDLERS,
      [] {
        // The order matters: the heap must be broken already when the jump faults, so that the
        // reporter has to work with a damaged allocator.
        DamageTheHeap();
        CallThroughDamagedPointer();
      },
      errors);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const auto found = Reports(reports);
  ASSERT_EQ(found.size(), 1u);
  const std::string report = quivane::testing::FileContent(found[0]);
  EXPECT_NE(report.find("Exception type: 11 (SIGSEGV (invalid storage access))"), std::string::npos)
      << report;
  // The frames are written before anything is allocated; the caller is among them.
  const std::size_t frames = report.find("Frames (most recent first):\n#0 ");
  ASSERT_NE(frames, std::string::npos) << report;
  // The search starts at the frames heading, so a mention of the program earlier in the report
  // does not count.
  EXPECT_NE(report.find("platform_crash_tests+0x", frames), std::string::npos)
      << "frames in the test program: " << report;
  EXPECT_NE(quivane::testing::FileContent(errors).find("crashed; the report is in"), std::string::npos);
}
#endif
