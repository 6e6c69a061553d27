// The small dialog that asks for one value as text (a name, an interval, a thread count).
// OK takes the edited text as the value; Cancel restores the value the dialog started with.
#pragma once

#include <memory>

#include "platform/mfc-ui/CDialog.h"
#include "platform/mfc/CString.h"

namespace Ui {
class CInputValueDlg;
}

class CInputValueDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CInputValueDlg(const CString& value, QWidget* parent = nullptr);
  // The number as "%f" (0.5 shows as 0.500000).
  explicit CInputValueDlg(double value, QWidget* parent = nullptr);
  // The number as "%d".
  explicit CInputValueDlg(int value, QWidget* parent = nullptr);
  ~CInputValueDlg() override;

  CString GetValue() const { return m_Value; }
  const CString& GetInitialValue() const { return m_InitialValue; }

  // The window's caption; callers set it before DoModal (empty: no caption).
  CString m_Caption;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  std::unique_ptr<Ui::CInputValueDlg> m_ui;
  CString m_Value;
  CString m_InitialValue;
};
