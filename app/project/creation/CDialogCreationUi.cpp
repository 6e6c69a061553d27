/*
 * Runs the two dialogs modally and turns IDOK into TRUE; a cancelled new-project dialog leaves the
 * choice untouched, while a cancelled coordinate-system dialog may already have changed the
 * document, because it applies selections as they are made.
 */
#include "app/project/creation/CDialogCreationUi.h"

#include "app/project/creation/CGeoProjectionDlg.h"
#include "app/project/creation/CNewProjectDlg.h"

CDialogCreationUi::CDialogCreationUi(QWidget* parent, AttachFunction attach)
    : m_pParent(parent), m_Attach(std::move(attach)) {}

BOOL CDialogCreationUi::AskNewProject(CNewProjectChoice& choice) {
  CNewProjectDlg dialog(m_pParent);
  if (dialog.DoModal() != IDOK) return FALSE;
  dialog.TakeChoice(choice);
  return TRUE;
}

BOOL CDialogCreationUi::ConfirmCoordinateSystem(CLadrimoDoc& document, const Wml::Point3<double>& centre) {
  CGeoProjectionDlg dialog(&document, centre, m_pParent);
  return dialog.DoModal() == IDOK ? TRUE : FALSE;
}

BOOL CDialogCreationUi::AttachWindow(CLadrimoDoc& document) { return m_Attach ? m_Attach(document) : TRUE; }
