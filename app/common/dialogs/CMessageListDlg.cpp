/*
 * Shows a message above a list and ends with the code of the clicked button: the constructor ties
 * each button to EndDialog, and OnInitDialog fills in the texts and hides the buttons that are not
 * wanted.
 */
#include "app/common/dialogs/CMessageListDlg.h"

#include "ui_CMessageListDlg.h"

CMessageListDlg::CMessageListDlg(const CString& message, const std::vector<CString>& lines, int showCancel,
                                 QWidget* parent)
    : CDialogEx(parent),
      m_ui(std::make_unique<Ui::CMessageListDlg>()),
      m_Message(message),
      m_Lines(lines),
      m_ShowCancel(showCancel ? TRUE : FALSE) {
  m_ui->setupUi(this);
  connect(m_ui->m_Yes, &QPushButton::clicked, this, [this] { EndDialog(IDYES); });
  connect(m_ui->m_No, &QPushButton::clicked, this, [this] { EndDialog(IDNO); });
  connect(m_ui->m_Cancel, &QPushButton::clicked, this, [this] { EndDialog(IDCANCEL); });
}

CMessageListDlg::~CMessageListDlg() = default;

BOOL CMessageListDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  m_ui->m_Message->setText(QString::fromUtf8(m_Message.GetString()));
  // Keeps the lines from appearing twice when the same dialog is initialised again.
  m_ui->m_List->clear();
  for (const CString& line : m_Lines) m_ui->m_List->addItem(QString::fromUtf8(line.GetString()));
  m_ui->m_Yes->setVisible(m_ShowYes != FALSE);
  m_ui->m_No->setVisible(m_ShowNo != FALSE);
  // Only this button varies in practice, since the other two flags keep their TRUE defaults.
  m_ui->m_Cancel->setVisible(m_ShowCancel != FALSE);
  return TRUE;
}
