#include "app/products/common/ProductDialogs.h"

#include <vtkActor.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "app/shell/windows/CVtkWnd.h"
#include "platform/tools/qt/GRV_Screen.h"

namespace {

class CInteractorKeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    const QString text = static_cast<QKeyEvent*>(event)->text();
    return text.size() == 1 && QString("EFJMPQSWefjmpqsw3").contains(text[0]);
  }
};

}  // namespace

void MoveToTopRightCorner(QWidget* window) {
  int width = 0, height = 0;
  GRV_GetScreenSize(width, height);
  window->move(width - 2 - window->frameGeometry().width(), 2);
}

void FilterInteractorKeys(CVtkWnd* view) { view->installEventFilter(new CInteractorKeyFilter(view)); }

CShownCloud::~CShownCloud() { Clear(nullptr); }

void CShownCloud::Clear(CVtkWnd* view) {
  if (m_pActor) {
    if (view && view->GetRenderer()) view->GetRenderer()->RemoveActor(m_pActor);
    m_pActor->Delete();
  }
  if (m_pMapper) m_pMapper->Delete();
  if (m_pPolyData) m_pPolyData->Delete();
  m_pActor = nullptr;
  m_pMapper = nullptr;
  m_pPolyData = nullptr;
}

void CShownCloud::Show(CVtkWnd* view, vtkPolyData* cloud) {
  Clear(view);
  if (!cloud || !view || !view->GetRenderer()) {
    if (cloud) cloud->Delete();
    return;
  }
  m_pPolyData = cloud;
  m_pMapper = vtkPolyDataMapper::New();
  m_pMapper->SetInputData(m_pPolyData);
  if (m_pPolyData->GetPointData()->GetScalars()) {
    m_pMapper->SetColorModeToDirectScalars();
    m_pMapper->SetScalarModeToUsePointData();
    m_pMapper->ScalarVisibilityOn();
  }
  m_pActor = vtkActor::New();
  m_pActor->SetMapper(m_pMapper);
  view->GetRenderer()->AddActor(m_pActor);
}
