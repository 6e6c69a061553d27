/*
 * Moves a progress bar through a loop: StartProgress once, SetProgressStep per step, EndProgress
 * last. Since messages are pumped, other handlers may run before a call returns.
 */
#include "app/shell/exports/ExportProgress.h"

#include "platform/mfc/CProgressCtrl.h"
#include "platform/mfc/TProgressTimeToComplete.h"
#include "platform/tools/GRV_PumpMessages.h"

void StartProgress(CProgressCtrl* progress, int steps) {
  if (progress) {
    progress->SetRange32(0, steps);
    progress->SetPos(0);
    if (auto* bar = dynamic_cast<TProgressTimeToComplete*>(progress)) bar->RestartClock();
  }
  GRV_PumpMessages();
}

void SetProgressStep(CProgressCtrl* progress, int step) {
  if (progress) progress->SetPos(step);
  GRV_PumpMessages();
}

void EndProgress(CProgressCtrl* progress) {
  if (progress) progress->SetPos(0);
  GRV_PumpMessages();
}
