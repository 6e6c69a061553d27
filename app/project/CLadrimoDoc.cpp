// The project document: construction, destruction, opening, saving and closing.
#include "app/project/CLadrimoDoc.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <memory>
#include <utility>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CTile.h"
#include "app/project/CVorlImage.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CMemFile.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/tools/GRV_Timer.h"

namespace {

// Deletes only the pointed-to values while walking, so each pair is still there to find the next
// one; RemoveAll then drops the pairs with their dangling pointers.
template <class MAP>
void DeleteValues(MAP& map) {
  for (auto* pair = map.PGetFirstAssoc(); pair; pair = map.PGetNextAssoc(pair)) delete pair->value;
  map.RemoveAll();
}

}  // namespace

// The layers need the drawing handle, so CadCreate comes first. The current application model can
// itself be null, hence the test before the datum lookup.
CLadrimoDoc::CLadrimoDoc(CLadrimoAppModel* app) : m_pApp(app ? app : CLadrimoAppModel::GetCurrent()) {
  m_hDrawing = CadCreate();
  m_hRawDEMLayer = AddLockedLayer("RawDEM", 7);
  m_hOverviewMosaicLayer = AddLockedLayer("PatchMosaic", 7);
  // An empty text returns early in SetUserWkt, so this does not select projection 10.
  SetUserWkt("");
  m_UserEpsgCode = 0;
  m_UnitCode = 0;
  m_ProjectionCode = -1;
  m_Datum = m_pApp ? m_pApp->FindDatumByName("") : NotDefinedDatum();
  m_ZoneCode = CLadrimoAppModel::ZoneNameToCode("");
}

CLadrimoDoc::~CLadrimoDoc() { DeleteContents(); }

// The drawing goes first because its entities hold plain pointers to the user records, which are
// therefore freed last.
void CLadrimoDoc::DeleteContents() {
  if (m_hDrawing) CadDelete(m_hDrawing);
  m_hDrawing = 0;
  DeleteValues(m_Images);
  m_ImageOrder.RemoveAll();
  DeleteValues(m_Areas);
  m_OverviewMosaic.Close();
  DeleteValues(m_Passports);
  DeleteValues(m_Tiles);
  OGRCoordinateTransformation::DestroyCT(m_pWgs84ToProject);
  OGRCoordinateTransformation::DestroyCT(m_pProjectToWgs84);
  m_pWgs84ToProject = m_pProjectToWgs84 = nullptr;
  m_UserRecords.clear();
}

// Swaps only the base part, so the application, the progress bar and the failure texts stay where
// they are. Both documents then re-adopt, as each now holds items that point to the other.
void CLadrimoDoc::SwapContents(CLadrimoDoc& other) {
  std::swap(static_cast<CLadrimoDocContents&>(*this), static_cast<CLadrimoDocContents&>(other));
  AdoptItems();
  other.AdoptItems();
}

// The images and areas point back to the document that holds them.
void CLadrimoDoc::AdoptItems() {
  for (auto* pair = m_Images.PGetFirstAssoc(); pair; pair = m_Images.PGetNextAssoc(pair))
    pair->value->m_pDoc = this;
  for (auto* pair = m_Areas.PGetFirstAssoc(); pair; pair = m_Areas.PGetNextAssoc(pair))
    pair->value->m_pDoc = this;
}

