/*
 * Turns the fraction sent with a VTK progress event into a bar position.
 */
#include "app/shell/windows/vtkListener.h"

#include <vtkCommand.h>
#include <vtkObjectFactory.h>

#include "platform/mfc/CProgressCtrl.h"

vtkStandardNewMacro(vtkListener);

void vtkListener::SetProgressWindow(CProgressCtrl* progress) {
  m_pProgress = progress;
  // Null when the bar is no QWidget, and Execute then ignores every event.
  m_pWindow = dynamic_cast<QWidget*>(progress);
}

void vtkListener::Execute(vtkObject* /*caller*/, unsigned long eventId, void* callData) {
  if (eventId != vtkCommand::ProgressEvent || !callData || !m_pProgress || !m_pWindow) return;
  const double fraction = *static_cast<double*>(callData);
  m_pProgress->SetPos(static_cast<int>(fraction * 100.0));
}
