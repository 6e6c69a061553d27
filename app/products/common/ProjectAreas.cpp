/*
 * Read access to the document's areas for the product runs, plus two small services for selection
 * and logging. ProjectAreas turns the area map into a plain list, and UnionOfHoles builds on it,
 * on FindAreaTemplate and on AreaOutline to merge the hole outlines.
 */
#include "app/products/common/ProjectAreas.h"

#include "app/common/SessionLog.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "platform/drawing/Cad.h"
#include "platform/tools/GRV_PumpMessages.h"

std::vector<CReconstructionArea*> ProjectAreas(const CLadrimoDoc& document) {
  std::vector<CReconstructionArea*> areas;
  POSITION position = document.m_Areas.GetStartPosition();
  while (position) {
    CString name;
    CReconstructionArea* area = nullptr;
    document.m_Areas.GetNextAssoc(position, name, area);
    // Map entries without an area are dropped, so callers may dereference each pointer in the
    // list.
    if (area) areas.push_back(area);
  }
  return areas;
}

CReconstructionTemplate* FindAreaTemplate(const CLadrimoDoc& document, const CReconstructionArea& area) {
  // A document without an application model gives null, the same result as an unknown template
  // name.
  return document.m_pApp ? document.m_pApp->FindTemplate(area.m_TemplateName) : nullptr;
}

uint64_t FindTemplateLayer(const CLadrimoDoc& document, const char* templateName) {
  CString layer;
  layer.Format("Template_%s", templateName);
  return CadGetLayerByName(document.m_hDrawing, layer);
}

CPgon AreaOutline(const CReconstructionArea& area) {
  CPgon outline;
  // An area without vertices gives an empty polygon, not one with an empty contour.
  if (area.m_Polygon.GetSize() > 0)
    outline.AddContour(area.m_Polygon.GetData(), static_cast<int>(area.m_Polygon.GetSize()));
  return outline;
}

CPgon UnionOfHoles(const CLadrimoDoc& document, bool onlyKnownTemplate) {
  CPgon holes;
  for (const CReconstructionArea* area : ProjectAreas(document)) {
    if (!area->m_Enabled || !area->IsHole()) continue;
    // The template lookup is made only on request; otherwise a hole counts even if the application
    // has no such template.
    if (onlyKnownTemplate && !FindAreaTemplate(document, *area)) continue;
    // The first outline is taken as it is; the union operator is used once there is something to
    // merge with.
    holes = holes.IsEmpty() ? AreaOutline(*area) : holes | AreaOutline(*area);
  }
  return holes;
}

double AreaSquareKilometres(const CReconstructionArea& area) {
  // An outline of 2,500,000 square metres gives 2.5.
  return area.m_hOutline ? CadPlineGetArea(area.m_hOutline) / 1000000.0 : 0.0;
}

void SelectAreaOutline(const CLadrimoDoc& document, const CReconstructionArea& area, int select) {
  CadSelectEntity(document.m_hDrawing, area.m_hOutline, select);
  // The selection is followed by an update so that the drawing shows it at once.
  CadUpdate(document.m_hDrawing);
}

void LogRunMessage(const char* text) {
  // Pending messages are handled before the line is written, so handlers run here and may change
  // state the caller relies on.
  GRV_PumpMessages();
  LogSessionMessage(text);
}
