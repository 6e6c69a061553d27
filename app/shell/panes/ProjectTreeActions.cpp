/*
 * Applies the project tree's commands to the document and the drawing together. Check boxes write
 * an area's flags and pass the same state to its drawing entities, while the removals look an area
 * up by name, clear its data, entities and raster records, and destroy it last. The remaining
 * functions only read the project, to word questions and to enable commands.
 */
#include "app/shell/panes/ProjectTreeActions.h"

#include <opencv2/core/core_c.h>

#include <cstring>
#include <filesystem>

#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "platform/drawing/Cad.h"

namespace {

// A zero handle means that there is no such entity, so callers may pass handles untested.
void ShowEntity(uint64_t entity, bool show) {
  if (entity) CadEntityPutVisible(entity, show ? 1 : 0);
}

// The DSM's own flag is read here, not written, so showing everything does not bring back a DSM
// that was switched off by itself.
void SetAreaShown(CReconstructionArea& area, bool show) {
  area.m_Enabled = show ? 1 : 0;
  area.m_AreaVisible = show ? 1 : 0;
  ShowEntity(area.m_hOutline, show);
  ShowEntity(area.m_hDSMImage, area.m_DSMVisible != 0);
}

// The walk goes on from the current pair after f returns, so f must not remove areas from the map.
template <class F>
void ForEachArea(CLadrimoDoc& document, F f) {
  for (auto* pair = document.m_Areas.PGetFirstAssoc(); pair; pair = document.m_Areas.PGetNextAssoc(pair)) {
    f(*pair->value);
  }
}

}  // namespace

CReconstructionArea* FindArea(const CLadrimoDoc* document, const char* name) {
  CReconstructionArea* area = nullptr;
  // The condition is the whole && chain: a null document or name ends it before Lookup, and a
  // failed Lookup gives null.
  return document && name && document->m_Areas.Lookup(name, area) ? area : nullptr;
}

void SetOverviewVisible(CLadrimoDoc& document, bool visible) {
  ShowEntity(document.m_hOverviewMosaicImage, visible);
}

void SetAreaChecked(CReconstructionArea& area, bool checked) {
  area.m_Enabled = checked ? 1 : 0;
  area.m_AreaVisible = checked ? 1 : 0;
  ShowEntity(area.m_hOutline, checked);
  // SetDSMChecked and SetDTMChecked write their flags even without an image; these tests leave the
  // flag of a missing grid as it was.
  if (area.m_hDSMImage) SetDSMChecked(area, checked);
  if (area.m_hDTMImage) SetDTMChecked(area, checked);
}

void SetDSMChecked(CReconstructionArea& area, bool checked) {
  area.m_DSMVisible = checked ? 1 : 0;
  ShowEntity(area.m_hDSMImage, checked);
}

void SetDTMChecked(CReconstructionArea& area, bool checked) {
  area.m_DTMVisible = checked ? 1 : 0;
  ShowEntity(area.m_hDTMImage, checked);
}

void ShowAllAreas(CLadrimoDoc& document, bool show) {
  ForEachArea(document, [show](CReconstructionArea& area) { SetAreaShown(area, show); });
}

void ShowAllHoles(CLadrimoDoc& document, bool show) {
  ForEachArea(document, [show](CReconstructionArea& area) {
    if (!area.IsHole()) return;
    area.m_Enabled = show ? 1 : 0;
    area.m_AreaVisible = show ? 1 : 0;
    ShowEntity(area.m_hOutline, show);
  });
}

void ForgetAreaRasters(CLadrimoDoc& document, const CReconstructionArea* area) {
  // Runs from the end because RemoveAt moves the later records down: with matches at 1 and 2,
  // removing 2 first leaves 1 in place, and no record is skipped.
  for (INT_PTR i = document.m_Rasters.GetSize() - 1; i >= 0; --i) {
    draw_image_struct& raster = document.m_Rasters[i];
    if (raster.pArea != area) continue;
    // The picture is released while its record still exists; after RemoveAt the reference no
    // longer stands for this record.
    if (raster.pPicture) cvReleaseImage(&raster.pPicture);
    document.m_Rasters.RemoveAt(i);
  }
}

void RemoveArea(CLadrimoDoc& document, const char* name) {
  CReconstructionArea* area = FindArea(&document, name);
  if (!area) return;
  area->DeleteAllData();
  if (area->m_hOutline) CadEntityErase(area->m_hOutline, 1);
  CadUpdate(document.m_hDrawing);
  // The raster records and the map both point to the area, so both must let go of it before the
  // delete. RemoveKey also reads the name out of the area itself.
  ForgetAreaRasters(document, area);
  document.m_Areas.RemoveKey(area->m_Name);
  delete area;
}

void RemoveHole(CLadrimoDoc& document, const char* name) {
  CReconstructionArea* area = FindArea(&document, name);
  if (!area) return;
  if (area->m_hOutline) CadEntityErase(area->m_hOutline, 1);
  area->DeleteAllData();
  ForgetAreaRasters(document, area);
  document.m_Areas.RemoveKey(area->m_Name);
  delete area;
  // The purge comes after the outline is erased and the hole is gone, and the drawing is updated
  // once, at the end.
  CadPurge(document.m_hDrawing, kCadPurgeEntities | kCadPurgeLayers);
  CadUpdate(document.m_hDrawing);
}

CString ResetAreaQuestion(const CReconstructionArea& area) {
  CString question = "Do you want to reset selected area?";
  // The warning follows the image handles, so an area with a reconstruction but no grids gets the
  // plain question. RemoveAreaQuestion asks HasReconstruction instead and warns in that case.
  const bool dsm = area.m_hDSMImage != 0, dtm = area.m_hDTMImage != 0;
  if (dsm && dtm) {
    question += "\nWarning: related DSM/DTM will be removed too";
  } else if (dsm) {
    question += "\nWarning: related DSM will be removed too";
  } else if (dtm) {
    question += "\nWarning: related DTM will be removed too";
  }
  return question;
}

CString RemoveAreaQuestion(const CReconstructionArea& area) {
  CString question = "Do you want to remove selected area?";
  if (area.HasReconstruction()) question += "\nWarning: all related data will be removed too!";
  return question;
}

BOOL HasAreas(const CLadrimoDoc* document) { return document && document->m_Areas.GetCount() > 0; }

BOOL HasReconstructedArea(const CLadrimoDoc* document) {
  if (!document) return FALSE;
  for (auto* pair = document->m_Areas.PGetFirstAssoc(); pair; pair = document->m_Areas.PGetNextAssoc(pair)) {
    if (pair->value->HasReconstruction()) return TRUE;
  }
  return FALSE;
}

BOOL HasRunReport(const CLadrimoDoc* document) {
  if (!document) return FALSE;
  const std::filesystem::path folder = document->ProjectFileFolder();
  // An empty folder would turn the paths below into relative ones, looked up in the process's
  // current directory.
  if (folder.empty()) return FALSE;
  // With an error code the file tests do not throw; a path that cannot be examined counts as no
  // report.
  std::error_code error;
  return std::filesystem::is_regular_file(folder / "report.txt", error) ||
         std::filesystem::is_regular_file(folder / "report.html", error);
}

// The comparison is exact, so "high" gives 10, as "Medium" does through the last line.
double OverviewStepFromSetting(const char* setting) {
  const CString text(setting);
  if (text == "Low") return 20.0;
  if (text == "High") return 5.0;
  return 10.0;
}
