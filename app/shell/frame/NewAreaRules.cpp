/*
 * Gives a drawn polyline its name and turns it into an area or hole of the project. A name should
 * pass the refusal check before the area is made, since the area is entered in the map under it
 * without another test.
 */
#include "app/shell/frame/NewAreaRules.h"

#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/project/ProjectNames.h"
#include "platform/drawing/Cad.h"

CString DefaultAreaName(const CLadrimoDoc& document) {
  CReconstructionArea* found = nullptr;
  // Ends because the map is finite. An empty project is offered "000".
  for (int number = static_cast<int>(document.m_Areas.GetCount());; ++number) {
    CString name;
    name.Format("%03d", number);
    if (!document.m_Areas.Lookup(name, found)) return name;
  }
}

CString AreaNameRefusal(const CLadrimoDoc& document, const char* name) {
  if (!IsValidAreaName(name)) return "Invalid area name";
  // The map is walked because the comparison ignores case: an existing "North" also refuses
  // "north".
  for (auto* pair = document.m_Areas.PGetFirstAssoc(); pair; pair = document.m_Areas.PGetNextAssoc(pair)) {
    if (pair->key.CompareNoCase(name) == 0) return "Area name already in use";
  }
  return CString();
}

CReconstructionArea* CreateAreaFromPolyline(CLadrimoDoc& document, uint64_t polyline,
                                            const CReconstructionTemplate& item, uint64_t layer,
                                            const char* name) {
  auto* area = new CReconstructionArea(&document);
  area->m_hOutline = polyline;
  area->m_TemplateName = item.m_Name;
  area->m_Color = item.m_Color;
  area->m_Name = name;
  const int vertices = CadPlineGetNumVers(polyline);
  for (int i = 0; i < vertices; ++i) {
    double x = 0, y = 0, z = 0;
    CadPlineGetVer(polyline, i, &x, &y, &z);
    // The polygon is flat, so the vertex's z is dropped.
    area->m_Polygon.Add(Wml::Point2<double>(x, y));
  }
  document.m_Areas.SetAt(area->m_Name, area);

  // Undoes the erasing done when the polyline was drawn.
  CadEntityErase(polyline, 0);
  CadEntityPutLayerID(polyline, document.m_hDrawing, CadLayerGetID(layer));
  CadEntityPutFilled(polyline, 1);
  CadEntityPutColor(polyline, CadSeekColor(static_cast<uint32_t>(item.m_Color)));
  // IsHole is asked once the template name is set. The area's record carries its map key, by which
  // the fill handler finds it again.
  if (area->IsHole()) {
    document.AddUserRecord(polyline, CProjectUserRecord::kHoleOutline, CString());
  } else {
    document.AddUserRecord(polyline, CProjectUserRecord::kAreaOutline, area->m_Name);
  }
  return area;
}
