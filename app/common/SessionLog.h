// The application's one session log (LogSessionMessage), without a toolkit, so that the project
// model and the product jobs can log without a window.
//
// A line reads "2024-05-17 - 14:03:11 Session started (elapsed 00:00:00) - RAM 41% used - ...":
// date, time, the text, the time since the tools library's clock was last started
// (GRV_StartTimer) and the memory description (line breaks as blanks). An empty text makes an
// empty line. The line goes to the sink that the main frame installs (its "Output log" pane);
// without a sink (no main window) nothing is logged. After each line the messages are pumped so
// that the pane repaints inside long jobs.
// User-interface thread only.
#pragma once

#include <functional>

#include "platform/mfc/CString.h"

void LogSessionMessage(const char* text);

// The line that LogSessionMessage adds for the text.
CString FormatSessionLogLine(const char* text);

// Installs the sink (an empty one removes it); returns the previous one.
using SessionLogSink = std::function<void(const CString& line)>;
SessionLogSink SetSessionLogSink(SessionLogSink sink);
