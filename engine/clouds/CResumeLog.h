// The resume log of a tiled grid builder: one line per processed block, beside the output.
#pragma once

// Format (plain text, appended to): for each processed block a line break and the tile number
// ("\n%d"), then, when the block ends, exactly one outcome text (" - done", " - not enough points",
// " - failed", " - unable to reopen dsm file" or " - unable to reopen dtm file"). A complete log
// begins with an empty line; a block interrupted by a crash leaves its number alone on its line.
// A block's outcome is written only after its cells reached the output file.

#include <cstdio>
#include <filesystem>

namespace quivane::clouds {

class CResumeLog {
 public:
  // An empty path means "no log": every operation then does nothing.
  explicit CResumeLog(std::filesystem::path path) : m_path(std::move(path)) {}
  ~CResumeLog() { EndBlock(nullptr); }
  CResumeLog(const CResumeLog&) = delete;
  CResumeLog& operator=(const CResumeLog&) = delete;

  struct State {
    int highest = -1;              // greatest tile number in the log; -1 when none
    bool highestFinished = false;  // its line carries an outcome
  };
  // Reads lines of at most 1023 characters; a line counts when it begins with a decimal number.
  State Read() const;

  bool Exists() const;
  void Remove() const;

  // Appends "\n<tile>" and keeps the log open for the block's outcome. When the log cannot be
  // opened the block goes on without a line.
  void BeginBlock(int tile);
  // Appends the outcome (null: none) and closes the log.
  void EndBlock(const char* outcome);

 private:
  std::filesystem::path m_path;
  std::FILE* m_file = nullptr;
};

}  // namespace quivane::clouds
