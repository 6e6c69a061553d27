// A question over a list of lines ("Unable to find following images. ..." with the missing
// images) with Yes and No, and Cancel only when asked. DoModal returns IDYES, IDNO or IDCANCEL;
// without the Cancel button only the window's close box (or Escape) gives IDCANCEL.
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc-ui/CDialogEx.h"
#include "platform/mfc/CString.h"

namespace Ui {
class CMessageListDlg;
}

class CMessageListDlg : public CDialogEx {
  Q_OBJECT

 public:
  CMessageListDlg(const CString& message, const std::vector<CString>& lines, int showCancel,
                  QWidget* parent = nullptr);
  ~CMessageListDlg() override;

 protected:
  BOOL OnInitDialog() override;

 private:
  std::unique_ptr<Ui::CMessageListDlg> m_ui;
  CString m_Message;
  std::vector<CString> m_Lines;
  BOOL m_ShowYes = TRUE;
  BOOL m_ShowNo = TRUE;
  BOOL m_ShowCancel;
};
