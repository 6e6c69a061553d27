// The one interface of the properties pane's grids (the template grid and the area grid), through
// which the pane switches between them and forwards the grid control's change notifications.
// User-interface thread only.
#pragma once

#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/mfc/MfcTypes.h"

class CMFCPropertyGridCtrl;
class CMFCPropertyGridProperty;
class CObject;
class CPropertiesWnd;

class IBasePropertyGrid {
 public:
  virtual ~IBasePropertyGrid() = default;

  // Shows the object (a template, an area); nothing when it is not of the grid's type.
  virtual void LoadFromObject(CObject* object) = 0;
  // Enables or disables every value property and allows or forbids editing it.
  virtual void Enable(BOOL enable) = 0;
  // A value the user changed: 0 accepted or ignored, -1 refused.
  virtual LRESULT OnPropertyChanged(WPARAM wParam, CMFCPropertyGridProperty* property) = 0;
  // Adds the grid's groups to the control (null: the owner pane's control).
  virtual void AddToGrid(CMFCPropertyGridCtrl* grid) = 0;
  virtual void Rebuild() = 0;
  // Resets the shown object to the default values.
  virtual void ResetToDefaults() = 0;
  // Stores the owner pane and, when not null, adds the groups to its control.
  virtual void SetOwner(CPropertiesWnd* owner) = 0;
  // Shows or hides the grid's groups with their properties.
  virtual void Show(BOOL show) = 0;
  // Creates the groups and properties.
  virtual void BuildProperties() = 0;
};
