// The processing library's application object.
#include "engine/reconstruction/CQuivaneApp.h"

#include <gdal.h>
#include <ogr_api.h>

BOOL CQuivaneApp::InitInstance() {
  GDALAllRegister();
  OGRRegisterAll();
  return TRUE;
}

namespace {

CQuivaneApp g_App;

// Stands for the library's attach-time initialisation: the drivers are registered when the library
// is loaded.
struct CQuivaneAppStarter {
  CQuivaneAppStarter() { g_App.InitInstance(); }
} g_Starter;

}  // namespace

CQuivaneApp& QuivaneApp() { return g_App; }
