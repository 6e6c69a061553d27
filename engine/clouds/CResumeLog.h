// The resume log of a tiled grid builder: what the output beside it was built from and how far
// its building got.
#pragma once

// Format (plain text, appended to, lines separated by '\n'):
//
//   inputs <n>                              the inputs of the run, written when the output is created
//   input <bytes> <modified> <path>         n lines: size, modification time (ns since the epoch), path
//   partial <file name>                     the temporary beside the output that the run builds the
//                                           grid in (none: the log names no grid to resume into)
//   <tile>[ - <outcome>]                    per processed block: its tile number, then exactly one of
//                                           " - done", " - not enough points", " - failed",
//                                           " - unable to reopen dsm file", " - unable to reopen dtm file"
//   finishing - done                        the builder's work on the whole grid is in the file
//   overviews - done                        the overviews are in the file
//
// Each block line is begun with a line break ("\n%d") before the block runs and gets its outcome
// when the block ends, after its cells reached the output file: a block interrupted by a crash or
// a failed write leaves its number alone on its line. A log that does not parse this way, or whose
// inputs differ from the run's as they are now on disk, is not this run's: the run starts afresh.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace quivane::clouds {

class CResumeLog {
 public:
  // An empty path means "no log": every operation then does nothing.
  explicit CResumeLog(std::filesystem::path path) : m_path(std::move(path)) {}
  ~CResumeLog() { EndBlock(nullptr); }
  CResumeLog(const CResumeLog&) = delete;
  CResumeLog& operator=(const CResumeLog&) = delete;

  struct State {
    bool valid = false;               // the whole log parsed, inputs recorded
    std::vector<std::string> inputs;  // the recorded input lines ("input <bytes> <modified> <path>")
    std::string partial;              // the recorded temporary's file name; empty when none
    int highest = -1;                 // greatest tile number; -1 when none
    bool highestFinished = false;     // its last line records a computed outcome (done, not enough
                                      // points, failed), so the block need not run again
    bool finishingDone = false;
    bool overviewsDone = false;
    // Why a file at the log's name was not read (larger than any log of a run); empty when it was
    // read or is absent.
    std::string unread;
  };
  // Reads whole lines of any length; numbers out of the range of int make the log invalid, and so
  // does anything at the log's name that is not a regular file (a link, a FIFO) or that is larger
  // than any log of a run (kMaxBytes; unread says so).
  State Read() const;
  const std::filesystem::path& Path() const { return m_path; }
  // More than the lines of a run over a hundred thousand tiles and a million blocks take.
  static constexpr std::uintmax_t kMaxBytes = 64u << 20;

  // The input lines that describe `inputs` as they are now on disk, in the log's format; an input
  // that cannot be examined, or whose path holds a line break, gives a line that matches no log.
  static std::vector<std::string> DescribeInputs(const std::vector<std::filesystem::path>& inputs);

  bool Exists() const;
  void Remove() const;

  // Begins a new log with the inputs' lines (DescribeInputs) and the file name of the temporary
  // the grid is built in. False when it cannot be written whole (a later run then starts afresh).
  bool Start(const std::vector<std::string>& inputLines, const std::string& partial);

  // Appends "\n<tile>" and keeps the log open for the block's outcome. When the log cannot be
  // opened the block goes on without a line.
  void BeginBlock(int tile);
  // Appends the outcome (null: none) and closes the log.
  void EndBlock(const char* outcome);

  // Appends "\n<step> - done" ("finishing" or "overviews"). False when it could not be written.
  bool RecordDone(const char* step);

  static constexpr const char* kFinishing = "finishing";
  static constexpr const char* kOverviews = "overviews";

  // A function called with each block line that got its outcome ("3 - done") and each step line
  // ("overviews - done") right after the log file holding it is closed; null for none. Process-wide,
  // for the tests that stop a run there as a kill would, to check that what the log says holds.
  using RecordedHook = void (*)(const std::string& line);
  static void SetRecordedHook(RecordedHook hook);

 private:
  std::filesystem::path m_path;
  std::FILE* m_file = nullptr;
  int m_tile = -1;  // of the open block line
};

}  // namespace quivane::clouds
