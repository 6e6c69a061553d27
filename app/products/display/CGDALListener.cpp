/*
 * Turns GDAL's progress calls into window updates. The cancel flag is read on the calling thread,
 * then the windows are changed on the user-interface thread while GDAL waits. The listener
 * remembers the last percentage and message, so repeated values cause no redraw.
 */
#include "app/products/display/CGDALListener.h"

#include <QLabel>
#include <QProgressBar>
#include <cstring>

#include "app/products/common/OffGuiThread.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace {

void SetProgress(QWidget* window, int percentage) {
  if (auto* bar = qobject_cast<QProgressBar*>(window)) {
    bar->setRange(0, 100);
    bar->setValue(percentage);
  } else if (auto* control = dynamic_cast<CProgressCtrl*>(window)) {
    control->SetPos(percentage);
  }
}

void SetText(QWidget* window, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(window)) label->setText(text);
}

}  // namespace

int GDALProgressToWindows(double fraction, const char* message, void* data) {
  auto* listener = static_cast<CGDALListener*>(data);
  if (!listener) return 1;
  const int percentage = static_cast<int>(fraction * 100.0);
  // Checked before any window is touched; a cancel set while messages are pumped below takes
  // effect at the next call.
  if (listener->m_Cancel) return 0;
  // The message pointer can be captured as it is because the call returns only after the lambda
  // has run.
  CallOnGuiThread([listener, percentage, message] {
    if (percentage != listener->m_LastPercentage) {
      if (listener->m_pProgress) SetProgress(listener->m_pProgress, percentage);
      if (listener->m_pPercentage) SetText(listener->m_pPercentage, QString("%1 %").arg(percentage));
      GRV_PumpMessages();
    }
    if (message && *message && std::strcmp(message, listener->m_LastMessage) != 0 && listener->m_pMessage) {
      std::strncpy(listener->m_LastMessage, message, sizeof(listener->m_LastMessage) - 1);
      // strncpy writes no terminator when the message fills the buffer.
      listener->m_LastMessage[sizeof(listener->m_LastMessage) - 1] = '\0';
      SetText(listener->m_pMessage, QString::fromUtf8(listener->m_LastMessage));
    }
  });
  // Stored after the windows were updated, because the lambda compares with the previous value.
  listener->m_LastPercentage = percentage;
  return 1;
}
