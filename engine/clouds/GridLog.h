// The lines the grid builders write about inputs they leave out and about runs that do not
// complete, so that a user can tell why a tile is missing from a grid, or a grid from the project.
#pragma once

#include <string>

namespace quivane::clouds {

// Where the lines go. The processing library installs its log stream (Logger::WriteLine) when it
// is loaded; until a sink is installed (in the module's own tests) the lines go to the standard
// error stream.
using GridLogSink = void (*)(const std::string& line);

// Installs the sink (null: back to the standard error stream). Not to be changed while a builder
// runs.
void SetGridLogSink(GridLogSink sink);

// Writes one printf-formatted line (without line break) to the sink. Any thread.
void WriteGridLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quivane::clouds
