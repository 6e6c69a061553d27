// The properties pane's grid of an area: its name, template, type, enabled state and surface, in
// one group "General". It only shows: nothing chosen or typed is written back to the area.
// User-interface thread only.
#pragma once

#include "app/shell/panes/CBasePropertyGrid.h"
#include "platform/mfc/CString.h"

class CAreaPropertyGrid : public CBasePropertyGrid {
 public:
  CAreaPropertyGrid();

  void LoadFromObject(CObject* object) override;
  void Enable(BOOL enable) override;
  LRESULT OnPropertyChanged(WPARAM wParam, CMFCPropertyGridProperty* property) override;
  void Rebuild() override;
  void ResetToDefaults() override {}
  void BuildProperties() override;
  // Accepted and ignored, as the Windows design has it.
  virtual void SetTemplateName(CString name) { (void)name; }
};
