// The new-project dialog's share of the passport store: the passport list and the buttons
// "Import", "Fill New", "Delete" and "Info".
#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/project/creation/CNewProjectDlg.h"
#include "app/project/creation/COpenCVPassportDlg.h"
#include "app/project/creation/DialogSupport.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "ui_CNewProjectDlg.h"

// Rebuilds the list from the store. The satellite entry is no stored passport and is added here,
// so the count returned is at least 1.
int CNewProjectDlg::FillPassportList() {
  std::vector<CString> entries = m_Store.List();
  entries.push_back(CPassportStore::kSatelliteEntry);
  // The list sorts its entries.
  std::sort(entries.begin(), entries.end(),
            [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
  m_ui->m_Passport->clear();
  for (const CString& entry : entries) m_ui->m_Passport->addItem(ToQString(entry));
  // Qt makes the first item added to an empty drop-down current; -1 ensures that no passport
  // counts as chosen until the user picks one.
  m_ui->m_Passport->setCurrentIndex(-1);
  return m_ui->m_Passport->count();
}

// The caller owns the passport returned; null means that it could not be loaded.
CCameraPassport* CNewProjectDlg::LoadPassport(const CString& entry) const { return m_Store.Load(entry); }

// An empty string stands for "nothing chosen", and the handlers below test for it.
CString CNewProjectDlg::ChosenPassportEntry() const {
  return m_ui->m_Passport->currentIndex() < 0 ? CString() : ToCString(m_ui->m_Passport->currentText());
}

// The state before any passport choice: no orientations, no images.
void CNewProjectDlg::ReturnToNoPassport() {
  m_ui->m_Passport->setCurrentIndex(-1);
  m_ui->m_OrientationFile->clear();
  m_ui->m_OrientationFile->setEnabled(false);
  m_ui->m_ChooseOrientations->setEnabled(false);
  OnRemoveAllImages();
  m_ui->m_AddImages->setEnabled(false);
  m_ui->m_OK->setEnabled(false);
}

// A satellite entry opens the way to adding images at once, since those images bring their own RPC
// record. Any other passport first needs an orientation file, and OnOrientationFile then enables
// m_AddImages.
void CNewProjectDlg::OnPassportChosen() {
  const CString entry = ChosenPassportEntry();
  if (entry.IsEmpty()) {
    m_ui->m_OK->setEnabled(false);
    return;
  }
  if (entry == CPassportStore::kSatelliteEntry) {
    m_ui->m_OrientationFile->clear();
    m_ui->m_OrientationFile->setEnabled(false);
    m_ui->m_ChooseOrientations->setEnabled(false);
    // Has to come before the lines that enable the controls, because it disables the remove
    // buttons, the reference surface and OK.
    OnRemoveAllImages();
    EnableImageButtons(true);
    m_ui->m_ReferenceSurface->setEnabled(true);
    m_ui->m_OK->setEnabled(true);
    return;
  }
  // Drops an entry that cannot be used, so that ChosenPassportEntry returns an empty string again.
  const auto clearChoice = [this] {
    m_ui->m_Passport->setCurrentIndex(-1);
    m_ui->m_OK->setEnabled(false);
  };
  if (m_Store.PathOf(entry).IsEmpty()) return clearChoice();
  // Stays disabled unless the load below succeeds, so also for a multi-spectral passport.
  m_ui->m_PassportInfo->setEnabled(false);
  // A multi-spectral passport is taken without a test; the others must load.
  if (CString(entry).MakeLower().Find("cvcc") < 0) {
    // Loaded only as a test and released at the end of the block; ChooseImagesPassport loads it
    // again when images are added.
    std::unique_ptr<CCameraPassport> passport(LoadPassport(entry));
    if (!passport) return clearChoice();
    m_ui->m_PassportInfo->setEnabled(true);
  }
  m_ui->m_OrientationFile->clear();
  m_ui->m_OrientationFile->setEnabled(true);
  m_ui->m_ChooseOrientations->setEnabled(true);
  // The listed images were tested against the former passport's size and cannot be carried over.
  OnRemoveAllImages();
  m_ui->m_AddImages->setEnabled(false);
  m_ui->m_ReferenceSurface->setEnabled(false);
  m_ui->m_OK->setEnabled(false);
}

// The current choice is dropped before the file is asked for, so a cancelled import leaves no
// passport chosen.
void CNewProjectDlg::OnImportPassport() {
  m_ui->m_OK->setEnabled(false);
  m_ui->m_Passport->setCurrentIndex(-1);
  const CString path =
      AskOpenFile(this, "Import camera passport",
                  "Camera Passport (*.ccb *.cvc *.cvcc *.bcc *.rdr);;CCB Camera Passport (*.ccb);;"
                  "CVC Camera Passport (*.cvc);;CVCC Camera Passport (*.cvcc);;"
                  "BCC Camera Passport (*.bcc);;RDR Camera Passport (*.rdr)");
  if (path.IsEmpty()) return;
  const BOOL imported = m_Store.Import(path);
  // Refilling clears the choice and can move the rows, so the new passport is looked up by its
  // text afterwards.
  FillPassportList();
  if (!imported) return;
  // The passport imported is the one chosen (the store keeps it under its lower-case file name).
  const int row = m_ui->m_Passport->findText(
      ToQString(CString(std::filesystem::path(path.ToStdString()).filename().string()).MakeLower()),
      Qt::MatchExactly);
  if (row < 0) return;
  m_ui->m_Passport->setCurrentIndex(row);
  // Called directly so that the imported passport goes through the same tests and resets as one
  // picked by the user.
  OnPassportChosen();
}

// The editor saves straight into the store's folder, so reading the store again is enough to show
// the new passport. It is listed but not chosen. After a cancel, list and choice stay as they
// were.
void CNewProjectDlg::OnFillNewPassport() {
  COpenCVPassportDlg editor(this);
  editor.m_PassportsFolder = m_Store.GetFolder();
  if (editor.DoModal() == IDOK) FillPassportList();
}

void CNewProjectDlg::OnDeletePassport() {
  const CString entry = ChosenPassportEntry();
  // The satellite entry has no file in the store and cannot be deleted.
  if (entry.IsEmpty() || entry == CPassportStore::kSatelliteEntry) return;
  if (AfxMessageBox("Do you want to remove this passport?", MB_YESNO | MB_ICONQUESTION) == IDNO) return;
  m_Store.Delete(entry);
  // The row must go while it is still the current one. Qt may then make a neighbour current, which
  // ReturnToNoPassport undoes by setting -1.
  m_ui->m_Passport->removeItem(m_ui->m_Passport->currentIndex());
  ReturnToNoPassport();
}

void CNewProjectDlg::OnPassportInfo() {
  const CString entry = ChosenPassportEntry();
  CString text;
  // InfoText fills text; when it returns false, no message appears.
  if (!entry.IsEmpty() && m_Store.InfoText(entry, text)) AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}
