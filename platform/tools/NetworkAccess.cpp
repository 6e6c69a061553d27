// GDAL's network access turned off for the whole process.
#include "platform/tools/NetworkAccess.h"

#include <cpl_conv.h>
#include <cpl_http.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

// Drivers whose data lie on a server or in a database service: each talks to it through a client
// of its own (libcurl, libpq, libmysqlclient, ODBC, OGDI), which no file system of GDAL's sees.
constexpr const char* kServerDrivers[] = {
    "AmigoCloud",    "Carto", "CouchDB", "CSW",       "DAAS",         "EEDA",     "EEDAI",
    "Elasticsearch", "HANA",  "HTTP",    "MongoDBv3", "MSSQLSpatial", "MySQL",    "NGW",
    "OAPIF",         "ODBC",  "OGCAPI",  "OGR_OGDI",  "PLMOSAIC",     "PLSCENES", "PostGISRaster",
    "PostgreSQL",    "WCS",   "WFS",     "WMS",       "WMTS"};

// GDAL's file systems that read from servers ("/vsicurl?" is the prefix of "/vsicurl?url=...").
constexpr const char* kNetworkFileSystems[] = {
    // web addresses
    "/vsicurl/", "/vsicurl?", "/vsicurl_streaming/",
    // cloud stores
    "/vsis3/", "/vsis3_streaming/", "/vsigs/", "/vsigs_streaming/", "/vsiaz/", "/vsiaz_streaming/",
    "/vsiadls/", "/vsioss/", "/vsioss_streaming/", "/vsiswift/", "/vsiswift_streaming/",
    // Hadoop
    "/vsiwebhdfs/", "/vsihdfs/"};

constexpr const char* kTurnedOff = "network access is turned off";

using DriverOpen = GDALDataset* (*)(GDALOpenInfo*);
// netCDF's own open, which RefuseAddressesToNetCdf hands local names to. Set once, at start.
std::atomic<DriverOpen> g_NetCdfOpen{nullptr};

CPLHTTPResult* RefuseFetch(const char* url, CSLConstList, GDALProgressFunc, void*, CPLHTTPFetchWriteFunc,
                           void*, void*) {
  auto* result = static_cast<CPLHTTPResult*>(CPLCalloc(1, sizeof(CPLHTTPResult)));
  result->nStatus = 1;
  result->pszErrBuf = CPLStrdup(CPLSPrintf("%s: %s", url ? url : "", kTurnedOff));
  CPLError(CE_Failure, CPLE_AppDefined, "%s", result->pszErrBuf);
  return result;
}

int FindNothing(void*, const char*, VSIStatBufL*, int) { return -1; }

void* OpenNothing(void*, const char* name, const char*) {
  CPLError(CE_Failure, CPLE_OpenFailed, "%s: %s", name ? name : "", kTurnedOff);
  return nullptr;
}

void ReplaceNetworkFileSystems() {
  VSIFilesystemPluginCallbacksStruct* callbacks = VSIAllocFilesystemPluginCallbacksStruct();
  callbacks->stat = FindNothing;
  callbacks->open = OpenNothing;
  for (const char* prefix : kNetworkFileSystems) VSIInstallPluginHandler(prefix, callbacks);
  VSIFreeFilesystemPluginCallbacksStruct(callbacks);
}

GDALDataset* RefuseAddressesToNetCdf(GDALOpenInfo* info) {
  if (std::strstr(info->pszFilename, "://")) {
    CPLError(CE_Failure, CPLE_OpenFailed, "%s: %s", info->pszFilename, kTurnedOff);
    return nullptr;
  }
  return g_NetCdfOpen.load()(info);
}

void GuardNetCdf() {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("netCDF");
  if (!driver || !driver->pfnOpen || driver->pfnOpen == RefuseAddressesToNetCdf) return;
  g_NetCdfOpen = driver->pfnOpen;
  driver->pfnOpen = RefuseAddressesToNetCdf;
}

// The server drivers leave now, and GDAL_SKIP keeps a later GDALAllRegister from bringing them back
// (only drivers of this build are named: GDAL warns of every name in it that it does not know).
void SkipServerDrivers() {
  GDALDriverManager* manager = GetGDALDriverManager();
  CPLStringList skipped(CSLTokenizeString(CPLGetConfigOption("GDAL_SKIP", "")));
  const int before = skipped.Count();
  for (const char* name : kServerDrivers) {
    GDALDriver* driver = manager->GetDriverByName(name);
    if (!driver) continue;
    manager->DeregisterDriver(driver);
    GDALDestroyDriver(driver);
    if (skipped.FindString(name) < 0) skipped.AddString(name);
  }
  if (skipped.Count() == before) return;
  std::string skip;
  for (int i = 0; i < skipped.Count(); ++i) skip += std::string(i ? " " : "") + skipped[i];
  CPLSetConfigOption("GDAL_SKIP", skip.c_str());
}

}  // namespace

void TurnOffNetworkAccess() {
  GDALAllRegister();
  SkipServerDrivers();
  GuardNetCdf();
  CPLHTTPSetFetchCallback(RefuseFetch, nullptr);
  ReplaceNetworkFileSystems();
}

bool IsServerDriver(const char* name) {
  if (!name) return false;
  for (const char* server : kServerDrivers)
    if (EQUAL(server, name)) return true;
  return false;
}
