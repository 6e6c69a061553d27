// A progress control that the library may drive from a worker thread: it keeps its own state and
// hands every change to the real control (a window) on the user-interface thread.
//
// It is a TProgressTimeToComplete, so the library finds it by dynamic_cast and restarts its clock
// before each loop; the start time and the remaining-time switch travel with every change. The
// changes are posted (the worker does not wait) and arrive in order.
// Made and destroyed on the user-interface thread; driven by one thread at a time.
#pragma once

#include <QPointer>

#include "platform/mfc/TProgressTimeToComplete.h"

class QObject;

class CGuiThreadProgress : public TProgressTimeToComplete {
 public:
  // target: the control on screen (may be null: the changes are then only kept); context: an
  // object of the user-interface thread that lives as long as the target (its window).
  CGuiThreadProgress(CProgressCtrl* target, QObject* context);

  void SetRange32(int lower, int upper) override;
  int SetPos(int position) override;
  int OffsetPos(int delta) override;
  int StepIt() override;

 private:
  void Forward();

  CProgressCtrl* m_pTarget;
  QPointer<QObject> m_pContext;
};
