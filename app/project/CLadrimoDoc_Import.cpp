// Imports of areas and tiles from drawings (DWG, DXF) into the project: the drawing is converted by
// Wendrix into a temporary .vec file, which is opened and read layer by layer.
#include <cfloat>
#include <filesystem>

#include "app/common/SessionLog.h"
#include "app/project/CImportSummary.h"
#include "app/project/CImportUi.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CPrivateTemporaryFolder.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/project/CTile.h"
#include "app/project/DrawingConverter.h"
#include "app/project/ProjectNames.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kLayerLineType = 0xEE6BA7FD;
constexpr int kLayerLineweight = -3;
constexpr int kTilesLayerColour = 2;

// The lower-cased extension of a path, with its dot.
CString LowerExtension(const CString& path) {
  CString extension(fs::path(path.GetString()).extension().string());
  return extension.MakeLower();
}

// The layer's name, lower-cased.
CString LowerLayerName(uint64_t layer) {
  char name[256] = {};
  CadLayerGetName(layer, name, sizeof name);
  CString text(name);
  return text.MakeLower();
}

// The first closed polyline of a layer of the drawing, the one an area or a tile is made of. A
// layer without one goes into the summary's list of what it holds instead (open polylines only,
// or none), and 0 is returned.
uint64_t ImportableOutline(uint64_t drawing, uint64_t layer, const CString& name, CImportSummary& summary) {
  bool open = false;
  for (uint64_t entity = CadLayerGetFirstEntity(drawing, layer); entity;
       entity = CadLayerGetNextEntity(drawing, layer, entity)) {
    if (CadEntityGetType(entity) != kCadEntPolyline) continue;
    if (CadPlineGetClosed(entity)) return entity;
    open = true;
  }
  (open ? summary.m_OpenOutlinesOnly : summary.m_NoOutline).Add(name);
  return 0;
}

std::vector<Wml::Point2<double>> PolylineVertices(uint64_t polyline) {
  std::vector<Wml::Point2<double>> vertices;
  const int count = CadPlineGetNumVers(polyline);
  for (int i = 0; i < count; ++i) {
    double x = 0, y = 0, z = 0;
    CadPlineGetVer(polyline, i, &x, &y, &z);
    vertices.emplace_back(x, y);
  }
  return vertices;
}

// A new closed polyline of the vertices (z = 0) on the layer.
uint64_t AddOutline(uint64_t drawing, uint64_t layer, const std::vector<Wml::Point2<double>>& vertices) {
  if (vertices.size() < 2) return 0;
  CadClearVertices();
  for (const auto& vertex : vertices) CadAddVertex(vertex.X(), vertex.Y(), 0.0);
  const uint64_t polyline = CadAddPolyline(drawing, 0, 1);
  if (polyline) CadEntityPutLayerID(polyline, drawing, CadLayerGetID(layer));
  return polyline;
}

