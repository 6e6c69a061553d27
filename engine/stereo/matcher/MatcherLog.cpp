/*
 * Formats each printf-style line in a stack buffer and hands it to the installed sink, held in one
 * atomic pointer, or to standard error when that pointer is null.
 */
#include "engine/stereo/matcher/MatcherLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace stereo_matching {
namespace {

std::atomic<matcher_log_sink> g_sink{nullptr};

void WriteToStandardError(const std::string& line) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

void set_matcher_log_sink(matcher_log_sink sink) { g_sink.store(sink); }

void write_matcher_log(const char* format, ...) {
  // Longer text is cut to 1023 characters plus the terminating zero.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  const matcher_log_sink sink = g_sink.load();
  (sink != nullptr ? sink : WriteToStandardError)(text);
}

}  // namespace stereo_matching
