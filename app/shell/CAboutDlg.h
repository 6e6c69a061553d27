// The About box of Ladrimo: the program's version and links to the maker's mail and web site.
#pragma once

#include <memory>

#include "platform/mfc-ui/CDialog.h"

namespace Ui {
class CAboutDlg;
}

class CAboutDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  ~CAboutDlg() override;

 protected:
  BOOL OnInitDialog() override;

 private:
  std::unique_ptr<Ui::CAboutDlg> m_ui;
};
