// The drawing view of a project: it hosts the drawing kit's window (a CCadCanvas) on the project's
// drawing, sized to the view, and turns the polyline the user has just drawn into an area or a
// hole: the templates pop up at the cursor (not "Holes"; holes mode takes "Holes" at once), the
// chosen template's command (its id, 100000 and up) asks for the name ("Enter new area name",
// default "%03d", lower-cased; invalid and used names are asked again) and makes the area on the
// template's layer, then rebuilds the project tree and saves the project.
//
// The drawing is fitted to the view when it opens, and again whenever the view is resized until
// the user first clicks or turns the wheel in it (the view gets its real size only once the
// frame is laid out and shown).
//
// Printing (57607 with the print dialog, 57608 to the default printer, 57609 preview) prints the
// drawing as the view shows it, fitted to the page.
// User-interface thread only.
#pragma once

#include <QMenu>
#include <QPointer>
#include <cstdint>

#include "platform/mfc-ui/CView.h"

class CCadCanvas;
class CProjectDocument;
class QPrinter;

class CLadrimoView : public CView {
  Q_OBJECT

 public:
  CLadrimoView();
  ~CLadrimoView() override;

  CProjectDocument* GetProjectDocument() const;
  // The kit's window (0 before the first update) and its widget.
  uint64_t GetDrawingWindow() const { return m_hWindow; }
  CCadCanvas* GetCanvas() const;

  void OnInitialUpdate() override;
  BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;

  // The popup of the templates for the polyline just drawn (at the cursor).
  void ShowTemplateMenu();
  QMenu* GetTemplateMenu() const { return m_pTemplateMenu; }
  // The command of a template (id 100000 and up): the area of the polyline just drawn.
  void OnTemplateCommand(UINT id);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Print(bool withDialog);
  void PrintPreview();
  void RenderDrawing(QPrinter& printer);

  uint64_t m_hWindow = 0;
  QPointer<QMenu> m_pTemplateMenu;
  bool m_FitOnResize = false;
};
