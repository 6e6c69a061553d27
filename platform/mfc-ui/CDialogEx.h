// MFC's CDialogEx (a dialog with its own background colour and image); here the same as CDialog.
#pragma once

#include "platform/mfc-ui/CDialog.h"

class CDialogEx : public CDialog {
  Q_OBJECT

 public:
  using CDialog::CDialog;
};
