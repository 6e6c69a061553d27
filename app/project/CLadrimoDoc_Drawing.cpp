// The project on its drawing: layers, area outlines, the rasters of areas and the overview mosaic.
#include <gdal_priv.h>

#include <memory>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/project/ReorderLayerLevels.h"
#include "platform/drawing/Cad.h"
#include "platform/tools/LocalPaths.h"

namespace {

// The values every layer of the application is made with.
constexpr uint32_t kLayerLineType = 0xEE6BA7FD;
constexpr int kLayerLineweight = -3;

// Size and geotransform of a raster file; false when it does not open.
bool ReadRasterPlace(const CString& path, int& width, int& height, double geoTransform[6]) {
  // The unique pointer closes the dataset on every return path.
  const GDALDatasetUniquePtr dataset(OpenLocalRaster(path));
  if (!dataset) return false;
  width = dataset->GetRasterXSize();
  height = dataset->GetRasterYSize();
  // A raster without a geotransform counts as a failure, since it could not be positioned.
  return dataset->GetGeoTransform(geoTransform) == CE_None;
}

}  // namespace

uint64_t CLadrimoDoc::AddLockedLayer(const char* name, int colour) {
  const uint64_t layer = CadAddLayer(m_hDrawing, name, colour, kLayerLineType, kLayerLineweight);
  // A layer that could not be made is returned as 0, and callers test for that.
  if (layer) CadLayerPutLock(layer, 1);
  return layer;
}

uint64_t CLadrimoDoc::AddUserRecord(uint64_t entity, int32_t kind, const CString& name) {
  if (!entity) return 0;
  // Each record has its own heap allocation, so the pointer given to the entity stays valid when
  // the vector grows.
  m_UserRecords.push_back(std::make_unique<CProjectUserRecord>(CProjectUserRecord{kind, name}));
  CadEntityPutUserPtr(entity, m_UserRecords.back().get());
  return entity;
}

// Gaps are not refilled: codes 101, 104 and 1000 in use give 105, as the overview mosaic's 1000 is
// skipped.
int32_t CLadrimoDoc::NextImageCode() const {
  int32_t code = 100;
  for (const draw_image_struct& raster : m_Rasters) {
    if (raster.imageCode > code && raster.imageCode < 999) code = raster.imageCode;
  }
  return code + 1;
}

// Purges even when image is 0. The entry in m_Rasters is not touched here.
void CLadrimoDoc::EraseRasterImage(uint64_t image) {
  if (image) CadEntityErase(image, 1);
  CadPurge(m_hDrawing, kCadPurgeEntities | kCadPurgeLayers);
}

uint64_t CLadrimoDoc::PlaceRaster(const CString& file, int32_t code, uint64_t layer, BOOL visible,
                                  CReconstructionArea* area) {
  int width = 0, height = 0;
  double g[6] = {0, 0, 0, 0, 0, 0};
  // A zero pixel width is refused because the scale below divides by it.
  if (!ReadRasterPlace(file, width, height, g) || g[1] == 0.0) return 0;
  // The position is the lower left corner, while the geotransform starts at the top. With g[3] =
  // 5000, g[5] = -0.5 and 2000 rows, y is 5000 - 1000 = 4000; a pixel width of 0.5 gives a scale
  // of 2 pixels per unit.
  const uint64_t image =
      CadAddImagePlace(m_hDrawing, code, width, height, g[0], g[3] + height * g[5], 0.0, 1.0 / g[1]);
  if (!image) return 0;
  CadEntityPutLayerID(image, m_hDrawing, CadLayerGetID(layer));
  CadEntityPutVisible(image, visible ? 1 : 0);
  CadImagePutFile(image, file);
  draw_image_struct raster;
  raster.imageCode = code;
  raster.hImage = image;
  raster.file = file;
  raster.pArea = area;
  // Recorded only once the entity exists, so a failed placement uses up no image code.
  m_Rasters.Add(raster);
  return image;
}

void CLadrimoDoc::DrawAreas(CStringArray& withoutTemplate) {
  for (auto* pair = m_Areas.PGetFirstAssoc(); pair; pair = m_Areas.PGetNextAssoc(pair)) {
    CReconstructionArea* area = pair->value;
    // DrawArea uses the application and the template without testing them, so it may be called
    // only for areas that pass this check. Without an application every area is reported.
    if (!m_pApp || !m_pApp->FindTemplate(area->m_TemplateName)) {
      withoutTemplate.Add(area->m_Name);
      continue;
    }
    DrawArea(area);
  }
}

