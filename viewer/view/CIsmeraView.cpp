#include "viewer/view/CIsmeraView.h"

#include <vtkActor.h>
#include <vtkElevationFilter.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/tools/GRV_Profile.h"
#include "viewer/frame/CIsmeraDoc.h"
#include "viewer/frame/ViewerCommands.h"
#include "viewer/scene/COpenGLPolyDataMapper.h"
#include "viewer/scene/StandardViews.h"
#include "viewer/view/CIsmeraViewScene.h"
#include "viewer/view/CVTKViewRenderObjects.h"
#include "viewer/view/CViewerFrameServices.h"

CIsmeraView::OperationScope::OperationScope(CIsmeraView& view) : m_View(view) { ++m_View.m_OperationDepth; }

CIsmeraView::OperationScope::~OperationScope() {
  if (--m_View.m_OperationDepth > 0 || m_View.m_DeferredActions.empty()) return;
  // The actions run from the event loop, not here: whoever called the operation (the document
  // template's open, a mouse handler) still uses the view, its frame and its document after it
  // returns. Each action guards the objects it uses, since it may close them.
  std::vector<std::function<void()>> actions;
  actions.swap(m_View.m_DeferredActions);
  QTimer::singleShot(0, QCoreApplication::instance(), [actions] {
    for (const auto& action : actions) action();
  });
}

CIsmeraView::CIsmeraView(QWidget* parent) : CVTKView(parent), m_Scene(std::make_unique<Scene>()) {
  m_BandSelection = {{SENSOR_RGB, 0}, {SENSOR_RGB, 1}, {SENSOR_RGB, 2}};
  m_Scene->statusText->SetPosition(5, 2);
  RegisterCommands();
  m_ResizeRebuild = new QTimer(this);
  m_ResizeRebuild->setSingleShot(true);
  m_ResizeRebuild->setInterval(300);
  // A hidden view is not rebuilt: a closed document's frame is hidden and waits for its deletion,
  // which the rebuild's own message pump would carry out under it. A view hidden behind another
  // tab gets its resize, and so its rebuild, when it shows again.
  // Only a size that differs from the last rebuild's changes the budget: layouts that shrink and
  // restore the view (and the resize events that come with a mere show) rebuild nothing.
  connect(m_ResizeRebuild, &QTimer::timeout, this, [this] {
    if (DeviceSize() == m_RebuiltSize) return;
    if (isVisible() && m_Loaded && !m_Busy && !m_Tiles.IsEmpty()) UpdateLevelOfDetail();
  });
}

