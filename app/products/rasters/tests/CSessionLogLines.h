// The session log's lines while a test runs.
#pragma once

#include <string>
#include <vector>

#include "app/common/SessionLog.h"

namespace rasters_testing {

// Collects the lines of the session log while it lives.
class CSessionLogLines {
 public:
  CSessionLogLines() {
    SetSessionLogSink([this](const CString& line) { m_Lines.push_back(line.GetString()); });
  }
  ~CSessionLogLines() { SetSessionLogSink(nullptr); }
  CSessionLogLines(const CSessionLogLines&) = delete;
  CSessionLogLines& operator=(const CSessionLogLines&) = delete;

  bool Contains(const std::string& text) const {
    for (const std::string& line : m_Lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  std::vector<std::string> m_Lines;
};

}  // namespace rasters_testing