void CLadrimoDoc::DrawArea(CReconstructionArea* area) {
  const CReconstructionTemplate* used = m_pApp->FindTemplate(area->m_TemplateName);
  // All holes share one layer, whatever their template; other areas share one layer per template.
  CString layerName = "Holes";
  if (!area->IsHole()) layerName.Format("Template_%s", used->m_Name.GetString());
  // The template's colour replaces the area's own before the outline is coloured with it below.
  area->m_Color = used->m_Color;
  uint64_t layer = CadGetLayerByName(m_hDrawing, layerName);
  if (!layer)
    layer = CadAddLayer(m_hDrawing, layerName, CadSeekColor(static_cast<uint32_t>(used->m_Color)),
                        kLayerLineType, kLayerLineweight);
  // The area's rasters are then not placed either.
  if (!layer) return;  // left undrawn
  CadLayerPutLock(layer, 1);

  // Vertices gather in a shared list until the polyline is made; clearing it keeps points of an
  // earlier outline out of this one.
  CadClearVertices();
  for (const auto& vertex : area->m_Polygon) CadAddVertex(vertex.X(), vertex.Y(), 0.0);
  const uint64_t outline = CadAddPolyline(m_hDrawing, 0, 1);
  if (outline) {
    CadEntityPutLayerID(outline, m_hDrawing, CadLayerGetID(layer));
    CadEntityPutVisible(outline, area->m_AreaVisible && area->m_Enabled ? 1 : 0);
    CadEntityPutFilled(outline, 1);
    AddUserRecord(outline,
                  area->IsHole() ? CProjectUserRecord::kHoleOutline : CProjectUserRecord::kAreaOutline,
                  area->m_Name);
    CadEntityPutColor(outline, CadSeekColor(static_cast<uint32_t>(area->m_Color)));
  }
  // Becomes 0 when the polyline could not be made; the rasters are still placed.
  area->m_hOutline = outline;

  const std::filesystem::path folder = area->AreaFolder();
  const CString dsm((folder / (area->m_Name.ToStdString() + "_DSM.gtif")).string());
  const CString dtm((folder / (area->m_Name.ToStdString() + "_DTM.gtif")).string());
  // The file keeps no visibility of the grids: a DSM found is shown, as its build leaves it.
  if (const uint64_t image = PlaceRaster(dsm, NextImageCode(), layer, area->m_Enabled, area)) {
    area->m_hDSMImage = image;
    area->m_DSMVisible = 1;
  }
  // NextImageCode is asked again because a placed DSM has just taken a code: with an empty list
  // the DSM gets 101 and the DTM 102. Without a DSM the DTM gets 101.
  if (const uint64_t image =
          PlaceRaster(dtm, NextImageCode(), layer, area->m_DTMVisible && area->m_Enabled, area)) {
    area->m_hDTMImage = image;
  }
}

void CLadrimoDoc::PlaceOverviewMosaic() {
  // The folder already ends in a separator, so the name is simply appended.
  const CString path = m_ProjectFolder + "PatchMosaic.tif";
  // The mosaic is optional: if it does not open, nothing is placed and opening the project goes
  // on.
  if (!m_OverviewMosaic.Open(path)) return;
  m_hOverviewMosaicImage = PlaceRaster(path, kOverviewMosaicCode, m_hOverviewMosaicLayer, TRUE, nullptr);
}

void CLadrimoDoc::MakeHolesLayer() {
  // Looked up first because DrawArea may already have made this layer for a hole, in its
  // template's colour; colour 1 applies only to a layer made here.
  m_hHolesLayer = CadGetLayerByName(m_hDrawing, "Holes");
  if (!m_hHolesLayer) m_hHolesLayer = CadAddLayer(m_hDrawing, "Holes", 1, kLayerLineType, kLayerLineweight);
  if (!m_hHolesLayer) return;
  CadLayerPutLock(m_hHolesLayer, 1);
  // Runs after the areas are drawn, when their template layers already exist.
  ReorderLayerLevels(m_hDrawing, m_hHolesLayer);
}
