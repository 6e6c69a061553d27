// The log lines of an area's set-up and tile loops: why a set-up was refused, why a tile gave no
// output.
//
// Every line names the area ("Area <name>: ...") and goes to two places: the library's log stream
// (Logger.h) at once, from any thread, and the run's feedback (CRunFeedback.h; the caller's LogFunc
// through its adapter) on the caller's thread only, since the application writes them into its
// windows. Lines of tile threads therefore wait in a CAreaLogQueue until the reporting thread hands
// them on. Nothing here logs per pixel or per point: one line per refusal, per failed tile, per
// image that cannot be opened.
#pragma once

#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CRunFeedback.h"

// The printf-formatted text of a variable argument list, whatever its length.
std::string FormatLogText(const char* format, va_list args);

// The printf-formatted text, whatever its length (a reason carried in a quivane::CStatus).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "Area <name>: " followed by the printf-formatted text.
std::string AreaLogLine(const CString& areaName, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The reason "failed: <what the exception says>" for a tile (or pair) that ended with the exception
// now being handled (an OpenCV error, a failed allocation, ...); only inside a catch block.
std::string CaughtExceptionReason();

// Writes the line to the library's log and hands it to the run's feedback. Caller's thread only.
void WriteAreaLog(CRunFeedback& feedback, const std::string& line);

// The lines of one tile loop. Thread safety: every method may be called from any thread, except
// Flush, which runs on the caller's (reporting) thread.
class CAreaLogQueue {
 public:
  // Writes the line to the library's log now and keeps it for the next Flush.
  void Queue(const std::string& line);
  // Hands the kept lines to the feedback, in the order they were queued, and forgets them.
  void Flush(CRunFeedback& feedback);
  // True the first time it is asked about an image index: so each image is reported once per loop.
  bool FirstReportOf(int imageIndex);

 private:
  std::mutex m_Lock;
  std::vector<std::string> m_Pending;
  std::vector<int> m_ReportedImages;
};
