/*
 * Lets the user choose the folder of SRTM tiles and stores it in the user profile. A folder meets
 * two different checks: picking one lists the tiles that GDAL opens and warns when there are none,
 * while OK asks only for a *.tif file name. Both work on the folder field, which is filled from
 * the profile when the dialog starts.
 */
#include "app/project/creation/CSRTMSourceDlg.h"

#include <gdal_priv.h>

#include "app/project/FolderFiles.h"
#include "app/project/ProfileText.h"
#include "app/project/ReferenceSurface.h"
#include "app/project/creation/DialogSupport.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/tools/GRV_Profile.h"
#include "platform/tools/LocalPaths.h"
#include "platform/tools/qt/GRV_Dialogs.h"
#include "ui_CSRTMSourceDlg.h"

namespace fs = std::filesystem;

CSRTMSourceDlg::CSRTMSourceDlg(QWidget* parent)
    : CDialog(parent), m_ui(std::make_unique<Ui::CSRTMSourceDlg>()) {
  m_ui->setupUi(this);
  SetOkCancelIcons(m_ui->m_OK, m_ui->m_Cancel);
  connect(m_ui->m_OK, &QPushButton::clicked, this, &CSRTMSourceDlg::accept);
  connect(m_ui->m_Cancel, &QPushButton::clicked, this, &CSRTMSourceDlg::reject);
  connect(m_ui->m_PickFolder, &QPushButton::clicked, this, &CSRTMSourceDlg::OnPickFolder);
}

CSRTMSourceDlg::~CSRTMSourceDlg() = default;

BOOL CSRTMSourceDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_ui->m_Folder->setText(ToQString(GetProfileText(kSrtmSection, kSrtmFolderKey, DefaultSrtmFolder())));
  // The program reads tiles from the folder only (it never reaches the network): a checked remote
  // source would grey out the one setting that works.
  m_ui->m_UseRemote->setChecked(false);
  m_ui->m_UseRemote->setEnabled(false);
  m_ui->m_UseRemote->setToolTip("The tiles are read from the folder above");
  // The list stays empty until a folder is picked, even when the field already shows a stored one.
  m_ui->m_Tiles->clear();
  return TRUE;
}

CString CSRTMSourceDlg::Folder() const { return ToCString(m_ui->m_Folder->text().trimmed()); }

int CSRTMSourceDlg::ListReadableTiles(const CString& folder) {
  m_ui->m_Tiles->clear();
  for (const fs::path& file : FindMatchingFiles(folder.ToStdString(), "*.tif")) {
    // The file is opened only as a test: the temporary owner closes the dataset again at the end
    // of this statement.
    if (!GDALDatasetUniquePtr(OpenLocalRaster(file.c_str()))) continue;
    m_ui->m_Tiles->addItem(QString::fromStdString(file.filename().string()));
  }
  return m_ui->m_Tiles->count();
}

void CSRTMSourceDlg::OnPickFolder() {
  const CString folder = GRV_PickFolderPath("Select SRTM folder", Folder(), this);
  if (folder.IsEmpty()) return;
  // The field takes the picked folder before its tiles are checked, so the folder stays there
  // after the warning too.
  m_ui->m_Folder->setText(ToQString(folder));
  if (ListReadableTiles(folder) == 0) {
    AfxMessageBox("No valid SRTM dataset found inside selected folder!", MB_OK | MB_ICONWARNING);
  }
}

void CSRTMSourceDlg::OnOK() {
  GRV_WriteUserProfileString(kSrtmSection, kSrtmRemoteKey, "0");
  // Any *.tif file counts here; the search at creation skips the tiles it cannot use.
  const CString folder = Folder();
  if (folder.IsEmpty() || FindMatchingFiles(folder.ToStdString(), "*.tif").empty()) {
    AfxMessageBox("Please select a valid SRTM folder!", MB_OK | MB_ICONINFORMATION);
    return;
  }
  // Reached only after the check above, so a refused OK leaves the stored folder as it was.
  GRV_WriteUserProfileString(kSrtmSection, kSrtmFolderKey, folder);
  CDialog::OnOK();
}