BOOL CLadrimoDoc::ReadProjectFile(const char* path) {
  const auto fail = [this, path](const char* reason) {
    m_OpenFailure.Format("Unable to open the project %s:\n%s", path ? path : "", reason);
    return FALSE;
  };
  m_OpenFailure.Empty();
  CFile file;
  if (!path || !file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
    return fail("the file cannot be read.");
  // Loading happens in this local document. An early return destroys it with whatever was read;
  // after the swap it holds the former project and releases that instead.
  CLadrimoDoc staged(m_pApp);
  staged.m_pProgress = m_pProgress;
  // The path belongs to the swapped contents, so it reaches this document through SwapContents.
  staged.SetPathName(path, FALSE);
  {
    CArchive archive(&file, CArchive::load, 4096);
    staged.Serialize(archive);
    // The specific reasons are tested before IsOk: a refused version also fails the archive and
    // would otherwise be reported as a damaged file.
    if (!staged.m_ReadFailure.IsEmpty()) return fail(staged.m_ReadFailure);
    if (staged.m_LoadedVersion < 0) return fail("an image of the project cannot be registered.");
    if (!archive.IsOk())
      return fail("the file is damaged or is not a project file (Unexpected file format).");
  }
  SwapContents(staged);
  return TRUE;
}

BOOL CLadrimoDoc::OnOpenDocument(const char* path) {
  GRV_StartTimer();
  if (!ReadProjectFile(path)) return FALSE;
  // What a save killed half-way left beside the project (the complete file was never replaced).
  RemoveStaleTemporaries(path);
  // DrawAreas only collects the names, so that no area is removed while the map is being walked.
  // If the user answers no, these areas stay in the project undrawn.
  CStringArray withoutTemplate;
  DrawAreas(withoutTemplate);
  if (withoutTemplate.GetSize() > 0 &&
      AfxMessageBox(
          "Unable to find some reconstruction template!\nDo you want to erase areas without template?",
          MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
    for (const CString& name : withoutTemplate) {
      CReconstructionArea* area = nullptr;
      if (m_Areas.Lookup(name, area)) {
        // RemoveKey drops the entry but not the area it points to, which is why the pointer is
        // looked up first and deleted here.
        m_Areas.RemoveKey(name);
        delete area;
      }
    }
  }
  PlaceOverviewMosaic();
  MakeHolesLayer();
  CadRegen(m_hDrawing);
  CadExecute(m_hDrawing, CadGetWindow(m_hDrawing), kCadCmdZoomExtents);
  return TRUE;
}

BOOL CLadrimoDoc::OnSaveDocument(const char* path) {
  if (!path) return FALSE;
  // The project is serialized into memory first, so a failure in Serialize leaves the file on disk
  // untouched.
  CMemFile memory;
  {
    CArchive archive(&memory, CArchive::store, 4096);
    Serialize(archive);
    // Close flushes the archive's buffer into the memory file; the bytes are complete only after
    // it.
    if (!archive.Close()) return FALSE;
  }
  const std::vector<BYTE>& bytes = memory.Bytes();
  if (!WriteFileAtomically(path, std::string(bytes.begin(), bytes.end()))) return FALSE;
  // Taken over only after a successful write, so a failed save keeps the former path.
  SetPathName(path, FALSE);
  return TRUE;
}

void CLadrimoDoc::OnCloseDocument() {
  if (m_pApp) m_pApp->SaveTemplates();
}

std::filesystem::path CLadrimoDoc::ProjectFileFolder() const {
  if (m_PathName.IsEmpty()) return {};
  return std::filesystem::path(m_PathName.ToStdString()).parent_path();
}

CVorlImage* CLadrimoDoc::FindImage(const char* nameKey) const {
  CVorlImage* image = nullptr;
  return nameKey && m_Images.Lookup(nameKey, image) ? image : nullptr;
}

CCameraPassport* CLadrimoDoc::FindPassport(const char* name) const {
  CCameraPassport* passport = nullptr;
  return name && m_Passports.Lookup(name, passport) ? passport : nullptr;
}

CCameraPassport* CLadrimoDoc::FirstPassport() const {
  const auto* pair = m_Passports.PGetFirstAssoc();
  return pair ? pair->value : nullptr;
}

CVorlImage* CLadrimoDoc::AddProjectImage(const char* path) {
  // The unique_ptr deletes the image if Open fails. On success the caller owns it until it is
  // handed to RegisterImage or BuildImageFootprints.
  auto image = std::make_unique<CVorlImage>(this);
  return image->Open(path) ? image.release() : nullptr;
}

void CLadrimoDoc::SetProgress(int lower, int upper, int position) {
  if (!m_pProgress) return;
  m_pProgress->SetRange32(lower, upper);
  m_pProgress->SetPos(position);
}
