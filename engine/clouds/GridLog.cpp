/*
 * Formats a log line and hands it to the installed sink, or to the standard error stream when
 * there is none.
 */
#include "engine/clouds/GridLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace quivane::clouds {

namespace {

std::atomic<GridLogSink> g_Sink{nullptr};

void WriteToStandardError(const std::string& line) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

void SetGridLogSink(GridLogSink sink) { g_Sink.store(sink); }

void WriteGridLog(const char* format, ...) {
  // Longer lines are cut to their first 2047 characters.
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  // Loaded once, so that the null test and the call see the same pointer.
  const GridLogSink sink = g_Sink.load();
  (sink != nullptr ? sink : WriteToStandardError)(text);
}

}  // namespace quivane::clouds
