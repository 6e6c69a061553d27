/*
 * Keeps a value as text from construction to result: the number constructors format it and
 * delegate to the text one, OnInitDialog copies it into the edit field, and OnOK reads it back as
 * UTF-8. The text is returned as typed, so turning it into a number is left to the caller.
 */
#include "app/common/dialogs/CInputValueDlg.h"

#include "ui_CInputValueDlg.h"

namespace {

CString Formatted(const char* format, double value) {
  CString text;
  text.Format(format, value);
  return text;
}

CString Formatted(const char* format, int value) {
  CString text;
  text.Format(format, value);
  return text;
}

}  // namespace

CInputValueDlg::CInputValueDlg(const CString& value, QWidget* parent)
    : CDialog(parent), m_ui(std::make_unique<Ui::CInputValueDlg>()), m_Value(value), m_InitialValue(value) {
  m_ui->setupUi(this);
  connect(m_ui->m_Buttons, &QDialogButtonBox::accepted, this, &CInputValueDlg::accept);
  connect(m_ui->m_Buttons, &QDialogButtonBox::rejected, this, &CInputValueDlg::reject);
}

CInputValueDlg::CInputValueDlg(double value, QWidget* parent)
    : CInputValueDlg(Formatted("%f", value), parent) {}

CInputValueDlg::CInputValueDlg(int value, QWidget* parent) : CInputValueDlg(Formatted("%d", value), parent) {}

CInputValueDlg::~CInputValueDlg() = default;

BOOL CInputValueDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_Caption.IsEmpty()) SetWindowText(m_Caption);
  m_ui->m_Question->setText(QString::fromUtf8(m_Caption.GetString()));
  m_ui->m_Question->setVisible(!m_Caption.IsEmpty());
  m_ui->m_Unit->setText(QString::fromUtf8(m_Unit.GetString()));
  m_ui->m_Unit->setVisible(!m_Unit.IsEmpty());
  m_ui->m_Edit->setText(QString::fromUtf8(m_Value.GetString()));
  // With everything selected, the first key typed replaces the old value.
  m_ui->m_Edit->selectAll();
  m_ui->m_Edit->setFocus();
  return TRUE;
}

void CInputValueDlg::OnOK() {
  m_Value = m_ui->m_Edit->text().toUtf8().constData();
  CDialog::OnOK();
}

void CInputValueDlg::OnCancel() {
  // Matters after an earlier OK: a later run that is cancelled goes back to the constructor's
  // value, not to the last accepted one.
  m_Value = m_InitialValue;
  CDialog::OnCancel();
}
