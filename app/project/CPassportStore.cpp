/*
 * Treats a folder of camera calibration files as a store whose entries are lower-case file names.
 * PathOf turns an entry back into the real path, ignoring case, and loading, importing, deleting
 * and describing all rely on it. Nothing is cached: the folder is searched again for each lookup,
 * so files added or removed by other means are noticed. Certificates (.ccb) stay in the folder as
 * they are and are converted to a BCC passport in memory whenever they are read.
 */
#include "app/project/CPassportStore.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/FolderFiles.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/FilePaths.h"
#include "platform/photogrammetry/CBCCCameraPassport.h"
#include "platform/photogrammetry/CCBtoBCC.h"
#include "platform/photogrammetry/CCameraPassport.h"

namespace fs = std::filesystem;

namespace {

// These decide what List shows; PathOf finds an entry whatever its extension.
constexpr const char* kPassportPatterns[] = {"*.ccb", "*.cvc", "*.cvcc", "*.bcc", "*.rdr"};

CString Lower(CString text) {
  text.MakeLower();
  return text;
}

// This is a substring test, so "cvc" would also be found in ".cvcc". The callers ask only for
// "ccb" and "cvcc", each of which matches just one of the listed extensions.
bool ExtensionContains(const CString& entry, const char* kind) {
  return Lower(CString(fs::path(entry.ToStdString()).extension().string())).Find(kind) >= 0;
}

// A certificate converted to a BCC passport, or null.
std::unique_ptr<CBCCCameraPassport> ConvertCertificate(const CString& path) {
  auto passport = std::make_unique<CBCCCameraPassport>();
  if (!CCBtoBCC(path, passport.get())) return nullptr;
  return passport;
}

}  // namespace

CPassportStore::CPassportStore(const CString& folder) : m_Folder(folder) {}

CPassportStore::CPassportStore() : m_Folder(CLadrimoAppModel::GetPassportsFolder()) {}

