// Project creation as the application runs it: the new-project dialog and the coordinate-system
// dialog answer its questions, and the project's window (the shell's) takes the new project.
//
//   CDialogCreationUi ui(mainFrame, [frame](CLadrimoDoc& document) { return frame->Attach(document); });
//   CProjectCreation(document, ui, mainFrame->GetProgressBar()).Run();
#pragma once

#include <functional>

#include "app/project/creation/CProjectCreation.h"

class QWidget;

class CDialogCreationUi : public CProjectCreationUi {
 public:
  using AttachFunction = std::function<BOOL(CLadrimoDoc& document)>;

  // parent owns the dialogs' windows (may be null); attach hands the project to its window (may
  // be empty: the project then has no window to attach to, which is not a failure).
  explicit CDialogCreationUi(QWidget* parent = nullptr, AttachFunction attach = {});

  BOOL AskNewProject(CNewProjectChoice& choice) override;
  BOOL ConfirmCoordinateSystem(CLadrimoDoc& document, const Wml::Point3<double>& centre) override;
  BOOL AttachWindow(CLadrimoDoc& document) override;

 private:
  QWidget* m_pParent;
  AttachFunction m_Attach;
};