QSize CIsmeraView::DeviceSize() const {
  const double ratio = devicePixelRatioF();
  return QSize(static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
}

void CIsmeraView::resizeEvent(QResizeEvent* event) {
  CVTKView::resizeEvent(event);
  m_ResizeRebuild->start();
}

void CIsmeraView::RegisterCommands() {
  OnCommand(ID_POINT_SIZE, [this] { OnPointSize(); });
  OnCommand(ID_LEVEL_OF_DETAIL, [this] { OnLevelOfDetail(); });
  OnCommand(ID_CONFIDENCE, [this] { OnConfidence(); });
  // Only tiles of versions 300 and 301 carry confidences; for the others the slider would do nothing.
  OnUpdateCommand(ID_CONFIDENCE, [this](CCmdUI* ui) { ui->Enable(m_HasConfidence); });
  struct Mode {
    UINT id;
    int mode;
    void (CIsmeraView::*handler)();
  };
  const Mode modes[] = {{ID_COLOR_RGB, COLOR_RGB, &CIsmeraView::OnColorRGB},
                        {ID_COLOR_NGB, COLOR_NGB, &CIsmeraView::OnColorNGB},
                        {ID_COLOR_NRG, COLOR_NRG, &CIsmeraView::OnColorNRG},
                        {ID_COLOR_PAN, COLOR_PAN, &CIsmeraView::OnColorPAN},
                        {ID_COLOR_ELEVATION, COLOR_ELEVATION, &CIsmeraView::OnColorElevation}};
  for (const Mode& mode : modes) {
    OnCommand(mode.id, [this, handler = mode.handler] { (this->*handler)(); });
    OnUpdateCommand(mode.id, [this, colorMode = mode.mode](CCmdUI* ui) {
      ui->Enable(IsColorModeEnabled(colorMode));
      ui->SetCheck(IsColorModeChecked(colorMode));
    });
  }
  OnCommand(ID_ANAGLYPH, [this] { OnAnaglyph(); });
  OnUpdateCommand(ID_ANAGLYPH, [this](CCmdUI* ui) {
    ui->Enable(m_Render->window != nullptr);
    ui->SetCheck(IsAnaglyphOn());
  });
  const std::pair<UINT, int> views[] = {{ID_VIEW_FRONT, VIEW_FRONT},
                                        {ID_VIEW_BACK, VIEW_BACK},
                                        {ID_VIEW_BOTTOM, VIEW_BOTTOM},
                                        {ID_VIEW_TOP, VIEW_TOP},
                                        {ID_VIEW_LEFT, VIEW_LEFT},
                                        {ID_VIEW_RIGHT, VIEW_RIGHT},
                                        {ID_VIEW_NORTH_EAST, VIEW_NORTH_EAST},
                                        {ID_VIEW_NORTH_WEST, VIEW_NORTH_WEST},
                                        {ID_VIEW_SOUTH_EAST, VIEW_SOUTH_EAST},
                                        {ID_VIEW_SOUTH_WEST, VIEW_SOUTH_WEST}};
  for (const auto& [id, code] : views) OnCommand(id, [this, code = code] { OnStandardView(code); });
  OnCommand(ID_EXPORT_XYZ, [this] { ExportTilesXYZ(); });
  OnCommand(ID_EXPORT_XYZRGB, [this] { ExportTilesXYZRGB(); });
  OnCommand(ID_MEASURE_DISTANCE, [this] { OnMeasureDistance(); });
  OnCommand(ID_MEASURE_AREA, [this] { OnMeasureArea(); });
  OnUpdateCommand(ID_MEASURE_DISTANCE,
                  [this](CCmdUI* ui) { ui->SetCheck(m_MeasureMode == MEASURE_DISTANCE); });
  OnUpdateCommand(ID_MEASURE_AREA, [this](CCmdUI* ui) { ui->SetCheck(m_MeasureMode == MEASURE_AREA); });
  OnUpdateCommand(ID_FILE_CLOSE, [](CCmdUI*) {});  // Close stays enabled
  OnCommand(ID_FILE_PRINT, [this] { OnFilePrint(); });
  OnCommand(ID_FILE_PRINT_DIRECT, [this] { OnFilePrint(); });
  OnCommand(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
}

CIsmeraView::~CIsmeraView() {
  // The point under the mouse was this view's: its coordinates leave the status bar with it.
  if (CViewerFrameServices* frame = GetViewerFrameServices()) frame->SetCoordinatesText("");
  ClearCloudDisplay();
  for (int layer = 0; layer < 2; ++layer) ReleaseLayer(layer);
  ClearMeasureDrawing(m_Scene->distanceDrawing);
  ClearMeasureDrawing(m_Scene->areaDrawing);
}

CIsmeraView::MeasureDrawing& CIsmeraView::Drawing(int mode) {
  return mode == MEASURE_AREA ? m_Scene->areaDrawing : m_Scene->distanceDrawing;
}

CIsmeraDoc* CIsmeraView::GetIsmeraDocument() const { return dynamic_cast<CIsmeraDoc*>(GetDocument()); }

void CIsmeraView::OnFilePrint() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) PrintScene(&printer);
}

void CIsmeraView::OnFilePrintPreview() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, this);
  connect(&preview, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter* target) { PrintScene(target); });
  preview.exec();
}

void CIsmeraView::DeferUntilIdle(std::function<void()> action) {
  if (m_OperationDepth == 0) {
    action();
    return;
  }
  m_DeferredActions.push_back(std::move(action));
}

void CIsmeraView::RestoreSlider(int element, const char* section, const char* key) {
  CViewerFrameServices* frame = GetViewerFrameServices();
  if (frame == nullptr) return;
  char text[64];
  GRV_GetUserProfileString(section, key, "1", text, sizeof text);
  frame->SetSliderPos(element, std::atoi(text));
}

void CIsmeraView::StoreSliderValue(const char* section, const char* key, int value) {
  CString text;
  text.Format("%d", value);
  GRV_WriteUserProfileString(section, key, text);
}

void CIsmeraView::OnInitialUpdate() {
  OperationScope operation(*this);
  CVTKView::OnInitialUpdate();
  RestoreSlider(kPointSizeSlider, "PointSize", "LastPos");
  RestoreSlider(kLevelOfDetailSlider, "LOD", "curLOD");
  RestoreSlider(kConfidenceSlider, "Confidence", "curConfidence");
  if (CIsmeraDoc* document = GetIsmeraDocument()) {
    m_Loaded = LoadCloudFolder(document->GetCloudFolder());
    // A folder without cloud files has nothing to show: once its message is answered, its tab
    // closes (from the event loop, after the template's open has returned).
    if (m_CloudFiles == 0 && GetParentFrame() != nullptr) document->OnCloseDocument();
  }
  SetStandardView(VIEW_TOP);
}

