#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "platform/crash/CCrashReporter.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"

namespace {

// Runs the crash in a child process with the reporter installed; returns the child's status.
int CrashInChild(const std::filesystem::path& folder, DWORD flags, const std::function<void()>& crash) {
  const pid_t child = fork();
  if (child == 0) {
    CrashInstallInfo info;
    info.appName = "Ladrimo";
    info.appVersion = "1.2.3";
    info.emailSubject = "Ladrimo (ver. 1.2.3) Error report";
    info.flags = flags;
    info.restartCmdLine = "/restart";
    info.reportFolder = folder.string().c_str();
    if (CCrashReporter::Install(info) != 0) _exit(90);
    CCrashReporter::AddProperty("ExceptionTypeMeaning", CCrashReporter::ExceptionTypeLegend());
    CCrashReporter::AddProperty("OS_Info", "Test OS");
    crash();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

[[noreturn]] void ThrowTileError() { throw std::runtime_error("tile index out of range"); }

std::vector<std::filesystem::path> Reports(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> reports;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) reports.push_back(entry.path());
  return reports;
}

}  // namespace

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
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const auto reports = Reports(folder.Path());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].filename().string().rfind("Ladrimo_", 0), 0u);
  const std::string report = quivane::testing::FileContent(reports[0]);
  EXPECT_NE(report.find("Version: 1.2.3"), std::string::npos);
  EXPECT_NE(report.find("Subject: Ladrimo (ver. 1.2.3) Error report"), std::string::npos);
  EXPECT_NE(report.find("Exception type: 11 (SIGSEGV (invalid storage access))"), std::string::npos);
  EXPECT_NE(report.find("  OS_Info = Test OS\n"), std::string::npos);
  EXPECT_NE(report.find("  ExceptionTypeMeaning = 0 structured (SEH) exception\n    1 terminate() call"),
            std::string::npos);
  EXPECT_NE(report.find("Stack trace (most recent call last):"), std::string::npos);
}

TEST(CCrashReporter, UncaughtExceptionIsATerminateCall) {
  quivane::testing::TemporaryFolder folder("crash");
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
  const int status = CrashInChild(folder.Path(), CR_INST_ALL_POSSIBLE_HANDLERS, [] {
    CCrashReporter::Uninstall();
    std::raise(SIGABRT);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(Reports(folder.Path()).empty());

  const int fpe = CrashInChild(folder.Path(), CR_INST_SIGSEGV_HANDLER, [] { std::raise(SIGFPE); });
  ASSERT_TRUE(WIFSIGNALED(fpe));
  EXPECT_TRUE(Reports(folder.Path()).empty());
}

TEST(CCrashReporter, SecondInstallFailsWithItsReason) {
  quivane::testing::TemporaryFolder folder("crash");
  const int status = CrashInChild(folder.Path(), CR_INST_ALL_POSSIBLE_HANDLERS, [] {
    CrashInstallInfo again;
    again.appName = "Ladrimo";
    _exit(CCrashReporter::Install(again) != 0 && CCrashReporter::GetLastErrorText().Find("already") >= 0 ? 0
                                                                                                         : 1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
