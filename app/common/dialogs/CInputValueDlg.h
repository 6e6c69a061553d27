// The small dialog that asks for one value as text (a name, an interval, a thread count).
// The caption is the question: the window's title and a text above the value, which is followed
// by its unit when it has one. OK takes the edited text as the value; Cancel restores the value
// the dialog started with.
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

  // The question, as the window's caption and above the value; callers set it before DoModal
  // (empty: none).
  CString m_Caption;
  // The value's unit, shown after it ("m", "s"; empty: none).
  CString m_Unit;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  std::unique_ptr<Ui::CInputValueDlg> m_ui;
  CString m_Value;
  CString m_InitialValue;
};
