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
  double viewUp[3];  // the view-up set before the camera reset
  double roll;       // degrees, right-hand rule about the direction of projection
};

// The preset of a code; null for codes that are not standard views.
const StandardView* FindStandardView(int code);

// Places the renderer's active camera: position = centre + offset, focal point = centre, the
// preset's view-up, camera reset, roll, camera reset again. For the first six views the view-up
// given is parallel to the view direction and VTK's reset replaces it, which is what turns +y
// (top, bottom) or +z (front, back, left, right) upwards on screen. Returns false, changing
// nothing, without a renderer or for an unknown code. Does not render.
bool ApplyStandardView(vtkRenderer* renderer, int code);
