/*
 * Checks how a listener drives a progress control, first with events raised by hand on a sphere
 * source and then with a real elevation filter fed by that source. One bar and one listener serve
 * both parts, so the position carries over.
 */
#include <gtest/gtest.h>
#include <vtkCommand.h>
#include <vtkElevationFilter.h>
#include <vtkNew.h>
#include <vtkSphereSource.h>

#include "platform/mfc-ui/vtk/vtkListener.h"
#include "platform/mfc/CHeadlessProgressCtrl.h"

TEST(vtkListener, ProgressEventsBecomePositionsInPercent) {
  CHeadlessProgressCtrl bar;
  vtkListener* listener = vtkListener::New();
  listener->SetTarget(&bar);
  vtkNew<vtkSphereSource> sphere;
  double progress = 0.479;
  sphere->InvokeEvent(vtkCommand::ProgressEvent, &progress);  // not observed yet
  sphere->AddObserver(vtkCommand::ProgressEvent, listener);
  sphere->AddObserver(vtkCommand::EndEvent, listener);
  sphere->InvokeEvent(vtkCommand::ProgressEvent, &progress);
  EXPECT_EQ(bar.GetPos(), 47);  // truncated
  sphere->InvokeEvent(vtkCommand::EndEvent, nullptr);
  EXPECT_EQ(bar.GetPos(), 47);
  // One update shows that neither the progress event sent before AddObserver nor the observed
  // EndEvent reached SetPos.
  EXPECT_EQ(bar.GetPositionUpdateCount(), 1);

  // A real filter reports up to 100 %.
  vtkNew<vtkElevationFilter> elevation;
  elevation->SetInputConnection(sphere->GetOutputPort());
  elevation->AddObserver(vtkCommand::ProgressEvent, listener);
  elevation->Update();
  EXPECT_EQ(bar.GetPos(), 100);
  listener->Delete();
}
