// Measuring of distances and areas on the displayed cloud (CIsmeraView).
#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkCellArray.h>
#include <vtkCoordinate.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkTransform.h>

#include <cmath>

#include "viewer/view/CIsmeraView.h"
#include "viewer/view/CIsmeraViewScene.h"
#include "viewer/view/CVTKViewRenderObjects.h"

namespace {

const char* InstructionOf(int mode) {
  return mode == MEASURE_AREA ? "AREA (shift + click to add point): "
                              : "DISTANCE (shift + click to add point): ";
}

MeasureSpace MeasureSpaceOf(const CloudCoordinateSystem& system) {
  MeasureSpace space;
  space.unit = system.lengthUnit;
  space.geographic = system.geographic;
  space.degreesPerUnit = system.degreesPerUnit;
  space.semiMajorAxis = system.semiMajorAxis;
  space.flattening = system.flattening;
  // Lengths are in metres on the ellipsoid, else in the ground's unit: heights are taken into it.
  const double lengthMetres = system.geographic ? 1.0 : system.metresPerUnit;
  // Brings heights into the unit of the lengths. With a ground unit of 0.3048 m and heights in
  // metres the scale is 1 / 0.3048, about 3.28; on the ellipsoid it equals the metres per height
  // unit. Unless both factors are positive, the scale keeps the value MeasureSpace starts with.
  if (lengthMetres > 0 && system.metresPerHeightUnit > 0)
    space.heightScale = system.metresPerHeightUnit / lengthMetres;
  return space;
}

}  // namespace

// Works as a toggle and keeps the two modes exclusive. Ending an area measure sets the mode to
// MEASURE_NONE, so the second test fails and a distance measure starts; a call while distances are
// being measured ends that measure.
void CIsmeraView::OnMeasureDistance() {
  if (m_MeasureMode == MEASURE_AREA) EndAreaMeasure();
  if (m_MeasureMode == MEASURE_DISTANCE) {
    EndDistanceMeasure();
  } else {
    StartDistanceMeasure();
  }
}

void CIsmeraView::OnMeasureArea() {
  if (m_MeasureMode == MEASURE_DISTANCE) EndDistanceMeasure();
  if (m_MeasureMode == MEASURE_AREA) {
    EndAreaMeasure();
  } else {
    StartAreaMeasure();
  }
}

void CIsmeraView::StartDistanceMeasure() { StartMeasure(MEASURE_DISTANCE); }
void CIsmeraView::StartAreaMeasure() { StartMeasure(MEASURE_AREA); }
void CIsmeraView::EndDistanceMeasure() { EndMeasure(MEASURE_DISTANCE); }
void CIsmeraView::EndAreaMeasure() { EndMeasure(MEASURE_AREA); }
void CIsmeraView::MeasureDistance(const Wml::Point3<double>& point) {
  AddMeasurePoint(MEASURE_DISTANCE, point);
}
void CIsmeraView::MeasureArea(const Wml::Point3<double>& point) { AddMeasurePoint(MEASURE_AREA, point); }
void CIsmeraView::RescaleDistanceMarkers(int render) { RescaleMarkers(m_Scene->distanceDrawing, render); }
void CIsmeraView::RescaleAreaMarkers(int render) { RescaleMarkers(m_Scene->areaDrawing, render); }

// Takes the line and the spheres out of the renderer before dropping the pointers, because the
// renderer holds references of its own and would go on drawing them. The null line pointers make
// AddMeasurePoint build a new mapper and actor. The caption stays, so that StartMeasure can reuse
// it; EndMeasure removes it.
void CIsmeraView::ClearMeasureDrawing(MeasureDrawing& drawing) {
  drawing.points.clear();
  if (drawing.lineActor != nullptr) m_Render->renderer->RemoveActor2D(drawing.lineActor);
  drawing.lineActor = nullptr;
  drawing.lineMapper = nullptr;
  drawing.lineData = nullptr;
  for (vtkActor* marker : drawing.markers) m_Render->renderer->RemoveActor(marker);
  drawing.markers.clear();
}

