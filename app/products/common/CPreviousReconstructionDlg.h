// "Previous Data Found": asks what a product run does with the results of an earlier run. Its
// result is the whole interface: kDeleteAndProceed (10), kSkipIfPresent (20) or IDCANCEL (2, also
// for Escape and the close box).
#pragma once

#include <memory>

#include "platform/mfc-ui/CDialog.h"

namespace Ui {
class CPreviousReconstructionDlg;
}

class CPreviousReconstructionDlg : public CDialog {
  Q_OBJECT

 public:
  static constexpr int kDeleteAndProceed = 10;
  static constexpr int kSkipIfPresent = 20;

  explicit CPreviousReconstructionDlg(QWidget* parent = nullptr);
  ~CPreviousReconstructionDlg() override;

  // The buttons, for tests that click them.
  class QAbstractButton* DeleteButton() const;
  QAbstractButton* SkipButton() const;
  QAbstractButton* CancelButton() const;

 protected:
  BOOL OnInitDialog() override;

 private:
  std::unique_ptr<Ui::CPreviousReconstructionDlg> m_ui;
};
