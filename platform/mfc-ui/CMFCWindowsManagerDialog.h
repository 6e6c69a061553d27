// The windows dialog of the MDI frame ("&Windows..."): the open document windows in a list, to
// activate or close them.
#pragma once

#include "platform/mfc-ui/CDialog.h"

class CMDIFrameWndEx;
class QListWidget;

class CMFCWindowsManagerDialog : public CDialog {
  Q_OBJECT

 public:
  explicit CMFCWindowsManagerDialog(CMDIFrameWndEx* frame);

 protected:
  BOOL OnInitDialog() override;

 private:
  void Fill();
  void ActivateSelected();
  void CloseSelected();

  CMDIFrameWndEx* m_frame;
  QListWidget* m_list;
};