std::vector<CString> CPassportStore::List() const {
  std::vector<CString> entries;
  for (const char* pattern : kPassportPatterns) {
    for (const fs::path& file : FindMatchingFiles(m_Folder.ToStdString(), pattern)) {
      // "*.cvc" also matches nothing of "*.cvcc": patterns match whole names.
      entries.push_back(Lower(CString(file.filename().string())));
    }
  }
  // Sorting has to come first because unique drops only neighbouring duplicates. Two files
  // "Camera.BCC" and "camera.bcc" give the same lower-case name and end up as one entry.
  std::sort(entries.begin(), entries.end(),
            [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  return entries;
}

CString CPassportStore::PathOf(const CString& entry) const {
  // The satellite entry is a fixed name with no file behind it, so it has no path and Load gives
  // null for it.
  if (entry.IsEmpty() || entry == kSatelliteEntry) return CString();
  for (const fs::path& file : FindMatchingFiles(m_Folder.ToStdString(), entry.ToStdString())) {
    // The entry serves as a search pattern here, so a "*" in it could match other files; the
    // comparison accepts only a file whose whole name equals the entry.
    if (CString(file.filename().string()).CompareNoCase(entry) == 0) return CString(file.string());
  }
  return CString();
}

// The caller owns the passport returned and must delete it; null means that the entry has no file
// or could not be read.
CCameraPassport* CPassportStore::Load(const CString& entry) const {
  const CString path = PathOf(entry);
  if (path.IsEmpty()) return nullptr;
  if (ExtensionContains(entry, "ccb")) {
    std::unique_ptr<CBCCCameraPassport> converted = ConvertCertificate(path);
    // The converted passport is destroyed on return, so the caller gets the one that New makes
    // from it.
    return converted ? CCameraPassport::New(converted.get()) : nullptr;
  }
  return CCameraPassport::New(path);
}

BOOL CPassportStore::Import(const CString& path) const {
  const fs::path source(path.ToStdString());
  const bool certificate = Lower(CString(source.extension().string())) == ".ccb";
  // Either branch builds a whole passport only to learn whether the file can be read, then
  // discards it. Nothing in the store is touched before this succeeds.
  const bool readable = certificate ? ConvertCertificate(path) != nullptr
                                    : std::unique_ptr<CCameraPassport>(CCameraPassport::New(path)) != nullptr;
  if (!readable) {
    AfxMessageBox("Unable to open camera passport", MB_OK);
    return FALSE;
  }
  std::error_code error;
  // The error is not examined here: if the folder cannot be made, the copy below fails and reports
  // it.
  fs::create_directories(m_Folder.ToStdString(), error);
  const CString entry = Lower(CString(source.filename().string()));
  // This lookup must come before the copy, which would otherwise be found as the existing entry
  // itself. It also keeps the old file's real spelling, needed for the removal at the end.
  const CString existing = PathOf(entry);
  if (!existing.IsEmpty()) {
    // The store's own file chosen again: it is already imported, and must not be lost.
    if (fs::equivalent(source, existing.ToStdString(), error)) return TRUE;
    if (AfxMessageBox("Camera passport already present into database.\nDo you want to overwrite it?",
                      MB_YESNO | MB_ICONQUESTION) == IDNO) {
      return FALSE;
    }
  }
  // The older passport is replaced only by a complete copy.
  const fs::path destination = fs::path(m_Folder.ToStdString()) / entry.ToStdString();
  if (!CopyFileAtomically(source.string(), destination.string())) {
    AfxMessageBox("Unable to import the certificate!", MB_OK | MB_ICONERROR);
    return FALSE;
  }
  // An entry held under another case ("Camera.BCC") leaves only the new file ("camera.bcc").
  if (!existing.IsEmpty() && fs::path(existing.ToStdString()) != destination) RemoveQuietly(existing);
  return TRUE;
}

BOOL CPassportStore::Delete(const CString& entry) const {
  if (entry == kSatelliteEntry) return FALSE;
  const CString path = PathOf(entry);
  RemoveQuietly(path);
  // Success is judged by searching again, so TRUE means that no such file is left, also when there
  // was none to begin with.
  return PathOf(entry).IsEmpty() ? TRUE : FALSE;
}

// TRUE does not promise a text: a readable passport that is neither BCC nor CVC gives TRUE with
// text left empty.
BOOL CPassportStore::InfoText(const CString& entry, CString& text) const {
  text.Empty();
  const CString path = PathOf(entry);
  if (path.IsEmpty() || ExtensionContains(entry, "cvcc")) return FALSE;
  std::unique_ptr<CCameraPassport> passport;
  if (ExtensionContains(entry, "ccb")) {
    passport = ConvertCertificate(path);
  } else {
    passport.reset(CCameraPassport::New(path));
  }
  // The pixel size divides the focal length below, so zero is refused here. A focal length of 50
  // mm with pixels of 0.005 mm is shown as 10000.00 pixels.
  if (!passport || passport->GetPixelSize() == 0.0) return FALSE;
  if (passport->GetType() != CPT_BCC && passport->GetType() != CPT_CVC) return TRUE;
  const CCameraPassport& p = *passport;
  text.Format(
      "Camera Model: %s\nCamera Serial Number: %s\nLens Serial Number: %s\nFocal Length (pix): %.2f\n"
      "Pixel Size (mm): %.7f\nK1: %.6f\nK2: %.6f\nK3: %.6f\nP1: %.6f\nP2: %.6f\nRaster Dimension X (pix): "
      "%d\n"
      "Raster Dimension Y (pix): %d\nPrincipal Point Coordinates X (pix): %.2f\nPrincipal Point Coordinates "
      "Y "
      "(pix): %.2f\nCalibration Date: %s",
      p.GetCameraModel().GetString(), p.GetCameraSerialNumber().GetString(),
      p.GetLensSerialNumber().GetString(), p.GetFocalLength() / p.GetPixelSize(), p.GetPixelSize(), p.GetK1(),
      p.GetK2(), p.GetK3(), p.GetP1(), p.GetP2(), p.GetRasterWidth(), p.GetRasterHeight(),
      p.GetPrincipalPointX(), p.GetPrincipalPointY(), p.GetCalibrationDate().GetString());
  return TRUE;
}
