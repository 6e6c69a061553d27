// The project's coordinate system as a spatial reference, and its transformations to and from
// WGS84. Every spatial reference uses the traditional GIS axis order (x = easting or longitude).
#include <ogr_spatialref.h>

#include <cstdlib>
#include <memory>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"

namespace {

// The seven parameters of Monte Mario (EPSG:4265) to WGS84: metres, arc seconds, parts per million.
constexpr double kMonteMarioToWgs84[7] = {-104.1, -49.1, -9.9, 0.971, -2.917, 0.714, -11.68};

// Builds the projection of the code on the reference (whose geographic system is set already for
// the codes that need one); false when it cannot be built.
bool SetProjection(OGRSpatialReference& reference, int projection, int zone, const CString& wellKnown,
                   const CString& userWkt, int userEpsg) {
  switch (projection) {
    case 1:
      // The sign of the zone carries the hemisphere: 33 gives zone 33 north, -33 gives zone 33
      // south.
      return reference.SetUTM(zone < 0 ? -zone : zone, zone > 0) == OGRERR_NONE &&
             reference.SetLinearUnits(SRS_UL_METER, 1.0) == OGRERR_NONE;
    case 4: {
      // Only these two zones have a meridian and false easting here; any other is refused rather
      // than given a default.
      if (zone != 361 && zone != 362) return false;
      const double meridian = zone == 361 ? 9.0 : 15.0;
      const double easting = zone == 361 ? 1500000.0 : 2520000.0;
      return reference.SetTM(0.0, meridian, 0.9996, easting, 0.0) == OGRERR_NONE &&
             reference.SetLinearUnits(SRS_UL_METER, 1.0) == OGRERR_NONE;
    }
    case 5:
      // Nothing to add: the geographic system set by the caller is the whole result.
      return true;
    case 6:
      // The second argument chooses NAD83 for EPSG:4269; any other datum gets the NAD27 zones.
      return reference.SetStatePlane(zone, wellKnown == "EPSG:4269", nullptr, 0.0) == OGRERR_NONE;
    case 7:
      // This and the other imports replace the whole reference, datum included, so the caller sets
      // no geographic system for codes 7 to 11.
      return reference.importFromEPSG(31300) == OGRERR_NONE;
    case 8:
      return reference.importFromEPSG(31370) == OGRERR_NONE;
    case 9:
      return reference.importFromEPSG(2154) == OGRERR_NONE;
    case 10:
      return reference.importFromWkt(userWkt.GetString()) == OGRERR_NONE;
    case 11:
      return reference.importFromEPSG(userEpsg) == OGRERR_NONE;
    default:  // none, not supported, or not defined
      return false;
  }
}

}  // namespace

CString CLadrimoDoc::BuildCoordinateSystemWkt() const {
  return CoordinateSystemWkt(m_ProjectionCode, m_Datum, m_ZoneCode, m_UserWkt, m_UserEpsgCode);
}

CString CLadrimoDoc::CoordinateSystemWkt(int projection, const EPSGDatum& datum, int zone,
                                         const CString& userWkt, int userEpsg) {
  OGRSpatialReference reference;
  reference.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const CString wellKnown = CLadrimoAppModel::DatumCodeToWellKnown(datum.code);
  // Code 1 or 5 needs the datum's geographic system first, codes 7 to 11 bring their own, and 0
  // has none. The code -1 passes this test but is refused by SetProjection, so it also yields an
  // empty text.
  const bool needsGeographic = projection != 0 && !(projection >= 7 && projection <= 11);
  if (needsGeographic && reference.SetWellKnownGeogCS(wellKnown) != OGRERR_NONE) return CString();
  if (!SetProjection(reference, projection, zone, wellKnown, userWkt, userEpsg)) return CString();
  // Done after SetProjection, since an import there would discard parameters set earlier.
  if (wellKnown == "EPSG:4265") {
    const double* p = kMonteMarioToWgs84;
    if (reference.SetTOWGS84(p[0], p[1], p[2], p[3], p[4], p[5], p[6]) != OGRERR_NONE) return CString();
  }
  char* text = nullptr;
  if (reference.exportToWkt(&text) != OGRERR_NONE) {
    // The text is GDAL's allocation and is freed on failure too; CPLFree accepts null.
    CPLFree(text);
    return CString();
  }
  CString wkt(text ? text : "");
  CPLFree(text);
  return wkt;
}

