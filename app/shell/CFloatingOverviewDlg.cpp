/*
 * Sets up a modeless window of 480 by 360 pixels and turns cancelling into hiding, so the same
 * object can be shown again.
 */
#include "app/shell/CFloatingOverviewDlg.h"

#include "app/shell/LadrimoSettings.h"
#include "platform/mfc-ui/core/WindowConstants.h"

CFloatingOverviewDlg::CFloatingOverviewDlg(QWidget* parent) : CDialog(parent) {
  CString caption;
  caption.Format("Image View - %s - %s", ladrimo::kMakerName, ladrimo::kMakerWebAddress);
  SetWindowText(caption);
  setModal(false);
  resize(480, 360);
}

void CFloatingOverviewDlg::OnCancel() { ShowWindow(SW_HIDE); }
