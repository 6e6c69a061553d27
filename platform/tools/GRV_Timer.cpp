/*
 * Formats wall-clock times as text: the time elapsed since a start mark, held in one atomic that
 * all threads share, and the current local date and time.
 */
#include "platform/tools/GRV_Timer.h"

#include <atomic>
#include <ctime>

#include "platform/mfc/WallClock.h"

namespace {

std::atomic<int> g_timerStart{0};

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

void GRV_StartTimer() { g_timerStart.store(WallClockMilliseconds()); }

CString GRV_GetElapsedTime() {
  const int elapsed = WallClockElapsed(g_timerStart.load());
  // A negative difference shows as 00:00:00; 3725900 ms becomes 3725 s, shown as 01:02:05.
  const int seconds = elapsed > 0 ? elapsed / 1000 : 0;
  CString text;
  text.Format("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

CString GRV_GetCurrentSysDate(int format, int flags) {
  (void)format;
  (void)flags;
  const std::tm local = LocalNow();
  CString text;
  // tm_year counts from 1900 and tm_mon from 0.
  text.Format("%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

CString GRV_GetCurrentSysTime() {
  const std::tm local = LocalNow();
  CString text;
  text.Format("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}
