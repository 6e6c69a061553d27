// A VTK command that moves a progress bar with the progress of a VTK algorithm: add it as an
// observer of the algorithm's progress event, run the algorithm, remove the observers, Delete()
// the listener. The position is the integer part of the fraction done x 100 (0.999 gives 99);
// other events are ignored; a progress bar that has gone is left alone.
// User-interface thread only.
#pragma once

#include <vtkCallbackCommand.h>

#include <QPointer>
#include <QWidget>

class CProgressCtrl;

class vtkListener : public vtkCallbackCommand {
 public:
  static vtkListener* New();
  vtkTypeMacro(vtkListener, vtkCallbackCommand);

  // The progress bar: a CProgressCtrl that is also a QWidget (the application's bar), whose
  // window the listener watches so that it never moves a destroyed bar.
  void SetProgressWindow(CProgressCtrl* progress);

  void Execute(vtkObject* caller, unsigned long eventId, void* callData) override;

 protected:
  vtkListener() = default;
  ~vtkListener() override = default;

 private:
  CProgressCtrl* m_pProgress = nullptr;
  QPointer<QWidget> m_pWindow;
};
