/*
 * Helpers that run dialogs call while they set themselves up, and the holder of the one cloud in a
 * 3-D view. The helpers hang their event filter and connections on Qt objects, which end them when
 * they are destroyed. The cloud holder keeps one VTK reference each to polydata, mapper and actor,
 * and builds or drops the three together.
 */
#include "app/products/common/ProductDialogs.h"

#include <vtkActor.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "app/products/common/ProductIcons.h"
#include "app/shell/windows/CVtkWnd.h"
#include "engine/reconstruction/SharedFlag.h"
#include "platform/tools/qt/GRV_Screen.h"

namespace {

class CInteractorKeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Returning true ends the delivery of the event to the view. Key releases are held back like
  // presses, so the interactor does not see half a keystroke.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Keys that produce no text, such as the arrows, or more than one character pass through.
    return text.size() == 1 && QString("EFJMPQSWefjmpqsw3").contains(text[0]);
  }
};

}  // namespace

void MoveToTopRightCorner(QWidget* window) {
  int width = 0, height = 0;
  GRV_GetScreenSize(width, height);
  // The frame's width is used because move() places the window with its frame: on a 1920 pixel
  // screen a 400 pixel frame goes to x = 1518.
  window->move(width - 2 - window->frameGeometry().width(), 2);
}

void FilterInteractorKeys(CVtkWnd* view) { view->installEventFilter(new CInteractorKeyFilter(view)); }

void ConnectRunButtons(QWidget* dialog, QAbstractButton* abort, QAbstractButton* resetView, CVtkWnd* view,
                       int* abortFlag) {
  SetHoverIcons(abort, ProductIcon("abort"), ProductHoverIcon("abort"), 20);
  SetHoverIcons(resetView, ProductIcon("reset-view"), ProductHoverIcon("reset-view"), 20);
  // The lambda keeps the bare pointer, so the flag must live as long as the dialog can be clicked.
  QObject::connect(abort, &QAbstractButton::clicked, dialog, [abortFlag] { WriteSharedFlag(abortFlag, 1); });
  QObject::connect(resetView, &QAbstractButton::clicked, dialog, [view] { view->ResetView(); });
  FilterInteractorKeys(view);
}

void InitRunCheckBoxes(QAbstractButton* updateView, QAbstractButton* saveScreenshots, bool canCapture) {
  updateView->setChecked(true);
  saveScreenshots->setChecked(false);
  saveScreenshots->setEnabled(canCapture);
}

CShownCloud::CShownCloud() = default;

// Without a view the actor is only released, not removed from a renderer; an owner whose view
// still exists calls Clear with it first.
CShownCloud::~CShownCloud() { Clear(nullptr); }

void CShownCloud::Clear(CVtkWnd* view) {
  if (m_pActor && view && view->GetRenderer()) view->GetRenderer()->RemoveActor(m_pActor.get());
  m_pActor.reset();
  m_pMapper.reset();
  m_pPolyData.reset();
}

void CShownCloud::Show(CVtkWnd* view, vtkPolyData* cloud) {
  Clear(view);
  // Ownership is taken before the checks, so the early return below releases the cloud as well and
  // the caller never has to.
  VtkOwned<vtkPolyData> taken(cloud);
  if (!taken || !view || !view->GetRenderer()) return;
  m_pPolyData = std::move(taken);
  m_pMapper.reset(vtkPolyDataMapper::New());
  m_pMapper->SetInputData(m_pPolyData.get());
  // Direct scalars are used as colours as they are, instead of being mapped through a lookup
  // table.
  if (m_pPolyData->GetPointData()->GetScalars()) {
    m_pMapper->SetColorModeToDirectScalars();
    m_pMapper->SetScalarModeToUsePointData();
    m_pMapper->ScalarVisibilityOn();
  }
  m_pActor.reset(vtkActor::New());
  m_pActor->SetMapper(m_pMapper.get());
  view->GetRenderer()->AddActor(m_pActor.get());
}
