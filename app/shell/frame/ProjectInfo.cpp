/*
 * Builds the summary text in two steps: one walk over the area map gathers the sum and the counts,
 * then the lines are appended in a fixed order.
 */
#include "app/shell/frame/ProjectInfo.h"

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "platform/drawing/Cad.h"

CString BuildProjectInfo(const CLadrimoDoc& document) {
  double squareMetres = 0.0;
  int reconstructed = 0, dsm = 0, dtm = 0, clouds = 0;
  for (auto* pair = document.m_Areas.PGetFirstAssoc(); pair; pair = document.m_Areas.PGetNextAssoc(pair)) {
    const CReconstructionArea& area = *pair->value;
    // Holes are skipped here, but "Nr Area" below takes the map's full count: with three areas,
    // one of them a hole, it prints 3 while the other counts reach 2 at most.
    if (area.IsHole()) continue;
    if (area.m_hOutline) squareMetres += CadPlineGetArea(area.m_hOutline);
    if (area.HasReconstruction()) ++reconstructed;
    if (area.m_hDSMImage) ++dsm;
    if (area.m_hDTMImage) ++dtm;
    if (area.HasCloud()) ++clouds;
  }
  CString text;
  // The cast matches %d: a variadic call does not convert to the format's type.
  text.AppendFormat("Nr. images: %d\n", static_cast<int>(document.m_Images.GetCount()));
  text.AppendFormat("Projection: %s\n", CLadrimoAppModel::ProjectionCodeToName(document.m_ProjectionCode));
  text.AppendFormat("Datum: %s\n", CLadrimoAppModel::DatumToName(document.m_Datum));
  text.AppendFormat("Fuse: %s\n", CLadrimoAppModel::ZoneCodeToName(document.m_ZoneCode));
  text.AppendFormat("Unit: %s\n", CLadrimoAppModel::UnitCodeToName(document.m_UnitCode));
  text += document.m_hOverviewMosaicImage ? "Raster overview built: yes\n" : "Raster overview built: no\n";
  text.AppendFormat("Project file: %s\n", document.GetPathName());
  text.AppendFormat("Nr Area: %d\n", static_cast<int>(document.m_Areas.GetCount()));
  // A sum of 2500000 prints as 2.50.
  text.AppendFormat("Total km^2 reconstructed: %.2f\n", squareMetres / 1000000.0);
  text.AppendFormat("Area reconstructed: %d\n", reconstructed);
  text.AppendFormat("DSM reconstructed: %d\n", dsm);
  text.AppendFormat("DTM reconstructed: %d\n", dtm);
  text.AppendFormat("Point Cloud reconstructed: %d\n", clouds);
  return text;
}
