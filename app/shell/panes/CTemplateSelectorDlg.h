// "Select template": a drop-down of the application's templates (map order, never "Holes",
// nothing chosen at first) from which the project tree pane takes a new template for an area.
// OK without a choice says "Select a template" and keeps the dialog open.
// User-interface thread only.
#pragma once

#include <memory>

#include "platform/mfc-ui/CDialog.h"
#include "platform/mfc/CString.h"

class QComboBox;

namespace Ui {
class CTemplateSelectorDlg;
}

class CTemplateSelectorDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CTemplateSelectorDlg(QWidget* parent = nullptr);
  ~CTemplateSelectorDlg() override;

  // The name chosen (after OK).
  CString GetTemplateName() const { return m_TemplateName; }
  QComboBox* GetList() const;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  std::unique_ptr<Ui::CTemplateSelectorDlg> m_ui;
  CString m_TemplateName;
};
