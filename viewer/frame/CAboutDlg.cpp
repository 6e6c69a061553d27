/*
 * Sets up the About box from its generated form and closes it through the button box. The
 * constructor handles what never changes, the layout, caption and logo, while OnInitDialog fills
 * in the links and the version. VersionText is static and touches no widget, so it works without a
 * dialog.
 */
#include "viewer/frame/CAboutDlg.h"

#include <QIcon>
#include <QLayout>

#include "platform/tools/GRV_System.h"
#include "ui_CAboutDlg.h"
#include "viewer/frame/ViewerResources.h"
#include "viewer/frame/ViewerSettings.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CDialogEx(parent), m_ui(std::make_unique<Ui::CIsmeraAboutDlg>()) {
  m_ui->setupUi(this);
  // The box takes the size its texts need (the wrapped description was cut at a fixed height).
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  // Comes before the first use of a ":/ismera" path, here the logo's.
  InitViewerResources();
  SetWindowText("About Ismera");
  m_ui->m_Logo->setPixmap(QIcon(":/ismera/icons/ismera.svg").pixmap(64, 64));
  connect(m_ui->m_Buttons, &QDialogButtonBox::accepted, this, &CAboutDlg::accept);
}

CAboutDlg::~CAboutDlg() = default;  // Ui::CIsmeraAboutDlg is complete here

CString CAboutDlg::VersionText(const CString& version) {
  CString dotted = version;
  dotted.Replace(',', '.');
  CString text;
  text.Format("Ver. %s", dotted.GetString());
  return text;
}

BOOL CAboutDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  // The link target carries the scheme, while the text shown is the bare address.
  CString mail;
  mail.Format("mailto:%s", kMakerMailAddress);
  m_ui->m_Mail->SetURL(mail);
  m_ui->m_Mail->SetWindowText(kMakerMailAddress);
  CString web;
  web.Format("https://%s", kMakerWebAddress);
  m_ui->m_Web->SetURL(web);
  m_ui->m_Web->SetWindowText(kMakerWebAddress);
  CString version, product;
  GRV_GetVersionInfo(nullptr, version, product);
  m_ui->m_Version->setText(QString::fromUtf8(VersionText(version).GetString()));
  return TRUE;
}