void CIsmeraView::ReleaseLayer(int layer) {
  DisplayLayer& slot = m_Scene->layers[layer];
  if (slot.actor != nullptr) m_Render->renderer->RemoveActor(slot.actor);
  if (slot.mapper != nullptr) {
    slot.mapper->RemoveAllObservers();
    slot.mapper->SetInputData(nullptr);
  }
  slot = DisplayLayer();
  if (layer == 1) {
    m_DetailTiles.clear();
    m_DetailConfidence = m_DetailColorMode = -1;
  }
}

void CIsmeraView::SetInteracting(bool interacting) {
  m_Interacting = interacting;
  LimitDrawnPoints();
  if (m_Scene->layers[1].mapper != nullptr) ShowStatusLine(m_StatusMilliseconds);  // it counts what is drawn
}

void CIsmeraView::LimitDrawnPoints() {
  const DisplayLayer& detail = m_Scene->layers[1];
  if (detail.mapper == nullptr || detail.actor == nullptr) return;
  // At rest every point read is drawn: the point size closes the gaps between all of them, and
  // a thinner sample would open them again.
  if (!m_Interacting) {
    detail.mapper->SetPointLimit(0);
    return;
  }
  const int size = static_cast<int>(std::lround(detail.actor->GetProperty()->GetPointSize()));
  detail.mapper->SetPointLimit(PointsWithinFill(kInteractionPoints, size));
}

std::int64_t CIsmeraView::GetPointsDrawn() const {
  const DisplayLayer& detail = m_Scene->layers[1];
  const vtkIdType limit = detail.mapper != nullptr ? detail.mapper->GetPointLimit() : 0;
  return limit > 0 ? std::min<std::int64_t>(m_PointsShown, limit) : m_PointsShown;
}

void CIsmeraView::ClearCloudDisplay() {
  for (int layer = 0; layer < m_LayerCount && layer < 2; ++layer) ReleaseLayer(layer);
  for (INT_PTR i = 0; i < m_Tiles.GetSize(); ++i) delete m_Tiles[i];
  m_Tiles.RemoveAll();
}

CString CIsmeraView::GetStatusText() const { return m_StatusLine; }

bool CIsmeraView::OnMouseEvent(QMouseEvent* event) {
  OperationScope operation(*this);
  const QPoint device(static_cast<int>(event->pos().x() * devicePixelRatioF()),
                      static_cast<int>(event->pos().y() * devicePixelRatioF()));
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  switch (event->type()) {
    case QEvent::MouseMove: {
      if (!CVTKView::OnMouseEvent(event)) ForwardToInteractor(event);
      CViewerFrameServices* frame = GetViewerFrameServices();
      if (event->buttons() != Qt::NoButton || shift || ctrl || m_Busy || frame == nullptr) return true;
      double world[3];
      CString text;
      if (PickPointAround(device, 5, world, 1)) {
        text.Format("%.1lf %.1lf %.1lf", world[0] + m_Origin[0], world[1] + m_Origin[1],
                    world[2] + m_Origin[2]);
      }
      frame->SetCoordinatesText(text);
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (m_Busy) return true;
      SetInteracting(true);
      if (event->button() == Qt::LeftButton && m_MeasureMode != MEASURE_NONE && shift && !ctrl &&
          m_Render->window != nullptr) {
        double world[3];
        if (PickPoint(world, device.x(), device.y())) {
          const Wml::Point3<double> point(world[0] + m_Origin[0], world[1] + m_Origin[1],
                                          world[2] + m_Origin[2]);
          if (m_MeasureMode == MEASURE_DISTANCE) MeasureDistance(point);
          if (m_MeasureMode == MEASURE_AREA) MeasureArea(point);
        }
      }
      return CVTKView::OnMouseEvent(event);
    case QEvent::MouseButtonRelease:
      if (m_Busy) return true;
      if (!CVTKView::OnMouseEvent(event)) ForwardToInteractor(event);  // VTK draws the drag's end
      SetInteracting(false);
      // The focal point is taken from the frame the drag left, so that every point is drawn once.
      RecenterFocalPoint(m_Tiles.IsEmpty());
      if (!m_Tiles.IsEmpty() && !UpdateLevelOfDetail()) RenderScene();
      return true;
    default:
      return CVTKView::OnMouseEvent(event);
  }
}

bool CIsmeraView::OnCanvasEvent(QEvent* event) {
  if (event->type() == QEvent::Leave) {
    if (CViewerFrameServices* frame = GetViewerFrameServices()) frame->SetCoordinatesText("");
  }
  return CVTKView::OnCanvasEvent(event);
}
