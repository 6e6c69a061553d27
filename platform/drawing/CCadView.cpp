/*
 * Turns window input into view changes and command results. The transform rests on the model point
 * at the middle of the window, the scale and the window size; whatever alters them ends in
 * Changed, except a quiet resize. A command collects model points: StartCommand empties the list,
 * CommandClick adds to it and ends a command that needs just two points, and CommandEnter ends the
 * polyline and the area. Points are copied or measured before EndCommand, which clears them. The
 * drawing is looked up by handle at each use, so one that is gone is found missing.
 */
#include "platform/drawing/CCadView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/drawing/CCadRegistry.h"
#include "platform/drawing/CCadWindowHost.h"
#include "platform/drawing/CadEvents.h"
#include "platform/drawing/CadGeometry.h"

namespace {

// Zoom to extents leaves this part of the window free on each side.
constexpr double kExtentsMargin = 0.03;
// Views remembered for zoom previous.
constexpr size_t kHistoryDepth = 32;
// The zoom range: window pixels along the longer side of the drawing's extent.
constexpr double kFewestExtentPixels = 10.0;
constexpr double kMostExtentPixels = 1e7;

// Text beyond 127 characters is cut off, and a format with one number ignores b.
std::string Format(const char* format, double a, double b = 0.0) {
  char text[128];
  std::snprintf(text, sizeof(text), format, a, b);
  return text;
}

}  // namespace

void CCadView::Resize(int width, int height, bool quiet) {
  // At least one pixel each way, so that ZoomRect never works out a scale of zero from the
  // window's size.
  m_width = std::max(width, 1);
  m_height = std::max(height, 1);
  if (!quiet) Changed();
}

void CCadView::WinToModel(double winX, double winY, double& x, double& y) const {
  // In an 800 by 600 window centred on (100, 50) at 2 pixels per unit, pixel (600, 200) is x = 100
  // + 200 / 2 = 200 and y = 50 + 100 / 2 = 100. ModelToWin is the exact inverse, so change both
  // together.
  x = m_centreX + (winX - m_width / 2.0) / m_pixelsPerUnit;
  y = m_centreY - (winY - m_height / 2.0) / m_pixelsPerUnit;
}

void CCadView::ModelToWin(double x, double y, double& winX, double& winY) const {
  winX = (x - m_centreX) * m_pixelsPerUnit + m_width / 2.0;
  winY = m_height / 2.0 - (y - m_centreY) * m_pixelsPerUnit;
}

void CCadView::VisibleRect(double& left, double& bottom, double& right, double& top) const {
  // Window y runs down, so the lower-left corner is at pixel row m_height, not 0.
  WinToModel(0.0, m_height, left, bottom);
  WinToModel(m_width, 0.0, right, top);
}

bool CCadView::ZoomRect(double left, double bottom, double right, double top) {
  const double width = std::fabs(right - left), height = std::fabs(top - bottom);
  if (!(width > 0.0 || height > 0.0) || !std::isfinite(width) || !std::isfinite(height)) return false;
  // Recorded only after the checks, so a refused rectangle leaves no entry in the history.
  RememberView();
  // The smaller scale wins, so that the whole rectangle shows: 100 by 50 units in 800 by 600
  // pixels gives 8 and 12, and 8 is used. A side of no length gives an infinite scale and leaves
  // the choice to the other.
  const double sx = width > 0.0 ? m_width / width : HUGE_VAL;
  const double sy = height > 0.0 ? m_height / height : HUGE_VAL;
  m_pixelsPerUnit = LimitedScale(std::min(sx, sy));
  m_centreX = (left + right) / 2.0;
  m_centreY = (bottom + top) / 2.0;
  Changed();
  return true;
}

