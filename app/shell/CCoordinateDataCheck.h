// The coordinate-data self-test of Ladrimo's start-up: GDAL must build the geographic system
// "WGS84" and EPSG 4326 and transform between them.
//
// When both systems build but the transformation cannot be made, the user is told and the start
// goes on. When either system cannot be built, the coordinate tables are looked for in
// <program files>/Tavrel Software/Brund/support/epsg_csv, or asked for ("Pick default 'epsg_csv'
// folder") when that folder is missing; no folder ends the start. GDAL and PROJ are then pointed
// at the folder for this process (GEOTIFF_CSV and the PROJ search path, set through GDAL before
// any further use) and the test runs again: the start goes on either way, with a message when it
// still fails. (The Windows program set an environment variable and asked for a restart instead.)
#pragma once

#include <functional>

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CCoordinateDataCheck {
 public:
  // Asks for a folder (title, starting folder); empty when the user cancelled.
  using FolderPicker = std::function<CString(const char* title, const char* initialFolder)>;

  explicit CCoordinateDataCheck(FolderPicker picker);

  // TRUE: the start goes on; FALSE: it ends (no tables folder).
  BOOL Run();

  // Whether "WGS84" and EPSG 4326 both build.
  static bool SystemsBuild();
  // The folder where the coordinate tables are looked for first.
  static CString DefaultTablesFolder();

 private:
  static bool TransformationBuilds();
  static void UseTablesFolder(const CString& folder);

  FolderPicker m_picker;
};
