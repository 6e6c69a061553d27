// The resume log of the tiled grid builders: what its reader accepts and what it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/clouds/CResumeLog.h"
#include "testing/ChildProcess.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using quivane::clouds::CResumeLog;
using quivane::testing::TemporaryFolder;

TEST(CResumeLog, ReadsWhatItWroteAndRefusesEverythingElse) {
  TemporaryFolder folder("resumelog");
  const fs::path log = folder / "DSM.log";
  // Two declared inputs followed by exactly two input lines; the cases append to this or break it.
  // It has no trailing newline, so each addition starts with one.
  const std::string header = "inputs 2\ninput 10 5 /a/0_0.r5\ninput 10 6 /a/1_0.r5";
  // A path long enough that a reader of 1023-character lines would take its tail for block 88.
  const std::string longInput = "input 10 5 /" + std::string(1023 - 12, 'p') + "88 - done.r5";
  // The input line has 12 + 1011 characters before its tail, so a 1023-character buffer would end
  // just before "88 - done.r5".
  const std::string longHeader = "inputs 1\n" + longInput;

  struct Case {
    const char* name;
    std::string text;
    // When this is false, the two fields below are placeholders and are not compared.
    bool valid;
    // The highest block number in the log, or -1 when it has no block line.
    int highest;
    // Whether that highest block has an outcome that counts as finished. "not enough points" and
    // "failed" do; a bare number, left by an interrupted run, and a failed reopen do not.
    bool finished;
  };
  // The accepted order is the input count, as many input lines as it declares, at most one named
  // partial grid, then the blocks. A block may appear twice: "1" followed by "1 - done" is
  // finished. One line that doesn't fit, or a number beyond int, makes the whole log invalid
  // instead of being skipped.
  const Case cases[] = {
      {"blocks", header + "\n0 - done\n1 - not enough points\n2 - failed", true, 2, true},
      {"interrupted block", header + "\n0 - done\n1", true, 1, false},
      {"failed reopen", header + "\n0 - done\n10 - unable to reopen dsm file", true, 10, false},
      {"block run again", header + "\n0 - done\n1\n1 - done", true, 1, true},
      {"no block yet", header, true, -1, false},
      {"finishing and overviews", header + "\n0 - done\nfinishing - done\noverviews - done", true, 0, true},
      {"a line of 1035 characters", longHeader + "\n3 - done", true, 3, true},
      {"no inputs", "\n0 - done\n1 - done", false, -1, false},
      {"fewer inputs than declared", "inputs 3\ninput 10 5 /a/0_0.r5\n0 - done", false, -1, false},
      {"inputs after a block", header + "\n0 - done\ninput 1 2 /b", false, -1, false},
      {"tile number beyond int", header + "\n99999999999999999999 - done", false, -1, false},
      {"negative tile number", header + "\n-3 - done", false, -1, false},
      {"unknown outcome", header + "\n4 - maybe", false, -1, false},
      {"junk", header + "\nhello", false, -1, false},
      {"input count beyond int", "inputs 4294967297", false, -1, false},
      {"the partial grid named", header + "\npartial dsm.gtif.tmp42\n0 - done", true, 0, true},
      {"a partial grid before the inputs", "partial dsm.gtif.tmp42\n" + header, false, -1, false},
      {"two partial grids", header + "\npartial a.tmp1\npartial a.tmp2", false, -1, false},
      {"a partial grid after a block", header + "\n0 - done\npartial a.tmp1", false, -1, false},
      {"a partial grid without a name", header + "\npartial ", false, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary stream closes at the end of this statement, so the text is on disk before Read
    // opens the file.
    std::ofstream(log, std::ios::binary | std::ios::trunc) << c.text;
    const CResumeLog::State state = CResumeLog(log).Read();
    EXPECT_EQ(state.valid, c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(state.highest, c.highest);
    EXPECT_EQ(state.highestFinished, c.finished);
  }
  // The long path must also come back whole, all 1035 characters, since the inputs are compared as
  // text to tell whether a log belongs to a run.
  std::ofstream(log, std::ios::binary | std::ios::trunc) << longHeader;
  const CResumeLog::State state = CResumeLog(log).Read();
  ASSERT_EQ(state.inputs.size(), 1u);
  EXPECT_EQ(state.inputs[0], longInput);
}

TEST(CResumeLog, RecordsTheInputsAsTheyAreOnDisk) {
  TemporaryFolder folder("resumelog");
  const fs::path tile = folder / "0_0.r5";
  std::ofstream(tile) << "heights";
  CResumeLog log(folder / "DSM.log");
  const auto described = CResumeLog::DescribeInputs({tile});
  ASSERT_TRUE(log.Start(described, "dsm.gtif.tmp42"));
  // BeginBlock gives the number and EndBlock the rest of the line, which is why its text starts
  // with a space, as in "0 - done".
  log.BeginBlock(0);
  log.EndBlock(" - done");
  EXPECT_TRUE(log.RecordDone(CResumeLog::kFinishing));

  CResumeLog::State state = log.Read();
  ASSERT_TRUE(state.valid);
  EXPECT_EQ(state.inputs, described);
  // "heights" is 7 bytes long, and the size comes first in the description. Searching backwards
  // from position 0 makes this a test of the prefix.
  EXPECT_EQ(state.inputs[0].rfind("input 7 ", 0), 0u) << state.inputs[0];
  EXPECT_EQ(state.partial, "dsm.gtif.tmp42");
  EXPECT_TRUE(state.finishingDone);
  EXPECT_FALSE(state.overviewsDone);

  // Nine more bytes make the size 16, so the description differs even if the file's time looks the
  // same.
  std::ofstream(tile, std::ios::app) << " and more";
  EXPECT_NE(CResumeLog::DescribeInputs({tile}), state.inputs) << "another size";
  // A file that cannot be examined and a path that the log cannot hold match no log.
  const auto missing = CResumeLog::DescribeInputs({folder / "none.r5", folder / "two\nlines.r5"});
  // Each path still gets its own entry, so the list keeps its length of two.
  EXPECT_EQ(missing, std::vector<std::string>(2, "input ?"));
}

TEST(CResumeLog, WhatIsNotARegularFileAtItsNameIsNoLogAndIsNotWaitedFor) {
  TemporaryFolder folder("resumelog");
  // Opening a fifo for reading normally blocks until a writer comes, and /dev/zero never reaches
  // an end. A reader that trusted the name would hang on the first and read without limit on the
  // second.
  ASSERT_EQ(::mkfifo((folder / "fifo.log").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder / "zero.log");
  for (const char* name : {"fifo.log", "zero.log"}) {
    const fs::path log = folder / name;
    // Reading in a child process lets a hang fail this test after the timeout instead of stopping
    // the whole test run.
    const auto end = quivane::testing::RunInChild([&] { return CResumeLog(log).Read().valid ? 1 : 0; },
                                                  std::chrono::seconds(5));  // a watchdog, not a measure
    EXPECT_TRUE(end.returned) << name << ": " << end.Describe();
    EXPECT_EQ(end.result, 0) << name;
  }
}

// A log far beyond what any run writes (a sparse file of gigabytes at its name) is no log: it is
// not read into memory, and why is said.
TEST(CResumeLog, ALogBeyondItsBoundIsNoLogAndIsNotRead) {
  TemporaryFolder folder("resumelog-huge");
  const fs::path log = folder / "DSM.log";
  std::ofstream(log, std::ios::binary) << "inputs 0\n";
  // Growing the file to 3 GiB adds zeros after a plausible first line, normally without using disk
  // space. The ull suffix keeps the shift from overflowing int.
  fs::resize_file(log, 3ull << 30);
  const auto end = quivane::testing::RunInChild(
      [&] {
        const CResumeLog::State state = CResumeLog(log).Read();
        // 1 means the log was accepted, 2 that it was refused without a reason in unread, and 0
        // that it was refused with one. Only 0 passes.
        return state.valid ? 1 : state.unread.empty() ? 2 : 0;
      },
      std::chrono::seconds(5));  // a watchdog, not a measure
  EXPECT_TRUE(end.returned) << end.Describe();
  EXPECT_EQ(end.result, 0);
}

}  // namespace