bool CCadView::ZoomExtents() {
  const CCadDrawing* drawing = CadRegistry().Drawing(m_drawing);
  double left, bottom, right, top;
  if (!drawing || !drawing->Extents(left, bottom, right, top)) return false;
  if (right - left <= 0.0 && top - bottom <= 0.0) {
    // A single point: centre it at the present scale.
    RememberView();
    m_centreX = left;
    m_centreY = bottom;
    Changed();
    return true;
  }
  // An extent of 200 by 100 grows by 6 and 3 on each side, to 212 by 106. A flat drawing gets no
  // margin across its flat side, which ZoomRect accepts.
  const double mx = (right - left) * kExtentsMargin, my = (top - bottom) * kExtentsMargin;
  return ZoomRect(left - mx, bottom - my, right + mx, top + my);
}

bool CCadView::ZoomPrevious() {
  if (m_history.empty()) return false;
  const Placement previous = m_history.back();
  // The entry is used up and the view being left is not recorded, so repeated calls walk further
  // back instead of switching between two views.
  m_history.pop_back();
  m_centreX = previous.centreX;
  m_centreY = previous.centreY;
  m_pixelsPerUnit = previous.pixelsPerUnit;
  Changed();
  return true;
}

void CCadView::Pan(double dx, double dy) {
  // The centre moves against the picture: 10 pixels to the right at 2 pixels per unit takes it 5
  // units to the left.
  m_centreX -= dx / m_pixelsPerUnit;
  m_centreY += dy / m_pixelsPerUnit;
  Changed();
}

void CCadView::ZoomAt(double factor, double winX, double winY) {
  // Written as a negation so that NaN is refused along with zero and negative factors.
  if (!(factor > 0.0)) return;
  double x, y;
  // Must be read before the scale changes. With the middle at pixel 400 and x = 0, scale 1, pixel
  // 600 shows x = 200; at factor 2 the centre becomes 200 - 200 / 2 = 100, and pixel 600 still
  // shows 200. The centre uses the limited scale, so this holds at the ends of the zoom range too.
  WinToModel(winX, winY, x, y);
  m_pixelsPerUnit = LimitedScale(m_pixelsPerUnit * factor);
  // Keep (x, y) under (winX, winY).
  m_centreX = x - (winX - m_width / 2.0) / m_pixelsPerUnit;
  m_centreY = y + (winY - m_height / 2.0) / m_pixelsPerUnit;
  Changed();
}

void CCadView::SetView(double centreX, double centreY, double pixelsPerUnit) {
  // The transforms divide by the scale, so it has to stay positive; a positive one is taken as
  // given, without the zoom range.
  if (!(pixelsPerUnit > 0.0)) return;
  m_centreX = centreX;
  m_centreY = centreY;
  m_pixelsPerUnit = pixelsPerUnit;
  Changed();
}

double CCadView::LimitedScale(double pixelsPerUnit) const {
  const CCadDrawing* drawing = CadRegistry().Drawing(m_drawing);
  double left, bottom, right, top;
  if (!drawing || !drawing->Extents(left, bottom, right, top)) return pixelsPerUnit;
  const double size = std::max(right - left, top - bottom);
  if (!(size > 0.0) || !std::isfinite(size)) return pixelsPerUnit;
  // A drawing 1000 units long may be shown at 0.01 to 10000 pixels per unit.
  return std::clamp(pixelsPerUnit, kFewestExtentPixels / size, kMostExtentPixels / size);
}

void CCadView::RememberView() {
  // When full, the oldest view is dropped to make room.
  if (m_history.size() == kHistoryDepth) m_history.erase(m_history.begin());
  m_history.push_back({m_centreX, m_centreY, m_pixelsPerUnit});
}

void CCadView::Changed() {
  if (m_host) m_host->Regenerate();
  CadRaiseViewChanged(m_drawing, m_handle);
}

bool CCadView::StartCommand(int command) {
  // A refused command leaves the running one as it was; an accepted one replaces it and drops its
  // points.
  if (command != kCadCmdPolyline && command != kCadCmdZoomWindow && command != kCadCmdMeasureDistance &&
      command != kCadCmdMeasureArea)
    return false;
  m_command = command;
  m_points.clear();
  m_hasCursor = false;
  Prompt();
  if (m_host) m_host->RepaintFeedback();
  return true;
}