// Begins with an empty drawing, so points left from an earlier measure in this mode are dropped.
void CIsmeraView::StartMeasure(int mode) {
  m_MeasureMode = mode;
  MeasureDrawing& drawing = Drawing(mode);
  ClearMeasureDrawing(drawing);
  if (drawing.caption == nullptr) {
    drawing.caption = vtkSmartPointer<vtkTextActor>::New();
    vtkTextProperty* text = drawing.caption->GetTextProperty();
    text->SetFontSize(16);
    text->SetColor(20 / 255.0, 250 / 255.0, 20 / 255.0);
    // A dark ground keeps the caption readable over a bright or green cloud.
    text->SetBackgroundColor(0, 0, 0);
    text->SetBackgroundOpacity(0.6);
    m_Render->renderer->AddActor2D(drawing.caption);
  }
  PlaceMeasureCaptions();
  drawing.caption->SetInput(InstructionOf(mode));
  RenderScene();
}

// The position counts pixels up from the lower left corner, so it depends on the window: a height
// of 600 puts the caption at y = 580. The number is fixed once set, and a new window height needs
// another call.
void CIsmeraView::PlaceMeasureCaptions() {
  if (m_Render->window == nullptr) return;
  for (vtkTextActor* caption : {m_Scene->distanceDrawing.caption, m_Scene->areaDrawing.caption}) {
    if (caption != nullptr) caption->SetPosition(5, m_Render->window->GetSize()[1] - 20);
  }
}

std::string CIsmeraView::GetMeasureCaption() const {
  if (m_MeasureMode == MEASURE_NONE) return std::string();
  vtkTextActor* caption =
      (m_MeasureMode == MEASURE_AREA ? m_Scene->areaDrawing : m_Scene->distanceDrawing).caption;
  const char* text = caption != nullptr ? caption->GetInput() : nullptr;
  // A std::string cannot be built from a null pointer, so a missing caption or input gives an
  // empty string.
  return text != nullptr ? text : "";
}

void CIsmeraView::EndMeasure(int mode) {
  m_MeasureMode = MEASURE_NONE;
  MeasureDrawing& drawing = Drawing(mode);
  ClearMeasureDrawing(drawing);
  if (drawing.caption != nullptr) {
    m_Render->renderer->RemoveActor2D(drawing.caption);
    drawing.caption = nullptr;
  }
  RenderScene();
}

// Gives the world length that covers 7.5 pixels across the window. View coordinates run from -1 to
// 1, so at a width of 1000 pixels the step of 15 / 1000 is 0.0075 of the width. A vtkSphereSource
// has a diameter of 1 by default, which makes this length the marker's diameter. It is taken at
// view depth 0, so under perspective markers at other depths look larger or smaller.
double CIsmeraView::MarkerScale() const {
  if (m_Render->viewToWorld == nullptr || m_Render->window == nullptr || m_Render->window->GetSize()[0] <= 0)
    return 1.0;
  const double a[4] = {0, 0, 0, 1};
  const double b[4] = {15.0 / m_Render->window->GetSize()[0], 0, 0, 1};
  double wa[4], wb[4];
  m_Render->viewToWorld->GetMatrix()->MultiplyPoint(a, wa);
  m_Render->viewToWorld->GetMatrix()->MultiplyPoint(b, wb);
  if (wa[3] == 0.0 || wb[3] == 0.0) return 1.0;
  double squared = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    const double d = wb[axis] / wb[3] - wa[axis] / wa[3];
    squared += d * d;
  }
  return std::sqrt(squared);
}

