// Import of areas from an ESRI shapefile: one area per polygon (per part of a multipolygon), named
// by the attribute the user picks.
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <memory>

#include "app/common/SessionLog.h"
#include "app/project/CImportSummary.h"
#include "app/project/CImportUi.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/project/ProjectNames.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc/FilePaths.h"
#include "platform/tools/LocalPaths.h"

namespace {

// The file-name part of a text that may be a path: without any folder or drive part and without
// its last extension ("C:\data\block7.tif" gives "block7", "Parcel 12" stays).
CString FileTitle(const CString& value) {
  const std::string text = value.ToStdString();
  const size_t folderEnd = text.find_last_of("\\/:");
  std::string title = folderEnd == std::string::npos ? text : text.substr(folderEnd + 1);
  const size_t dot = title.find_last_of('.');
  if (dot != std::string::npos) title.erase(dot);
  return CString(title);
}

// The name of feature index's area: the file-name part of its attribute value, or "tile_%03d" of
// the index when that is empty or cannot name an area folder.
CString FeatureAreaName(const CString& value, int index) {
  const CString title = FileTitle(value);
  if (!title.IsEmpty() && IsValidAreaName(title)) return title;
  CString name;
  name.Format("tile_%03d", index);
  return name;
}

// The exterior rings of a polygon or of each part of a multipolygon, as outlines (the ring's
// closing point, which repeats the first, is left out: the outline is closed). Other geometries
// give none.
std::vector<std::vector<Wml::Point2<double>>> ExteriorRings(const OGRGeometry* geometry) {
  std::vector<const OGRPolygon*> polygons;
  const OGRwkbGeometryType type = wkbFlatten(geometry->getGeometryType());
  if (type == wkbPolygon) {
    polygons.push_back(geometry->toPolygon());
  } else if (type == wkbMultiPolygon) {
    for (const OGRPolygon* part : *geometry->toMultiPolygon()) polygons.push_back(part);
  }
  std::vector<std::vector<Wml::Point2<double>>> rings;
  for (const OGRPolygon* polygon : polygons) {
    const OGRLinearRing* ring = polygon->getExteriorRing();
    if (!ring || ring->getNumPoints() < 3) continue;
    std::vector<Wml::Point2<double>> outline;
    for (int i = 0; i < ring->getNumPoints(); ++i) outline.emplace_back(ring->getX(i), ring->getY(i));
    if (outline.size() > 3 && outline.front() == outline.back()) outline.pop_back();
    rings.push_back(std::move(outline));
  }
  return rings;
}

// The attribute names of the layer, in its order.
CStringArray FieldNames(OGRLayer* layer) {
  CStringArray names;
  OGRFeatureDefn* definition = layer->GetLayerDefn();
  for (int i = 0; i < definition->GetFieldCount(); ++i) names.Add(definition->GetFieldDefn(i)->GetNameRef());
  return names;
}

// The shapefile at path, open read-only; null when there is no such file or no shapefile driver,
// or, after saying so, when it does not open or has no layer.
GDALDatasetUniquePtr OpenShapefile(const CString& path) {
  if (!FileExists(path)) return nullptr;
  if (!GetGDALDriverManager()->GetDriverByName("ESRI Shapefile")) return nullptr;
  const char* const drivers[] = {"ESRI Shapefile", nullptr};
  CPLErrorReset();
  GDALDatasetUniquePtr shapefile(OpenLocalDataset(path, GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, drivers));
  if (!shapefile) {
    // The box says only that it failed; the log keeps GDAL's reason (a missing .shx, a damaged header).
    const CString reason(CPLGetLastErrorMsg());
    LogSessionMessage("Unable to load the shapefile " + path + ": " +
                      (reason.IsEmpty() ? CString("it is not a shapefile GDAL can open") : reason));
    AfxMessageBox("Unable to load selected file!", MB_OK | MB_ICONEXCLAMATION);
    return nullptr;
  }
  if (shapefile->GetLayerCount() == 0) {
    AfxMessageBox("Selected file don't contain any areas!", MB_OK | MB_ICONEXCLAMATION);
    return nullptr;
  }
  return shapefile;
}

// A feature of the shapefile that GDAL could not read (a damaged .shp or .dbf), with GDAL's reason,
// in the log and in the summary: the import goes on with the features it can read.
void NoteUnreadFeature(const CString& path, GIntBig index, CImportSummary& summary) {
  CString reason(CPLGetLastErrorMsg());
  if (reason.IsEmpty()) reason = "it could not be read";
  CString feature;
  feature.Format("feature %lld: %s", static_cast<long long>(index), reason.GetString());
  summary.m_Unreadable.Add(feature);
  LogSessionMessage("Unable to read the shapefile " + path + ", " + feature);
}

}  // namespace

int CLadrimoDoc::ImportAreasFromShapefile(CString path, CImportUi& ui) {
  const GDALDatasetUniquePtr shapefile = OpenShapefile(path);
  if (!shapefile) return 0;
  uint64_t layer = 0;
  bool cancelled = false;
  const CReconstructionTemplate* item = SelectImportTemplate(ui, layer, cancelled);
  if (!item) return 0;

  CImportSummary summary("areas");
  for (int l = 0; l < shapefile->GetLayerCount(); ++l) {
    OGRLayer* source = shapefile->GetLayer(l);
    // Plain 2-D polygon layers only (a shapefile's layer of polygons with heights is left out).
    if (!source || source->GetGeomType() != wkbPolygon) continue;
    CString field;
    if (!ui.SelectShapefileField(FieldNames(source), field)) return 0;  // what was entered stays
    const int fieldIndex = source->GetLayerDefn()->GetFieldIndex(field);
    const GIntBig count = source->GetFeatureCount(TRUE);
    for (GIntBig i = 0; i < count; ++i) {
      CPLErrorReset();
      OGRFeatureUniquePtr feature(source->GetFeature(i));
      // A record GDAL cannot read comes as no feature, or as one without geometry and an error.
      if (!feature || (!feature->GetGeometryRef() && CPLGetLastErrorType() >= CE_Failure)) {
        NoteUnreadFeature(path, i, summary);
        continue;
      }
      const CString value = fieldIndex >= 0 ? CString(feature->GetFieldAsString(fieldIndex)) : CString();
      const CString name = FeatureAreaName(value, static_cast<int>(i));
      if (HasAreaNamed(name)) {
        summary.m_AlreadyDefined.Add(name);
      } else if (const OGRGeometry* geometry = feature->GetGeometryRef()) {
        EnterShapefileParts(name, ExteriorRings(geometry), *item, layer, summary);
      }
    }
  }
  CadRegen(m_hDrawing);
  return summary.Conclude(ui.ProjectChanged(*this), GetPathName());
}

void CLadrimoDoc::EnterShapefileParts(const CString& name,
                                      const std::vector<std::vector<Wml::Point2<double>>>& rings,
                                      const CReconstructionTemplate& item, uint64_t layer,
                                      CImportSummary& summary) {
  for (size_t part = 0; part < rings.size(); ++part) {
    // The parts of a multipolygon after the first are named "<name>_2", "<name>_3", ...
    CString partName = name;
    if (part > 0) partName.AppendFormat("_%d", static_cast<int>(part + 1));
    if (part > 0 && HasAreaNamed(partName)) {
      summary.m_AlreadyDefined.Add(partName);
    } else if (!IsValidAreaName(partName)) {
      summary.m_InvalidNames.Add(partName);
    } else if (EnterImportedArea(partName, item, layer, rings[part])) {
      summary.m_Added.Add(partName);
    }
  }
}
