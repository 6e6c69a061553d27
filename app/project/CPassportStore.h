// The application's store of camera passports: the passports folder shared by every project
// (CLadrimoAppModel::GetPassportsFolder), listed, loaded, added to and removed from by the
// new-project dialog.
//
// An entry is the lower-case file name (with extension) of a passport file of the folder, or the
// entry "*Satellite*", which stands for images with rational polynomial coefficients and has no
// file. Entries are keys only: an entry's file is found by comparing names without regard to case,
// so a file placed in the folder as "Camera.BCC" is listed as "camera.bcc" and still opened.
// Kinds by extension: .ccb is a calibration certificate converted on every load (CCBtoBCC); .cvc,
// .cvcc, .bcc and .rdr are read with CCameraPassport::New.
//
// Questions and failures go to the user through AfxMessageBox. User-interface thread only.
#pragma once

#include <vector>

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CCameraPassport;

class CPassportStore {
 public:
  static constexpr const char* kSatelliteEntry = "*Satellite*";

  // The store in folder (created by whoever gives it; GetPassportsFolder creates its own).
  explicit CPassportStore(const CString& folder);
  // The application's store.
  CPassportStore();

  const CString& GetFolder() const { return m_Folder; }

  // The entries of the passport files (*.ccb, *.cvc, *.cvcc, *.bcc, *.rdr, any case; folders
  // excluded), in lower case, sorted without regard to case. "*Satellite*" is not among them.
  std::vector<CString> List() const;
  // The file of an entry, empty when the folder holds none.
  CString PathOf(const CString& entry) const;
  // A new passport loaded from the entry's file (the caller owns it), or null when the entry has
  // no file or the file is not a passport of its kind.
  CCameraPassport* Load(const CString& entry) const;

  // Copies the passport file at path into the store under its lower-case name: the file must read
  // as a passport of its kind ("Unable to open camera passport"); an entry of that name is
  // replaced only after "Camera passport already present into database.\nDo you want to overwrite
  // it?" is answered Yes, and only by a complete copy (written under a temporary name, then
  // renamed); a failed copy shows "Unable to import the certificate!" and leaves the store as it
  // was. The store's own file of the entry (any case) is already imported: TRUE without a question.
  // TRUE when the file is in the store.
  BOOL Import(const CString& path) const;
  // Deletes the entry's file; TRUE also when there was none. "*Satellite*" is never deleted.
  BOOL Delete(const CString& entry) const;
  // The values of the entry's passport as the "Info" button shows them; FALSE when nothing is to
  // be shown ("*Satellite*", a .cvcc entry, an unreadable file or a pixel size of 0). A passport
  // of a kind without the shown values (RDR) gives TRUE with an empty text.
  BOOL InfoText(const CString& entry, CString& text) const;

 private:
  CString m_Folder;
};
