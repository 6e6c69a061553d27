/*
 * Ends with a different code for each button, so the choice travels only in DoModal's return value
 * and nothing is stored in the dialog.
 */
#include "app/products/common/CPreviousReconstructionDlg.h"

#include "app/products/common/ProductIcons.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "ui_CPreviousReconstructionDlg.h"

CPreviousReconstructionDlg::CPreviousReconstructionDlg(QWidget* parent)
    : CDialog(parent), m_ui(std::make_unique<Ui::CPreviousReconstructionDlg>()) {
  m_ui->setupUi(this);
  SetHoverIcons(m_ui->m_Delete, ProductIcon("delete-proceed"), ProductHoverIcon("delete-proceed"));
  SetHoverIcons(m_ui->m_Skip, ProductIcon("skip-present"), ProductHoverIcon("skip-present"));
  SetHoverIcons(m_ui->m_Cancel, ProductIcon("cancel"), ProductHoverIcon("cancel"));
  // The codes 10 and 20 differ from IDCANCEL, 2, so a caller can tell both choices from a closed
  // window.
  connect(m_ui->m_Delete, &QPushButton::clicked, this, [this] { EndDialog(kDeleteAndProceed); });
  connect(m_ui->m_Skip, &QPushButton::clicked, this, [this] { EndDialog(kSkipIfPresent); });
  connect(m_ui->m_Cancel, &QPushButton::clicked, this, [this] { EndDialog(IDCANCEL); });
}

CPreviousReconstructionDlg::~CPreviousReconstructionDlg() = default;

BOOL CPreviousReconstructionDlg::OnInitDialog() {
  // Fits the window to its contents, now that the constructor has set the icons.
  adjustSize();
  return TRUE;
}

// These pointers belong to the form and are valid only while the dialog lives.
QAbstractButton* CPreviousReconstructionDlg::DeleteButton() const { return m_ui->m_Delete; }
QAbstractButton* CPreviousReconstructionDlg::SkipButton() const { return m_ui->m_Skip; }
QAbstractButton* CPreviousReconstructionDlg::CancelButton() const { return m_ui->m_Cancel; }
