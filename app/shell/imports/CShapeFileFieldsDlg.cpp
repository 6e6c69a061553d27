/*
 * Asks the user to pick one name from a list the caller supplies. SetFields keeps just a pointer,
 * so the array has to stay alive until OnInitDialog, run by DoModal, has copied the names into the
 * combo box. The signals of the button box lead through accept to OnOK, which refuses an empty
 * selection and otherwise puts the name into both m_FieldName and the profile. GetFieldName then
 * gives the caller the name once DoModal has returned.
 */
#include "app/shell/imports/CShapeFileFieldsDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/tools/GRV_Profile.h"

namespace {

constexpr const char* kSection = "Tiles";
constexpr const char* kKey = "SHPField";

}  // namespace

CShapeFileFieldsDlg::CShapeFileFieldsDlg(QWidget* parent) : CDialog(parent) {
  setWindowTitle("Select ShapeFile area name field");
  auto* label = new QLabel("Attribute whose values name the imported areas:", this);
  m_List = new QComboBox(this);
  m_List->setMinimumWidth(280);
  m_Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(m_List);
  layout->addStretch();
  layout->addWidget(m_Buttons);
  connect(m_Buttons, &QDialogButtonBox::accepted, this, &CShapeFileFieldsDlg::accept);
  connect(m_Buttons, &QDialogButtonBox::rejected, this, &CShapeFileFieldsDlg::reject);
}

BOOL CShapeFileFieldsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  QStringList names;
  if (m_pFields) {
    for (const CString& field : *m_pFields) names << QString::fromUtf8(field.GetString());
  }
  // The order is by character code and so respects case: "Zone" comes before "area".
  names.sort();
  m_List->clear();
  // Qt selects the first entry when an empty combo box is filled, so the index has to be set after
  // this, also when nothing is to be selected.
  m_List->addItems(names);
  char stored[256] = {};
  GRV_GetUserProfileString(kSection, kKey, "", stored, sizeof stored);
  // The entry that matches exactly, or none.
  m_List->setCurrentIndex(*stored ? m_List->findText(QString::fromUtf8(stored), Qt::MatchExactly) : -1);
  return TRUE;
}

void CShapeFileFieldsDlg::OnOK() {
  // The index is also -1 when there were no names to offer, so such a dialog cannot be confirmed
  // with OK.
  if (m_List->currentIndex() < 0) {
    AfxMessageBox("Select a tile field before!", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // UTF-8 is what OnInitDialog decodes from, so a name with accents finds its entry again next
  // time.
  m_FieldName = m_List->currentText().toUtf8().constData();
  GRV_WriteUserProfileString(kSection, kKey, m_FieldName);
  CDialog::OnOK();
}
