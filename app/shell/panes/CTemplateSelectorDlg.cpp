/*
 * Fills a drop-down from the application's template map and hands back the chosen name as text,
 * not as a pointer to the template. The name is stored only when OK is accepted with a choice
 * made.
 */
#include "app/shell/panes/CTemplateSelectorDlg.h"

#include "app/project/CLadrimoAppModel.h"
#include "app/shell/panes/TemplateRules.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "ui_CTemplateSelectorDlg.h"

CTemplateSelectorDlg::CTemplateSelectorDlg(QWidget* parent)
    : CDialog(parent), m_ui(std::make_unique<Ui::CTemplateSelectorDlg>()) {
  m_ui->setupUi(this);
  connect(m_ui->m_Buttons, &QDialogButtonBox::accepted, this, &CTemplateSelectorDlg::accept);
  connect(m_ui->m_Buttons, &QDialogButtonBox::rejected, this, &CTemplateSelectorDlg::reject);
}

CTemplateSelectorDlg::~CTemplateSelectorDlg() = default;

QComboBox* CTemplateSelectorDlg::GetList() const { return m_ui->m_Templates; }

BOOL CTemplateSelectorDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_ui->m_Templates->clear();
  if (CLadrimoAppModel* app = CLadrimoAppModel::GetCurrent()) {
    for (auto* pair = app->m_Templates.PGetFirstAssoc(); pair; pair = app->m_Templates.PGetNextAssoc(pair)) {
      if (pair->key != kHolesTemplate) m_ui->m_Templates->addItem(QString::fromUtf8(pair->key));
    }
  }
  // Qt makes the first item current when it is added to an empty combo box, so the choice is
  // cleared after filling.
  m_ui->m_Templates->setCurrentIndex(-1);
  return TRUE;
}

void CTemplateSelectorDlg::OnOK() {
  if (m_ui->m_Templates->currentIndex() < 0) {
    AfxMessageBox("Select a template", MB_OK | MB_ICONINFORMATION);
    return;
  }
  // Stored before the base class handles OK, so the name is ready for the caller afterwards.
  m_TemplateName = m_ui->m_Templates->currentText().toUtf8().constData();
  CDialog::OnOK();
}