void CIsmeraView::RescaleMarkers(MeasureDrawing& drawing, int render) {
  // Leaves before the render too: without markers, no redraw happens even if render is set.
  if (drawing.markers.empty()) return;
  const double scale = MarkerScale();
  for (vtkActor* marker : drawing.markers) marker->SetScale(scale, scale, scale);
  if (render) RenderScene();
}

void CIsmeraView::AddMeasurePoint(int mode, const Wml::Point3<double>& point) {
  MeasureDrawing& drawing = Drawing(mode);
  // The points are kept in full coordinates for the captions; the drawn copies below are shifted
  // by m_Origin.
  drawing.points.push_back(point);
  const int n = static_cast<int>(drawing.points.size());

  // The outline in display coordinates: the points in order, closed for an area of 3 or more.
  auto line = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::Take(vtkPoints::New(VTK_DOUBLE));
  vtkNew<vtkCellArray> vertices;
  vtkNew<vtkCellArray> lines;
  const bool closed = mode == MEASURE_AREA && n > 2;
  std::vector<vtkIdType> polyline;
  // For an area of 3 points i runs from 0 to 3, and 3 % 3 repeats the first point as a fourth
  // vertex. Two points stay an open line.
  for (int i = 0; i < n + (closed ? 1 : 0); ++i) {
    const Wml::Point3<double>& p = drawing.points[i % n];
    const vtkIdType id = points->InsertNextPoint(p[0] - m_Origin[0], p[1] - m_Origin[1], p[2] - m_Origin[2]);
    vertices->InsertNextCell(1, &id);
    polyline.push_back(id);
  }
  lines->InsertNextCell(static_cast<vtkIdType>(polyline.size()), polyline.data());
  line->SetPoints(points);
  line->SetVerts(vertices);
  line->SetLines(lines);
  drawing.lineData = line;

  // Drawn over the cloud, where the points would hide most of a line lying on their surface.
  if (drawing.lineMapper == nullptr) {
    drawing.lineMapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
    vtkNew<vtkCoordinate> placed;
    // With world coordinates the line is projected through the camera at each render; a 2D mapper
    // would otherwise take the points as pixel positions.
    placed->SetCoordinateSystemToWorld();
    drawing.lineMapper->SetTransformCoordinate(placed);
  }
  if (drawing.lineActor == nullptr) {
    drawing.lineActor = vtkSmartPointer<vtkActor2D>::New();
    drawing.lineActor->SetMapper(drawing.lineMapper);
    drawing.lineActor->GetProperty()->SetColor(1, 0, 0);
    drawing.lineActor->GetProperty()->SetLineWidth(2);
    drawing.lineActor->GetProperty()->SetPointSize(2);
    m_Render->renderer->AddActor2D(drawing.lineActor);
  }
  drawing.lineMapper->SetInputData(line);

  vtkNew<vtkSphereSource> sphere;
  sphere->SetThetaResolution(16);
  sphere->SetPhiResolution(16);
  vtkNew<vtkPolyDataMapper> markerMapper;
  markerMapper->SetInputConnection(sphere->GetOutputPort());
  auto marker = vtkSmartPointer<vtkActor>::New();
  marker->SetMapper(markerMapper);
  marker->SetPosition(point[0] - m_Origin[0], point[1] - m_Origin[1], point[2] - m_Origin[2]);
  marker->GetProperty()->SetRepresentationToSurface();
  marker->GetProperty()->SetColor(1, 0, 0);
  drawing.markers.push_back(marker);
  m_Render->renderer->AddActor(marker);

  if (drawing.caption != nullptr) {
    const MeasureSpace space = MeasureSpaceOf(m_CoordinateSystem);
    const std::string caption =
        mode == MEASURE_AREA ? AreaCaption(drawing.points, space) : DistanceCaption(drawing.points, space);
    drawing.caption->SetInput(caption.c_str());
  }
  // Has to come last: the new sphere still has scale 1 and gets its size here, and this render is
  // what shows the new line, sphere and caption.
  RescaleMarkers(drawing, 1);
}
