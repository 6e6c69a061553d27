/*
 * Tests whether GDAL can build and connect two geographic systems, and repairs its search settings
 * when it cannot. Run drives the other functions: it probes, finds a tables folder if the probe
 * fails, applies that folder and probes again. The probes build fresh objects at each call, so the
 * second round sees the new settings. Those settings are global to the process and are not undone.
 */
#include "app/shell/CCoordinateDataCheck.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <ogr_spatialref.h>

#include <filesystem>
#include <memory>

#include "app/shell/LadrimoSettings.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/tools/GRV_Folders.h"

namespace {

CString SupportSuffix() {
  CString text;
  text.Format(" (%s)", ladrimo::kSupportMailAddress);
  return text;
}

}  // namespace

CCoordinateDataCheck::CCoordinateDataCheck(FolderPicker picker) : m_picker(std::move(picker)) {}

// GDAL's messages are silenced while the pusher is in scope, as a failure here is an expected
// answer. EPSG 4326 is not tried when WGS84 has already failed.
bool CCoordinateDataCheck::SystemsBuild() {
  OGRSpatialReference wgs84;
  OGRSpatialReference epsg4326;
  const CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
  return wgs84.SetWellKnownGeogCS("WGS84") == OGRERR_NONE && epsg4326.importFromEPSG(4326) == OGRERR_NONE;
}

// Ignores the results of building the two systems, so it is meaningful only after SystemsBuild has
// returned true. Run keeps that order in both rounds.
bool CCoordinateDataCheck::TransformationBuilds() {
  OGRSpatialReference wgs84;
  OGRSpatialReference epsg4326;
  wgs84.SetWellKnownGeogCS("WGS84");
  epsg4326.importFromEPSG(4326);
  // Both systems are set to longitude before latitude. Without this, GDAL 3 follows the
  // authority's order, which for EPSG 4326 is latitude first.
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  epsg4326.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
  std::unique_ptr<OGRCoordinateTransformation> transformation(
      OGRCreateCoordinateTransformation(&wgs84, &epsg4326));
  return transformation != nullptr;
}

CString CCoordinateDataCheck::DefaultTablesFolder() {
  char programFiles[4096] = {};
  GRV_GetSpecialFolder(programFiles, sizeof(programFiles), CSIDL_PROGRAM_FILES, 0, 0);
  const std::filesystem::path folder = std::filesystem::path(GRV_OptimizePath(programFiles, 1).GetString()) /
                                       "Tavrel Software" / "Brund" / "support" / "epsg_csv";
  return GRV_OptimizePath(folder.string().c_str(), 0);
}

void CCoordinateDataCheck::UseTablesFolder(const CString& folder) {
  CPLSetConfigOption("GEOTIFF_CSV", folder);
  // PROJ looks in the folder first, then where it looked before.
  CPLStringList paths;
  paths.AddString(folder);
  char** previous = OSRGetPROJSearchPaths();
  for (char** path = previous; path && *path; ++path) paths.AddString(*path);
  // The list from OSRGetPROJSearchPaths belongs to the caller and is freed here. AddString has
  // copied its entries, so paths stays valid: a folder T with earlier paths A and B gives T, A, B.
  CSLDestroy(previous);
  OSRSetPROJSearchPaths(paths.List());
}

BOOL CCoordinateDataCheck::Run() {
  if (SystemsBuild()) {
    if (!TransformationBuilds()) {
      AfxMessageBox("Unable to set coordinate conversion.\nPlease contact Tavrel Software support" +
                    SupportSuffix());
    }
    return TRUE;
  }

  CString folder = DefaultTablesFolder();
  std::error_code error;
  // The error_code form does not throw: a folder that cannot be examined counts as missing and
  // leads to the question below.
  if (!std::filesystem::is_directory(folder.GetString(), error)) {
    AfxMessageBox("EPSG_CSV folder not found. Please select the csv files for coordinate transformations",
                  MB_OK | MB_ICONINFORMATION);
    // Without a picker the folder becomes empty, which is handled like a cancelled choice and ends
    // the start.
    folder = m_picker ? m_picker("Pick default 'epsg_csv' folder", folder) : CString();
    folder.TrimRight("\\/");
  }
  if (folder.IsEmpty()) {
    AfxMessageBox("Unable to set coordinate system.\nPlease contact Tavrel Software support" +
                  SupportSuffix());
    return FALSE;
  }
  UseTablesFolder(folder);
  if (!SystemsBuild() || !TransformationBuilds()) {
    CString message;
    // The quiet handler only suppresses the output; GDAL still keeps the number of its last error,
    // which is shown here.
    message.Format(
        "Unable to set coordinate system (error code %d).\nPlease contact Tavrel Software support%s",
        CPLGetLastErrorNo(), SupportSuffix().GetString());
    AfxMessageBox(message);
  }
  return TRUE;
}
