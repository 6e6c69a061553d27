// GDAL's progress on the programs' progress controls.
#include "platform/tools/CGDALListener.h"

#include <cstdio>
#include <cstring>

#include "platform/mfc/CProgressCtrl.h"
#include "platform/tools/GRV_PumpMessages.h"

int GDALProgressToWindows(double fraction, const char* message, void* data) {
  auto* listener = static_cast<CGDALListener*>(data);
  if (!listener) return 1;
  // The fraction is cut, not rounded: 0.999 gives 99, so 100 appears only at the very end.
  const int percentage = static_cast<int>(fraction * 100.0);
  if (listener->m_Cancel) return 0;
  if (listener->m_pProgress && fraction <= 0.0) listener->m_pProgress->SetRange32(0, 100);
  // The last percentage starts at 0, so a first call at 0.0 sets the range but moves and shows
  // nothing.
  if (percentage != listener->m_LastPercentage) {
    if (listener->m_pProgress) listener->m_pProgress->SetPos(percentage);
    if (listener->m_ShowPercentage) {
      char text[32];
      std::snprintf(text, sizeof(text), "%d %%", percentage);
      listener->m_ShowPercentage(text);
    }
    // A cancel flag set while messages are pumped is seen at the next call, which returns 0 before
    // touching the controls.
    GRV_PumpMessages();
  }
  if (message && *message && listener->m_ShowMessage && std::strcmp(message, listener->m_LastMessage) != 0) {
    std::strncpy(listener->m_LastMessage, message, sizeof(listener->m_LastMessage) - 1);
    // strncpy writes no terminator when the message fills the 4095 bytes it may copy.
    listener->m_LastMessage[sizeof(listener->m_LastMessage) - 1] = '\0';
    listener->m_ShowMessage(listener->m_LastMessage);
  }
  listener->m_LastPercentage = percentage;
  return 1;
}
