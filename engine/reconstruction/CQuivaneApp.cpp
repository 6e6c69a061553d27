// The processing library's application object.
#include "engine/reconstruction/CQuivaneApp.h"

#include <gdal.h>
#include <ogr_api.h>

#include "engine/clouds/GridLog.h"
#include "engine/reconstruction/Logger.h"
#include "engine/stereo/matcher/MatcherLog.h"

BOOL CQuivaneApp::InitInstance() {
  GDALAllRegister();
  OGRRegisterAll();
  return TRUE;
}

namespace {

CQuivaneApp g_App;

// Stands for the library's attach-time initialisation: the drivers are registered when the library
// is loaded, and the grid builders' and the matcher's lines go to the library's log stream.
struct CQuivaneAppStarter {
  CQuivaneAppStarter() {
    g_App.InitInstance();
    quivane::clouds::SetGridLogSink(Logger::WriteLine);
    stereo_matching::set_matcher_log_sink(Logger::WriteLine);
  }
} g_Starter;

}  // namespace

CQuivaneApp& QuivaneApp() { return g_App; }
