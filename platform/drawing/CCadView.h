// The state of one drawing window without its screen: size, model <-> window transform, zoom
// history and the interactive command running in it.
//
// Window pixels have their origin at the top-left corner, y down; the model's y is up. The view
// shows the model point (centreX, centreY) at the middle of the window, pixelsPerUnit pixels per
// model unit. The screen side (CCadWindowHost) feeds it the user's input and paints what it
// says. Not thread-safe (user-interface thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drawing/CCadEntity.h"

class CCadWindowHost;

class CCadView {
 public:
  CCadView(uint64_t handle, uint64_t drawing) : m_handle(handle), m_drawing(drawing) {}

  uint64_t Handle() const { return m_handle; }
  uint64_t Drawing() const { return m_drawing; }

  // Size in pixels. A resize keeps the model point at the middle and the scale; it raises the
  // view-changed event unless quiet.
  void Resize(int width, int height, bool quiet = false);
  int Width() const { return m_width; }
  int Height() const { return m_height; }

  void WinToModel(double winX, double winY, double& x, double& y) const;
  void ModelToWin(double x, double y, double& winX, double& winY) const;
  double PixelsPerUnit() const { return m_pixelsPerUnit; }
  double CentreX() const { return m_centreX; }
  double CentreY() const { return m_centreY; }
  void VisibleRect(double& left, double& bottom, double& right, double& top) const;

  // View changes; each (but ZoomPrevious) records the view it leaves for ZoomPrevious. Zooming keeps
  // the drawing's extent between 10 and 10 million window pixels along its longer side (a
  // millimetre a pixel over 10 km), so that window coordinates stay far inside int range.
  // Fits the rectangle into the window (both sides at least a pixel wide); false when empty.
  bool ZoomRect(double left, double bottom, double right, double top);
  // The drawing's extent with a small margin; false for a drawing with nothing shown.
  bool ZoomExtents();
  bool ZoomPrevious();
  // Moves the picture by (dx, dy) pixels.
  void Pan(double dx, double dy);
  // Scales by factor (> 1 closer) about the window point (winX, winY), which stays in place.
  void ZoomAt(double factor, double winX, double winY);
  // Sets the view without recording it (used by tests and restoring).
  void SetView(double centreX, double centreY, double pixelsPerUnit);

  // Interactive commands (kCadCmdPolyline, kCadCmdZoomWindow, kCadCmdMeasureDistance,
  // kCadCmdMeasureArea) and the command-menu actions Enter, Undo and Cancel.
  bool StartCommand(int command);
  int Command() const { return m_command; }
  // A click at a model point: adds a point to the running command.
  void CommandClick(double x, double y);
  // The cursor's model point, for the rubber band of the running command.
  void CommandMove(double x, double y);
  void CommandUndo();
  void CommandEnter();
  void CommandCancel();
  const std::vector<CadVertex>& CommandPoints() const { return m_points; }
  bool HasCursor() const { return m_hasCursor; }
  const CadVertex& Cursor() const { return m_cursor; }
  // The last measurement or prompt, for the window to show; empty when none.
  const std::string& Message() const { return m_message; }

  CCadWindowHost* m_host = nullptr;

 private:
  void RememberView();
  // The scale limited to the zoom range of the drawing's extent (unchanged without an extent).
  double LimitedScale(double pixelsPerUnit) const;
  void Changed();
  void EndCommand();
  void Prompt();
  void FinishMeasureDistance();
  void FinishMeasureArea();

  struct Placement {
    double centreX, centreY, pixelsPerUnit;
  };

  uint64_t m_handle;
  uint64_t m_drawing;
  int m_width = 1;
  int m_height = 1;
  double m_centreX = 0.0;
  double m_centreY = 0.0;
  double m_pixelsPerUnit = 1.0;
  std::vector<Placement> m_history;

  int m_command = 0;
  std::vector<CadVertex> m_points;
  CadVertex m_cursor;
  bool m_hasCursor = false;
  std::string m_message;
};
