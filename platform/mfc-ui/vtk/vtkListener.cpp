/*
 * Turns the fraction carried by a VTK progress event into whole percent on the target control,
 * where 0.479 gives 47.
 */
#include "platform/mfc-ui/vtk/vtkListener.h"

#include <vtkCommand.h>
#include <vtkObjectFactory.h>

#include "platform/mfc/CProgressCtrl.h"

vtkStandardNewMacro(vtkListener);

void vtkListener::Execute(vtkObject* /*caller*/, unsigned long eventId, void* callData) {
  if (eventId != vtkCommand::ProgressEvent || !m_target || !callData) return;
  const double progress = *static_cast<const double*>(callData);
  m_target->SetPos(static_cast<int>(progress * 100.0));
}
