// The raster window of a project frame: an empty modeless window ("Image View - ...") that the
// frame's command shows and hides; closing it (Escape or the close box) only hides it.
#pragma once

#include "platform/mfc-ui/CDialog.h"

class CFloatingOverviewDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CFloatingOverviewDlg(QWidget* parent = nullptr);

 protected:
  void OnCancel() override;
};
