// The lines the matcher's pipelines write when they return no disparity, so that a caller can
// tell a pair too small to match, or a stage that left nothing, from a failure.
#pragma once

#include <string>

namespace stereo_matching {

// Where the lines go. The processing library installs its log stream (Logger::WriteLine) when it
// is loaded; until a sink is installed (in the module's own tests) the lines go to the standard
// error stream.
using matcher_log_sink = void (*)(const std::string& line);

// Installs the sink (null: back to the standard error stream). Not to be changed while a pipeline
// runs.
void set_matcher_log_sink(matcher_log_sink sink);

// Writes one printf-formatted line (without line break) to the sink. Any thread.
void write_matcher_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace stereo_matching
