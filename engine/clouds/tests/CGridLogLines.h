// Catches the lines the grid builders write to the grid log, for the tests that check them.
#pragma once

#include <string>
#include <vector>

#include "engine/clouds/GridLog.h"

namespace quivane::clouds::testing {

// The lines the builders write to the grid log while it lives.
class CGridLogLines {
 public:
  CGridLogLines() {
    lines.clear();
    SetGridLogSink([](const std::string& line) { lines.push_back(line); });
  }
  ~CGridLogLines() { SetGridLogSink(nullptr); }
  CGridLogLines(const CGridLogLines&) = delete;
  CGridLogLines& operator=(const CGridLogLines&) = delete;

  // The number of lines that hold both texts.
  static int Count(const std::string& a, const std::string& b) {
    int count = 0;
    for (const std::string& line : lines)
      count += line.find(a) != std::string::npos && line.find(b) != std::string::npos;
    return count;
  }
  static inline std::vector<std::string> lines;
};

}  // namespace quivane::clouds::testing
