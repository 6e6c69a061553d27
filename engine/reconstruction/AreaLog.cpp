// The log lines of an area's set-up and tile loops.
#include "engine/reconstruction/AreaLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <exception>

#include "engine/reconstruction/Logger.h"

std::string FormatLogText(const char* format, va_list args) {
  // Measured first, so that no line is cut short (a tile's reason lists every pair).
  va_list copy;
  // vsnprintf uses up the list it is given, so the measuring pass works on a copy and leaves
  // `args` for the pass that writes.
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // Covers an empty text as well as the negative result of a formatting error, which must not
  // become a size.
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length), '\0');
  // The extra byte is the terminator, which lands on the string's own: "tile 12" has 7 characters
  // and needs a size of 8.
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatLogText(format, args);
  va_end(args);
  return text;
}

std::string AreaLogLine(const CString& areaName, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatLogText(format, args);
  va_end(args);
  return "Area " + areaName.ToStdString() + ": " + text;
}

std::string CaughtExceptionReason() {
  std::string what;
  try {
    // Rethrows the exception being handled so that its type can be sorted out here; with none
    // being handled this would end the program.
    throw;
  } catch (const std::exception& error) {
    what = error.what();
  } catch (...) {
    what = "an unknown exception";
  }
  // OpenCV's texts end with a line break; a log line holds none.
  std::replace(what.begin(), what.end(), '\n', ' ');
  while (!what.empty() && what.back() == ' ') what.pop_back();
  return "failed: " + what;
}

void WriteAreaLog(CRunFeedback& feedback, const std::string& line) {
  Logger::WriteLine(line);
  feedback.LogLine(line);
}

void CAreaLogQueue::Queue(const std::string& line) {
  Logger::WriteLine(line);
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Pending.push_back(line);
}

// The lines are swapped out under the lock and handed on after it is released, so tile threads can
// queue while the feedback is busy. Lines that arrive meanwhile wait for the next Flush.
void CAreaLogQueue::Flush(CRunFeedback& feedback) {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    lines.swap(m_Pending);
  }
  for (const std::string& line : lines) feedback.LogLine(line);
}

// Search and insertion share one lock, so two threads asking about the same image cannot both get
// true. Flush does not clear this list; it lasts as long as the queue object.
bool CAreaLogQueue::FirstReportOf(int imageIndex) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (std::find(m_ReportedImages.begin(), m_ReportedImages.end(), imageIndex) != m_ReportedImages.end())
    return false;
  m_ReportedImages.push_back(imageIndex);
  return true;
}
