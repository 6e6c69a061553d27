// GDAL's ways to the network, closed for the whole process. A project, an import or a drawing can
// name a server in many forms: a path that GDAL reads through a network file system (/vsicurl/,
// /vsis3/, ...), a web address or a driver's connection string, or a local file that points to one
// (a .vrt whose source is a URL, a WMS or WCS description). The opener of stored paths
// (LocalPaths.h) refuses the forms it can see; what a local file points to is out of its sight, so
// the programs close every way out at start with TurnOffNetworkAccess.
//
// The processing library never calls it for its caller: a program that links the library may read
// its own data from a server. Such a program that opens projects or paths someone sent should call
// it too.
#pragma once

// Registers GDAL's drivers when they are not yet, then, for the whole process and for good:
//  - removes the drivers whose data lie on a server (IsServerDriver) and keeps them out of any later
//    GDALAllRegister (through GDAL_SKIP);
//  - answers every HTTP request of GDAL's (CPLHTTPFetch: WCS, WFS, GeoJSON or spatial references
//    from a URL, cloud credentials ...) with an error, without a connection;
//  - puts file systems that find nothing in place of GDAL's network file systems (/vsicurl/, the
//    cloud stores /vsis3/, /vsigs/, /vsiaz/, /vsiadls/, /vsioss/, /vsiswift/, /vsiwebhdfs/,
//    /vsihdfs/ and their streaming forms), also when they are reached through /vsizip/ and the like;
//  - refuses web addresses to netCDF, whose own library would fetch them from an OPeNDAP server.
// What GDAL is then asked for fails as a missing file does (the refused requests, file systems and
// netCDF addresses say in GDAL's error that the network is turned off). Call it at start, before
// other threads use GDAL; a second call changes nothing.
void TurnOffNetworkAccess();

// Whether the GDAL driver of this short name ("WMS", "PostgreSQL", ...) reads its data from a server
// or a database service, never from a file of its own.
bool IsServerDriver(const char* name);
