// The VTK objects that CIsmeraView owns: its display layers, its measurement drawings and its
// status line. Included only by the view's own source files, so that CIsmeraView.h, which the
// frame and the tests include, stays free of VTK headers.
#pragma once

#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkElevationFilter.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkSmartPointer.h>
#include <vtkTextActor.h>

#include <vector>

#include "viewer/scene/COpenGLPolyDataMapper.h"
#include "viewer/view/CIsmeraView.h"

struct CIsmeraView::DisplayLayer {
  vtkSmartPointer<vtkPolyData> cloud;
  vtkSmartPointer<COpenGLPolyDataMapper> mapper;
  vtkSmartPointer<vtkActor> actor;
  vtkSmartPointer<vtkElevationFilter> elevation;
};

// The line is drawn over the cloud (a 2-D overlay at the points' places), the markers in it; each
// marker actor holds its mapper and sphere source.
struct CIsmeraView::MeasureDrawing {
  MeasurePoints points;  // absolute coordinates, in the order clicked
  vtkSmartPointer<vtkPolyData> lineData;
  vtkSmartPointer<vtkPolyDataMapper2D> lineMapper;
  vtkSmartPointer<vtkActor2D> lineActor;
  std::vector<vtkSmartPointer<vtkActor>> markers;
  vtkSmartPointer<vtkTextActor> caption;
};

struct CIsmeraView::Scene {
  vtkNew<vtkTextActor> statusText;
  DisplayLayer layers[2];  // 0 the preview, 1 the detailed display
  MeasureDrawing distanceDrawing;
  MeasureDrawing areaDrawing;
};
