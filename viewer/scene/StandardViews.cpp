#include "viewer/scene/StandardViews.h"

#include <vtkCamera.h>
#include <vtkRenderer.h>

namespace {

// The view-up is the direction shown upwards on screen, never parallel to the direction of view:
// north (+y) for the top and bottom views, +z for the others.
const StandardView kViews[] = {
    {VIEW_TOP, {0, 0, 1}, {0, 1, 0}},          {VIEW_BOTTOM, {0, 0, -1}, {0, 1, 0}},
    {VIEW_FRONT, {0, -1, 0}, {0, 0, 1}},       {VIEW_BACK, {0, 1, 0}, {0, 0, 1}},
    {VIEW_LEFT, {-1, 0, 0}, {0, 0, 1}},        {VIEW_RIGHT, {1, 0, 0}, {0, 0, 1}},
    {VIEW_NORTH_WEST, {-1, 1, 1}, {0, 0, 1}},  {VIEW_NORTH_EAST, {1, 1, 1}, {0, 0, 1}},
    {VIEW_SOUTH_WEST, {-1, -1, 1}, {0, 0, 1}}, {VIEW_SOUTH_EAST, {1, -1, 1}, {0, 0, 1}},
};

}  // namespace

const StandardView* FindStandardView(int code) {
  for (const StandardView& view : kViews) {
    if (view.code == code) return &view;
  }
  return nullptr;
}

bool ApplyStandardView(vtkRenderer* renderer, int code) {
  const StandardView* view = FindStandardView(code);
  if (renderer == nullptr || view == nullptr) return false;
  double bounds[6];
  renderer->ComputeVisiblePropBounds(bounds);
  double centre[3];
  for (int axis = 0; axis < 3; ++axis) {
    // With nothing visible VTK reports an uninitialised box (min above max): centre on the origin.
    centre[axis] =
        bounds[2 * axis] <= bounds[2 * axis + 1] ? (bounds[2 * axis] + bounds[2 * axis + 1]) / 2 : 0.0;
  }
  vtkCamera* camera = renderer->GetActiveCamera();
  camera->SetPosition(centre[0] + view->offset[0], centre[1] + view->offset[1], centre[2] + view->offset[2]);
  camera->SetFocalPoint(centre);
  camera->SetViewUp(view->viewUp);
  renderer->ResetCamera();
  return true;
}
