// The properties pane's grid of a reconstruction template: four groups ("General",
// "Reconstruction's partition", "Image selection's parameters", "Matching") of its parameters.
// Accepted edits go straight into the template selected in the templates pane (the template
// files are written when the project is saved or closed); the rules are TemplatePropertyRules.
// "Default" and "Holes" are shown disabled and refuse every edit; "Template Name" is never edited.
// A new colour recolours every area of the template at once.
// User-interface thread only.
#pragma once

#include "app/shell/panes/CBasePropertyGrid.h"

class CMFCPropertyGridColorProperty;
class CReconstructionTemplate;

class CTemplatePropertyGrid : public CBasePropertyGrid {
 public:
  CTemplatePropertyGrid();

  void LoadFromObject(CObject* object) override;
  void Enable(BOOL enable) override;
  LRESULT OnPropertyChanged(WPARAM wParam, CMFCPropertyGridProperty* property) override;
  void Rebuild() override;
  void ResetToDefaults() override;
  void BuildProperties() override;

  // Shows "Default" in place of a template that is no longer among the application's templates
  // (removed in a project's templates pane); disabled when "Default" is gone too.
  void FollowApplicationTemplates();

 private:
  LRESULT OnColorChanged(CReconstructionTemplate& target);

  CMFCPropertyGridColorProperty* m_pColor = nullptr;
};
