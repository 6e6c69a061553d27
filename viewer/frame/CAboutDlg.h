// The viewer's About box: the maker's mail and web links and the program's version.
#pragma once

#include <memory>

#include "platform/mfc-ui/CDialogEx.h"

namespace Ui {
class CIsmeraAboutDlg;
}

class CAboutDlg : public CDialogEx {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  ~CAboutDlg() override;

  // The version text shown ("Ver. 1.2.3": every "," of the version string becomes ".").
  static CString VersionText(const CString& version);

 protected:
  BOOL OnInitDialog() override;

 private:
  std::unique_ptr<Ui::CIsmeraAboutDlg> m_ui;
};
