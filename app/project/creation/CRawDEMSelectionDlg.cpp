/*
 * Offers the sources of a raw DEM in a list and turns the chosen entry into the code and text that
 * the caller reads after DoModal. The code travels as the entry's item data, so it depends neither
 * on the position nor on the wording: the second entry, for example, gives 2. A refused OK leaves
 * both results as they were.
 */
#include "app/project/creation/CRawDEMSelectionDlg.h"

#include "app/project/creation/DialogSupport.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "ui_CRawDEMSelectionDlg.h"

CRawDEMSelectionDlg::CRawDEMSelectionDlg(QWidget* parent)
    : CDialog(parent), m_ui(std::make_unique<Ui::CRawDEMSelectionDlg>()) {
  m_ui->setupUi(this);
  SetOkCancelIcons(m_ui->m_OK, m_ui->m_Cancel);
  connect(m_ui->m_OK, &QPushButton::clicked, this, &CRawDEMSelectionDlg::accept);
  connect(m_ui->m_Cancel, &QPushButton::clicked, this, &CRawDEMSelectionDlg::reject);
}

CRawDEMSelectionDlg::~CRawDEMSelectionDlg() = default;

BOOL CRawDEMSelectionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The list offers its entries in this order, whatever choice the caller preset.
  m_ui->m_DEMList->clear();
  m_ui->m_DEMList->addItem("No Reference Surface Available", 0);
  m_ui->m_DEMList->addItem("Gamrel Tie-Points", 2);
  m_ui->m_DEMList->addItem("Use Reference Surface", 1);
  m_ui->m_DEMList->setCurrentIndex(0);
  return TRUE;
}

void CRawDEMSelectionDlg::OnOK() {
  const int selected = m_ui->m_DEMList->currentIndex();
  if (selected < 0) {
    AfxMessageBox("Select Raw DEM!", MB_OK);
    return;
  }
  m_Choice = m_ui->m_DEMList->itemData(selected).toInt();
  // For choices 0 and 2 the text keeps what it held before.
  if (m_Choice == 1) m_ChoiceText = ToCString(m_ui->m_DEMList->itemText(selected));
  CDialog::OnOK();
}
