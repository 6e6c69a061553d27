// The templates pane "Template" of a project frame: the application's reconstruction templates as
// a list of icons, with a toolbar to add a template (ID_ADD_TEMPLATE), remove the selected ones
// with their areas (ID_REMOVE_TEMPLATES), or remove them handing their areas to "Default"
// (ID_REMOVE_TEMPLATES_TO_DEFAULT). Choosing a template highlights its areas in the drawing and
// shows it in the properties pane. The pane makes sure the
// fixed templates "Default" and "Holes" exist (their files are written when missing), and makes
// the drawing layer of every template (TemplateRules). The templates belong to the application;
// the pane only lists them.
// User-interface thread only.
#pragma once

#include <vector>

#include "app/shell/panes/CViewList.h"
#include "platform/mfc-ui/CDockablePane.h"
#include "platform/mfc/CString.h"

class CLadrimoDoc;
class CReconstructionTemplate;
class QAction;
class QToolBar;

class CTemplateView : public CDockablePane {
  Q_OBJECT

 public:
  CTemplateView();
  ~CTemplateView() override;

  // The frame's project (null while it has none); the document's open, new and close set it.
  void SetDocument(CLadrimoDoc* document) { m_pDocument = document; }
  CLadrimoDoc* GetDocument() const { return m_pDocument; }

  void CreateTemplateLayers();
  // ID_ADD_TEMPLATE: asks for the name ("Enter new template name") and adds the template.
  void AddTemplate();
  // The template of the first selected item; null when none is selected.
  CReconstructionTemplate* GetSelectedTemplate() const;
  // Highlights the template's areas and shows it in the properties pane (needs a project).
  void ShowTemplate(CReconstructionTemplate* item);
  // The templates of the application in the map's order.
  void FillList();
  // After templates were added or removed in any project's pane: every open project gets the
  // layers of its new templates; every pane drops the items of templates that are gone and adds
  // the new ones at its end; a properties pane that showed a removed template shows "Default".
  static void FollowApplicationTemplates();
  void EnsureDefaultTemplate();
  void EnsureHolesTemplate();
  // ID_REMOVE_TEMPLATES and ID_REMOVE_TEMPLATES_TO_DEFAULT.
  void RemoveTemplates();
  void RemoveTemplatesToDefault();

  CViewList* GetList() const { return m_pList; }

 protected:
  int OnCreate() override;

 private:
  void CreateToolBar();
  void AppendItem(CReconstructionTemplate* item);
  // Drops the items of templates that are gone and appends the templates not listed yet.
  void FollowTemplates();
  std::vector<CString> SelectedNames() const;
  void AfterRemoval(bool purge);
  void OnItemChanged(QListWidgetItem* item);
  BOOL CanRemoveSelection() const;

  CViewList* m_pList = nullptr;
  QToolBar* m_pToolBar = nullptr;
  std::vector<QAction*> m_RemoveActions;
  CLadrimoDoc* m_pDocument = nullptr;
};