// A failed conversion, on screen and in the log, with why and what the converter left out.
void SayConversionFailed(const CString& path, const CString& why, const CStringArray& leftOut) {
  LogSessionMessage("Unable to convert the drawing " + path + ": " + why);
  AfxMessageBox("Unable to convert the drawing:\n" + why + CImportSummary::LeftOutText(leftOut),
                MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

int CLadrimoDoc::ImportAreas(CString path, CImportUi& ui) {
  if (path.IsEmpty() && !ui.AskImportFile(CImportUi::kAreaFile, path)) return 0;
  const CString extension = LowerExtension(path);
  if (extension == ".dwg" || extension == ".dxf") return ImportAreasFromDrawing(path, ui);
  if (extension == ".shp") return ImportAreasFromShapefile(path, ui);
  return 0;
}

int CLadrimoDoc::ImportTiles(CString path, CImportUi& ui) {
  if (path.IsEmpty() && !ui.AskImportFile(CImportUi::kTileFile, path)) return 0;
  const CString extension = LowerExtension(path);
  if (extension == ".dwg" || extension == ".dxf") return ImportTilesFromDrawing(path, ui);
  return 0;
}

uint64_t CLadrimoDoc::ConvertDrawingForImport(const CString& path, CImportUi& ui, CStringArray& leftOut) {
  std::error_code error;
  if (path.IsEmpty() || !fs::is_regular_file(path.GetString(), error)) return 0;
  // The converted drawing lives only in a folder of this import's own, removed on every path.
  CPrivateTemporaryFolder folder("ladrimo-import");
  if (folder.Path().empty()) {
    SayConversionFailed(path, "no temporary folder could be made for the converted drawing", CStringArray());
    return 0;
  }
  const CString converted((folder.Path() / "drawing.vec").string());
  int abort = 0;
  std::string messages;
  ui.ConversionStarted(&abort);
  CString failure;
  const int done =
      RunDrawingConverter(path, converted, "Convert..", ui.ConverterProgram(), &abort, &messages, &failure);
  ui.ConversionEnded();
  const DrawingConverterReport report = ReadDrawingConverterReport(messages);
  if (!done) {
    if (abort) {
      LogSessionMessage("Import of the drawing " + path + " canceled by user");
      AfxMessageBox("Import canceled by user", MB_OK | MB_ICONINFORMATION);
      return 0;
    }
    // The converter's own reason when it gave one: a DWG version it cannot read, a damaged drawing
    // (and the line), a drawing with nothing to convert, with what it left out. Else why it could
    // not run (missing, not started) or how it ended without its output (exit status, signal).
    if (!report.failure.IsEmpty()) failure = report.failure;
    if (failure.IsEmpty()) failure = "the drawing converter ended without writing the converted drawing";
    SayConversionFailed(path, failure, report.leftOut);
    return 0;
  }
  const uint64_t drawing = CadCreate();
  if (!CadFileOpen(drawing, 0, converted)) {
    CadDelete(drawing);
    SayConversionFailed(path, "the converted drawing could not be read", report.leftOut);
    return 0;
  }
  leftOut.Append(report.leftOut);
  return drawing;
}

const CReconstructionTemplate* CLadrimoDoc::SelectImportTemplate(CImportUi& ui, uint64_t& layer,
                                                                 bool& cancelled) {
  layer = 0;
  CString name;
  cancelled = !ui.SelectTemplate(name);
  if (cancelled) return nullptr;
  const CReconstructionTemplate* item = m_pApp ? m_pApp->FindTemplate(name) : nullptr;
  if (!item) {
    AfxMessageBox("Template not found!", MB_OK | MB_ICONEXCLAMATION);
    return nullptr;
  }
  CString layerName = "Holes";
  if (item->m_Name != "Holes") layerName.Format("Template_%s", item->m_Name.GetString());
  layer = CadGetLayerByName(m_hDrawing, layerName);
  if (!layer) {
    AfxMessageBox("Unable to find template layer!", MB_OK | MB_ICONEXCLAMATION);
    return nullptr;
  }
  return item;
}

BOOL CLadrimoDoc::HasAreaNamed(const CString& name) const {
  // Without regard to case, as the drawing view names areas: their folders must not clash on a
  // file system that ignores case.
  for (auto* pair = m_Areas.PGetFirstAssoc(); pair; pair = m_Areas.PGetNextAssoc(pair)) {
    if (pair->key.CompareNoCase(name) == 0) return TRUE;
  }
  return FALSE;
}

CReconstructionArea* CLadrimoDoc::EnterImportedArea(const CString& name, const CReconstructionTemplate& item,
                                                    uint64_t layer,
                                                    const std::vector<Wml::Point2<double>>& outline) {
  const uint64_t polyline = AddOutline(m_hDrawing, layer, outline);
  if (!polyline) return nullptr;
  CadEntityPutFilled(polyline, 1);
  CadEntityPutColor(polyline, CadSeekColor(static_cast<uint32_t>(item.m_Color)));
  auto* area = new CReconstructionArea(this);
  area->m_Name = name;
  area->m_TemplateName = item.m_Name;
  area->m_Color = item.m_Color;
  area->m_hOutline = polyline;
  for (const auto& vertex : PolylineVertices(polyline)) area->m_Polygon.Add(vertex);
  if (area->IsHole()) {
    AddUserRecord(polyline, CProjectUserRecord::kHoleOutline, CString());
  } else {
    AddUserRecord(polyline, CProjectUserRecord::kAreaOutline, name);
  }
  m_Areas.SetAt(name, area);
  return area;
}

int CLadrimoDoc::ImportAreasFromDrawing(CString path, CImportUi& ui) {
  CImportSummary summary("areas");
  const uint64_t source = ConvertDrawingForImport(path, ui, summary.m_LeftOut);
  if (!source) return 0;
  uint64_t layer = 0;
  bool cancelled = false;
  const CReconstructionTemplate* item = SelectImportTemplate(ui, layer, cancelled);
  if (!item) {
    CadDelete(source);
    return 0;
  }
  for (uint64_t sourceLayer = CadGetFirstLayer(source); sourceLayer;
       sourceLayer = CadGetNextLayer(source, sourceLayer)) {
    const CString name = LowerLayerName(sourceLayer);
    const uint64_t polyline = ImportableOutline(source, sourceLayer, name, summary);
    if (!polyline) continue;
    if (HasAreaNamed(name)) {
      summary.m_AlreadyDefined.Add(name);
      continue;
    }
    if (!IsValidAreaName(name)) {
      summary.m_InvalidNames.Add(name);
      continue;
    }
    if (EnterImportedArea(name, *item, layer, PolylineVertices(polyline))) summary.m_Added.Add(name);
  }
  CadDelete(source);
  CadRegen(m_hDrawing);
  return summary.Conclude(ui.ProjectChanged(*this), GetPathName());
}

int CLadrimoDoc::ImportTilesFromDrawing(CString path, CImportUi& ui) {
  CImportSummary summary("tiles");
  const uint64_t source = ConvertDrawingForImport(path, ui, summary.m_LeftOut);
  if (!source) return 0;
  uint64_t layer = CadGetLayerByName(m_hDrawing, "Tiles");
  if (!layer) layer = CadAddLayer(m_hDrawing, "Tiles", kTilesLayerColour, kLayerLineType, kLayerLineweight);
  if (!layer) {
    CadDelete(source);
    return 0;
  }
  if (CadLayerGetDeleted(layer)) {
    CadLayerPutDeleted(layer, 0);
    CadRegen(m_hDrawing);
  }
  CadLayerPutLock(layer, 1);

  for (uint64_t sourceLayer = CadGetFirstLayer(source); sourceLayer;
       sourceLayer = CadGetNextLayer(source, sourceLayer)) {
    const CString name = LowerLayerName(sourceLayer);
    const uint64_t polyline = ImportableOutline(source, sourceLayer, name, summary);
    if (!polyline) continue;
    CTile* existing = nullptr;
    if (m_Tiles.Lookup(name, existing)) {
      summary.m_AlreadyDefined.Add(name);
      continue;
    }
    auto* tile = new CTile;
    tile->m_Name = name;
    tile->m_Vertices = PolylineVertices(polyline);
    tile->m_MinX = tile->m_MinY = DBL_MAX;
    tile->m_MaxX = tile->m_MaxY = -DBL_MAX;
    for (const auto& vertex : tile->m_Vertices) {
      tile->m_MinX = std::min(tile->m_MinX, vertex.X());
      tile->m_MaxX = std::max(tile->m_MaxX, vertex.X());
      tile->m_MinY = std::min(tile->m_MinY, vertex.Y());
      tile->m_MaxY = std::max(tile->m_MaxY, vertex.Y());
    }
    tile->m_hOutline = AddOutline(m_hDrawing, layer, tile->m_Vertices);
    tile->m_hLabel = CadAddText(m_hDrawing, name, (tile->m_MinX + tile->m_MaxX) / 2,
                                (tile->m_MinY + tile->m_MaxY) / 2, 0.0);
    CadTextPutAlign(tile->m_hLabel, kCadAlignCenter);
    CadEntityPutLayerID(tile->m_hLabel, m_hDrawing, CadLayerGetID(layer));
    m_Tiles.SetAt(name, tile);
    summary.m_Added.Add(name);
  }
  CadDelete(source);
  CadRegen(m_hDrawing);
  return summary.Conclude(ui.ProjectChanged(*this), GetPathName());
}
