// The ten standard views of the viewer: camera presets around the visible props.
#pragma once

class vtkRenderer;

// View codes of the "3D Views" commands.
enum StandardViewCode {
  VIEW_TOP = 0,
  VIEW_BOTTOM = 1,
  VIEW_FRONT = 2,
  VIEW_BACK = 5,
  VIEW_LEFT = 8,
  VIEW_RIGHT = 11,
  VIEW_NORTH_WEST = 14,
  VIEW_NORTH_EAST = 17,
  VIEW_SOUTH_WEST = 20,
  VIEW_SOUTH_EAST = 23,
};

struct StandardView {
  int code;
  double offset[3];  // of the camera position from the centre of the visible props
  double viewUp[3];  // the direction shown upwards on screen
};

// The preset of a code; null for codes that are not standard views.
const StandardView* FindStandardView(int code);

// Places the renderer's active camera: position = centre + offset, focal point = centre, the
// preset's view-up (+y, north, for top and bottom; +z for the others), then the camera reset,
// which keeps both directions. The view-up is never parallel to the direction of view, so the
// picture does not depend on what VTK makes of a degenerate camera (with nothing visible yet its
// reset does nothing, and the first reset with a cloud turned north to the right). Returns false,
// changing nothing, without a renderer or for an unknown code. Does not render.
bool ApplyStandardView(vtkRenderer* renderer, int code);