// The text depends on the number of points, so this has to run after each point added or undone
// while the command goes on.
void CCadView::Prompt() {
  switch (m_command) {
    case kCadCmdPolyline:
      m_message = m_points.empty() ? "Polyline: first point" : "Polyline: next point (Enter to end)";
      break;
    case kCadCmdZoomWindow:
      m_message = m_points.empty() ? "Zoom window: first corner" : "Zoom window: other corner";
      break;
    case kCadCmdMeasureDistance:
      m_message = m_points.empty() ? "Distance: first point" : "Distance: second point";
      break;
    case kCadCmdMeasureArea:
      m_message = m_points.size() < 3 ? "Area: next point"
                                      : Format("Area: %.3f (Enter to end)", CadRingArea(m_points));
      break;
    default:
      break;
  }
}

void CCadView::CommandClick(double x, double y) {
  if (m_command == 0) return;
  m_points.push_back({x, y, 0.0});
  if (m_command == kCadCmdZoomWindow && m_points.size() == 2) {
    // Copied because EndCommand empties the list. The command ends before the zoom, so whoever is
    // told of the view change finds no command running.
    const CadVertex a = m_points[0], b = m_points[1];
    EndCommand();
    ZoomRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    return;
  }
  if (m_command == kCadCmdMeasureDistance && m_points.size() == 2) {
    FinishMeasureDistance();
    return;
  }
  Prompt();
  if (m_host) m_host->RepaintFeedback();
}

void CCadView::CommandMove(double x, double y) {
  m_cursor = {x, y, 0.0};
  m_hasCursor = true;
  if (m_host) m_host->RepaintFeedback();
}

void CCadView::CommandUndo() {
  // Undoing the first point leaves the command running and back at its first prompt.
  if (m_command == 0 || m_points.empty()) return;
  m_points.pop_back();
  Prompt();
  if (m_host) m_host->RepaintFeedback();
}

void CCadView::CommandEnter() {
  switch (m_command) {
    case kCadCmdPolyline: {
      if (m_points.size() < 2) {
        CommandCancel();
        return;
      }
      std::vector<CadVertex> points = m_points;
      EndCommand();
      CCadRegistry& registry = CadRegistry();
      // The points reach CadAddPolyline through the registry's shared vertex buffer, so its
      // contents are set aside and put back, even when no entity was made.
      const std::vector<CadVertex> buffer = registry.m_vertices;
      registry.m_vertices = points;
      const uint64_t entity = CadAddPolyline(m_drawing, 0, 0);
      registry.m_vertices = buffer;
      if (entity == 0) return;
      CadRegen(m_drawing);
      CadRaiseEntityCreated(m_drawing, entity);
      return;
    }
    case kCadCmdMeasureArea:
      FinishMeasureArea();
      return;
    // The other commands end by clicks, so Enter abandons them; with none running, nothing
    // happens.
    default:
      CommandCancel();
      return;
  }
}

void CCadView::CommandCancel() {
  if (m_command == 0) return;
  EndCommand();
  if (m_host) m_host->RepaintFeedback();
}

void CCadView::EndCommand() {
  m_command = 0;
  m_points.clear();
  m_message.clear();  // the command's prompt goes with it; a measurement sets its result afterwards
}

void CCadView::FinishMeasureDistance() {
  // Measured first, and the message set after EndCommand, which clears both the points and the
  // message.
  const double distance = CadPathLength(m_points, false);
  EndCommand();
  m_message = Format("Distance: %.3f", distance);
  if (m_host) m_host->RepaintFeedback();
}

void CCadView::FinishMeasureArea() {
  if (m_points.size() < 3) {
    CommandCancel();
    return;
  }
  const double area = CadRingArea(m_points), perimeter = CadPathLength(m_points, true);
  EndCommand();
  m_message = Format("Area: %.3f, perimeter: %.3f", area, perimeter);
  if (m_host) m_host->RepaintFeedback();
  // Raised last, with the command over and the result in place, so that nothing here overwrites
  // what a handler does, such as starting another command.
  CadRaiseArea(m_drawing, area, perimeter);
}
