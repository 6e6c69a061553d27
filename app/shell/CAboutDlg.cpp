/*
 * Fills the About box in two stages. The constructor builds the widgets, caption and logo, and
 * OnInitDialog adds the links and the version when the dialog is about to show. The accepted
 * signal of the button box is wired to accept, which closes the dialog.
 */
#include "app/shell/CAboutDlg.h"

#include <QIcon>

#include "app/shell/LadrimoResources.h"
#include "app/shell/LadrimoSettings.h"
#include "platform/tools/GRV_System.h"
#include "ui_CAboutDlg.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CDialog(parent), m_ui(std::make_unique<Ui::CAboutDlg>()) {
  m_ui->setupUi(this);
  InitLadrimoResources();
  CString caption;
  caption.Format("About - %s - %s", ladrimo::kMakerName, ladrimo::kMakerWebAddress);
  SetWindowText(caption);
  m_ui->m_Logo->setPixmap(QIcon(":/ladrimo/icons/ladrimo.svg").pixmap(64, 64));
  connect(m_ui->m_Buttons, &QDialogButtonBox::accepted, this, &CAboutDlg::accept);
}

// Defaulted here and not in the header, because the unique_ptr needs the complete Ui::CAboutDlg to
// delete it.
CAboutDlg::~CAboutDlg() = default;

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CString mail;
  mail.Format("mailto:%s", ladrimo::kSupportMailAddress);
  m_ui->m_Mail->SetURL(mail);
  m_ui->m_Web->SetURL(ladrimo::kMakerWebLink);
  m_ui->m_Web->SetWindowText(ladrimo::kMakerWebAddress);
  CString version;
  CString product;
  GRV_GetVersionInfo(nullptr, version, product);
  // A version that comes with commas is shown with points: "1,2,3" becomes "Ver. 1.2.3".
  version.Replace(',', '.');
  CString text;
  text.Format("Ver. %s", version.GetString());
  m_ui->m_Version->setText(QString::fromUtf8(text.GetString()));
  return TRUE;
}