void CLadrimoDoc::SetUserWkt(const char* text) {
  m_UserWkt = text ? text : "";
  // Clearing the text leaves projection, datum and zone as they are, which the constructor relies
  // on.
  if (m_UserWkt.IsEmpty()) return;
  m_ProjectionCode = 10;
  m_Datum = NotDefinedDatum();
  m_ZoneCode = 0;
}

// Does not set m_UserEpsgCode: the caller stores the code itself before rebuilding the
// transformations.
void CLadrimoDoc::SelectUserEpsg() {
  m_ProjectionCode = 11;
  m_Datum = NotDefinedDatum();
  m_ZoneCode = 0;
}

BOOL CLadrimoDoc::RebuildTransformations() { return SetTransformationsTo(BuildCoordinateSystemWkt()); }

BOOL CLadrimoDoc::SetTransformationsTo(const char* wkt) {
  // The old pair goes before anything is checked, so a failure leaves null pointers and not
  // transformations of the former system.
  OGRCoordinateTransformation::DestroyCT(m_pWgs84ToProject);
  OGRCoordinateTransformation::DestroyCT(m_pProjectToWgs84);
  m_pWgs84ToProject = m_pProjectToWgs84 = nullptr;
  if (!wkt || !*wkt) return FALSE;
  OGRSpatialReference wgs84, project;
  // Without this, GDAL 3 would expect latitude before longitude for WGS84 and the coordinates
  // would be swapped.
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  project.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (wgs84.SetWellKnownGeogCS("WGS84") != OGRERR_NONE || project.importFromWkt(wkt) != OGRERR_NONE) {
    return FALSE;
  }
  m_pWgs84ToProject = OGRCreateCoordinateTransformation(&wgs84, &project);
  m_pProjectToWgs84 = OGRCreateCoordinateTransformation(&project, &wgs84);
  return m_pWgs84ToProject && m_pProjectToWgs84 ? TRUE : FALSE;
}

BOOL CLadrimoDoc::TakeCoordinateSystem(const OGRSpatialReference& given) {
  // Works on a copy because AutoIdentifyEPSG below modifies the reference.
  OGRSpatialReference system(given);
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  const char* unit = nullptr;
  // Unit 0 stands for a projected system with exactly one metre per unit; geographic systems and
  // those in feet, for example, get -1.
  m_UnitCode = system.IsProjected() && system.GetLinearUnits(&unit) == 1.0 ? 0 : -1;
  int north = 0;
  const int zone = system.GetUTMZone(&north);
  // GetUTMZone returns 0 for anything that is not UTM. UTM on another datum also falls through to
  // the EPSG branch.
  if (zone > 0 && system.IsSameGeogCS(&wgs84)) {
    m_ProjectionCode = 1;
    // Stored with the sign that SetProjection reads back: zone 33 south becomes -33.
    m_ZoneCode = north ? zone : -zone;
    SetDatum(m_pApp ? m_pApp->FindDatumByName("World Geodetic System 1984") : NotDefinedDatum());
    return RebuildTransformations();
  }
  const char* authority = system.GetAuthorityName(nullptr);
  // Identification is tried only when no EPSG authority is present, so a code already given is
  // kept.
  if (!authority || !EQUAL(authority, "EPSG")) system.AutoIdentifyEPSG();
  authority = system.GetAuthorityName(nullptr);
  const char* code = system.GetAuthorityCode(nullptr);
  if (authority && EQUAL(authority, "EPSG") && code && std::atoi(code) > 0) {
    // Must precede RebuildTransformations, which builds the system from this member.
    m_UserEpsgCode = std::atoi(code);
    SelectUserEpsg();
    return RebuildTransformations();
  }
  char* wkt = nullptr;
  // SetUserWkt copies the text, so it can be freed straight afterwards.
  if (system.exportToWkt(&wkt) == OGRERR_NONE && wkt) SetUserWkt(wkt);
  CPLFree(wkt);
  return RebuildTransformations();
}
