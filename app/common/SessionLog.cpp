/*
 * Builds a log line and hands it to one process-wide sink, which is tested first, so without one
 * no line is built and no messages are pumped.
 */
#include "app/common/SessionLog.h"

#include "platform/tools/GRV_PumpMessages.h"
#include "platform/tools/GRV_System.h"
#include "platform/tools/GRV_Timer.h"

namespace {

SessionLogSink g_sink;

}  // namespace

SessionLogSink SetSessionLogSink(SessionLogSink sink) {
  // A moved-from std::function holds no dependable value, so g_sink must be assigned anew at once.
  SessionLogSink previous = std::move(g_sink);
  g_sink = std::move(sink);
  return previous;
}

CString FormatSessionLogLine(const char* text) {
  if (!text || !*text) return CString();
  CString memory = GRV_GetRAMInfo();
  memory.Replace("\r\n", " ");
  CString line;
  line.Format("%s - %s %s (elapsed %s) - %s", GRV_GetCurrentSysDate(0, 0).GetString(),
              GRV_GetCurrentSysTime().GetString(), text, GRV_GetElapsedTime().GetString(),
              memory.GetString());
  return line;
}

void LogSessionMessage(const char* text) {
  if (!g_sink) return;
  g_sink(FormatSessionLogLine(text));
  GRV_PumpMessages();
}
