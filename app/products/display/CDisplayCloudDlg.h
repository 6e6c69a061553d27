// The 3-D model window of a project frame: a modeless window that shows, as coloured points, the
// cloud tiles of the project's first area that lie in the part of the drawing on screen, thinned to
// a point budget of 4 points per client pixel. The drawing view refreshes it after each view change
// (ShowCloudsInView). The frame creates it hidden and toggles it.
//
// It holds one cloud at a time (it owns the polydata it is given and releases it on the next
// display or when it is destroyed). The "Representation:" box offers the one representation the
// window has, points.
// User-interface thread only.
#pragma once

#include <memory>

#include "app/products/common/ProductDialogs.h"
#include "platform/mfc-ui/CDialog.h"

namespace Ui {
class CDisplayCloudDlg;
}

class CLadrimoDoc;
class CVtkWnd;
class vtkPolyData;

class CDisplayCloudDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CDisplayCloudDlg(QWidget* parent = nullptr);
  ~CDisplayCloudDlg() override;

  // Shows the polydata (the window takes it over), resets the camera and renders; 0 for null.
  int ShowCloudPolyData(vtkPolyData* cloud);
  // Releases the shown cloud.
  void ClearCloudActors();

  bool IsReady() const { return m_Ready; }
  CVtkWnd* GetDisplay() const;
  vtkPolyData* GetShownCloud() const { return m_ShownCloud.GetPolyData(); }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  std::unique_ptr<Ui::CDisplayCloudDlg> m_ui;
  CShownCloud m_ShownCloud;
  bool m_Ready = false;
};

// The window of the project frame created last (the frame registers it), or null.
CDisplayCloudDlg* GetLastCloudDisplay();

// After a change of the drawing's view: shows the first area's cloud tiles (*.cloud in its area
// folder, listed once) that lie in the drawing window's visible extent, in the 3-D model window of
// the document's frame. Nothing when the registered window is hidden or the project has no area;
// the window keeps its content when no tile is in view or the first one cannot be read.
void ShowCloudsInView(CLadrimoDoc& document, uint64_t drawing);
