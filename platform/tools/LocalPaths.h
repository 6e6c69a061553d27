// The one opener of stored paths. A path read from a project file, a Gamrel project, an import or
// a drawing, or given by the user, is a path of a local file: GDAL opens it as a file on disk, never
// through one of its virtual file systems (/vsicurl/, /vsizip/, /vsimem/ ...), a web address, a
// driver's connection string ("WMS:http://...") or inline XML, and never with a driver whose data
// lie on a server (IsServerDriver: a WMS or WCS description is refused), so that a file someone
// sent cannot make the program reach the network or read what the user did not choose.
//
// A dataset that names a file of its own that is not local (a .vrt whose source is a /vsicurl/ or
// /vsizip/ path) is refused as well. Not every reference shows that way (a .vrt source that is a
// plain web address does not): the programs turn GDAL's network access off at start
// (NetworkAccess.h), and the opener never reaches the network in them, whatever a file points to.
//
// Thread-safe as GDAL's open is. The datasets returned are the caller's to close.
#pragma once

#include <string>

class GDALDataset;

// Whether path names an existing regular file (or a link to one) of the local file system, in a
// form that GDAL opens as a file: not empty, not one of GDAL's virtual file systems ("/vsi..."), no
// web address or connection string with one ("://"), no inline XML.
bool IsLocalFilePath(const char* path);

// Why path is not a local file path, naming it ("/vsicurl/http://host/dem.tif is not a local
// file"): a form that names something other than a file, or something other than a regular file
// (a folder) at path. Empty for a local file path and for a name of no file at all, which the
// caller reports as any missing file. Looks at the path only, opens nothing.
std::string LocalPathRefusal(const char* path);

// The dataset at path opened through GDAL with flags (GDAL_OF_RASTER | GDAL_OF_READONLY, ...) as a
// local file, by the allowed drivers (short names, null-terminated; null: every driver) without the
// server drivers; null when path is not a local file path, GDAL cannot open it or it names a file
// that is not local. When refusal is given, it says then why the path was refused, naming it
// ("/vsicurl/http://host/dem.tif is not a local file", "dem.vrt refers to /vsicurl/..., which is
// not a local file", "dem.xml names WMS data on a server" while that driver is registered); it
// stays empty when the path names no file at all, or a local file that GDAL cannot read (the
// caller's own message fits those).
GDALDataset* OpenLocalDataset(const char* path, unsigned int flags, std::string* refusal = nullptr,
                              const char* const* drivers = nullptr);

// The raster at path opened read-only as a local file (OpenLocalDataset).
GDALDataset* OpenLocalRaster(const char* path, std::string* refusal = nullptr);
