// "Raw DEM Selection": which surface serves as the raw DEM of a project imported from Gamrel:
// none (choice 0), the tie points of the imported project (2) or the reference surface (1).
// The caller sets m_Choice (the Gamrel import presets 2), runs DoModal and, after IDOK, reads the
// choice and, for choice 1, its text "Use Reference Surface".
#pragma once

#include <memory>

#include "platform/mfc-ui/CDialog.h"
#include "platform/mfc/CString.h"

namespace Ui {
class CRawDEMSelectionDlg;
}

class CRawDEMSelectionDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CRawDEMSelectionDlg(QWidget* parent = nullptr);
  ~CRawDEMSelectionDlg() override;

  int m_Choice = 0;
  CString m_ChoiceText;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  std::unique_ptr<Ui::CRawDEMSelectionDlg> m_ui;
};
