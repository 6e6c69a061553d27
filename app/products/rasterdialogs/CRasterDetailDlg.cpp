// The raster-detail dialog of the overview mosaic.
#include "app/products/rasterdialogs/CRasterDetailDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "platform/tools/GRV_Profile.h"

namespace {
// The texts serve both as list entries and as stored values; after a renaming, a profile with the
// old text would match no entry.
const char* const kLevels[] = {"Low", "Medium", "High"};
}

CRasterDetailDlg::CRasterDetailDlg(QWidget* parent) : CDialog(parent) {
  setWindowTitle("Select raster detail");
  auto* group = new QGroupBox("Level", this);
  m_level = new QComboBox(group);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(m_level);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CRasterDetailDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CRasterDetailDlg::reject);
  setMinimumWidth(280);
}

// Returns the text as the profile holds it, without checking it against kLevels.
CString CRasterDetailDlg::StoredLevel() {
  char buffer[256] = {};
  GRV_GetUserProfileString("Raster", "resampleFactor", "Medium", buffer, sizeof(buffer));
  return buffer;
}

BOOL CRasterDetailDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_level->clear();
  for (const char* level : kLevels) m_level->addItem(level);
  // An unknown text gives index -1, which leaves nothing selected. Case counts, so a stored
  // "medium" does not select "Medium".
  m_level->setCurrentIndex(m_level->findText(QString::fromUtf8(StoredLevel().GetString()),
                                             Qt::MatchExactly | Qt::MatchCaseSensitive));
  return TRUE;
}

void CRasterDetailDlg::OnOK() {
  // With nothing selected the stored text is left alone instead of being replaced by an empty one,
  // and the dialog still ends with IDOK.
  if (m_level->currentIndex() >= 0)
    GRV_WriteUserProfileString("Raster", "resampleFactor", m_level->currentText().toUtf8().constData());
  CDialog::OnOK();
}

// The chosen level reaches the caller through the user profile, not through the return value.
BOOL RunRasterDetailDialog(QWidget* parent) {
  CRasterDetailDlg dialog(parent);
  return dialog.DoModal() == IDOK ? TRUE : FALSE;
}
