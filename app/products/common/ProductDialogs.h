// What the product dialogs share: their place on the screen, the keys their 3-D view keeps from
// VTK, and the one point cloud that a 3-D view shows.
// User-interface thread only.
#pragma once

#include <memory>

class CVtkWnd;
class QAbstractButton;
class QWidget;
class vtkActor;
class vtkPolyData;
class vtkPolyDataMapper;

// Moves the window to the top right corner of the screen (x = screen width - 2 - window width,
// y = 2), keeping its size.
void MoveToTopRightCorner(QWidget* window);

// Keeps VTK's own key bindings that would change or end the view (e, f, j, m, p, q, s, w in either
// case, and 3) away from the 3-D view: those keys get the window's default handling only.
void FilterInteractorKeys(CVtkWnd* view);

// The buttons of a run dialog with a 3-D view: Abort (its icons; a click sets *abortFlag to 1) and
// Reset View (its icons; a click resets the view); the view's interactor keys are filtered.
void ConnectRunButtons(QWidget* dialog, QAbstractButton* abort, QAbstractButton* resetView, CVtkWnd* view,
                       int* abortFlag);

// The check boxes of a run dialog at its start: "Update View" checked, "Save screenshots" unchecked
// and enabled only when a screenshot manager can take the captures.
void InitRunCheckBoxes(QAbstractButton* updateView, QAbstractButton* saveScreenshots, bool canCapture);

// The cloud a 3-D view shows: one polydata with its mapper and actor, replaced as a whole.
class CShownCloud {
 public:
  CShownCloud();
  ~CShownCloud();
  CShownCloud(const CShownCloud&) = delete;
  CShownCloud& operator=(const CShownCloud&) = delete;

  // Removes the shown cloud from the view (when one is shown) and releases it.
  void Clear(CVtkWnd* view);
  // Shows the polydata (taking its reference) as points coloured by its active scalars; the
  // caller resets the view.
  void Show(CVtkWnd* view, vtkPolyData* cloud);
  vtkPolyData* GetPolyData() const { return m_pPolyData.get(); }

 private:
  // Gives back the reference a VTK object was made with (the object's Delete).
  struct CVtkRelease {
    template <class T>
    void operator()(T* object) const {
      object->Delete();
    }
  };
  template <class T>
  using VtkOwned = std::unique_ptr<T, CVtkRelease>;

  // Released in the order actor, mapper, polydata (Clear).
  VtkOwned<vtkPolyData> m_pPolyData;
  VtkOwned<vtkPolyDataMapper> m_pMapper;
  VtkOwned<vtkActor> m_pActor;
};
