// Shows the progress of a VTK algorithm on a progress control: an observer of VTK's progress
// event that sets the control's position to the progress in percent (truncated). Every other
// event is ignored. Created with New and released with Delete, as VTK objects are; the control
// must outlive the listener's use (or be cleared with SetTarget(nullptr)).
//
//   vtkListener* listener = vtkListener::New();
//   listener->SetTarget(progressBar);
//   filter->AddObserver(vtkCommand::ProgressEvent, listener);
#pragma once

#include <vtkCallbackCommand.h>

class CProgressCtrl;

class vtkListener : public vtkCallbackCommand {
 public:
  static vtkListener* New();
  vtkTypeMacro(vtkListener, vtkCallbackCommand);

  void SetTarget(CProgressCtrl* target) { m_target = target; }
  CProgressCtrl* GetTarget() const { return m_target; }

  void Execute(vtkObject* caller, unsigned long eventId, void* callData) override;

 protected:
  vtkListener() = default;
  ~vtkListener() override = default;

 private:
  CProgressCtrl* m_target = nullptr;
};
