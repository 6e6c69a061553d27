// The one opener of stored paths. A path read from a project file, a Gamrel project, an import or
// a drawing, or given by the user, is a path of a local file: GDAL opens it as a file on disk, never
// through one of its virtual file systems (/vsicurl/, /vsizip/, /vsimem/ ...), a web address, a
// driver's connection string ("WMS:http://...") or inline XML, and never with a driver whose data
// lie on a server (IsServerDriver: a WMS or WCS description is refused), so that a file someone
// sent cannot make the program reach the network or read what the user did not choose. Only the
// drivers of local file formats are used (CReferenceCheck::IsLocalFileDriver), at every level: a
// format whose driver fetches, caches or writes when a raster is opened or read is refused.
//
// What a local file names is checked at every level before GDAL reads any of it (CReferenceCheck):
// a .vrt's sources and theirs, a description of a server's data, and the files GDAL looks for
// beside each (overviews, masks, metadata). A file that names anything that is not a local file
// is refused, so that the opener reaches no server also in a caller that has not turned the
// network off; the programs still turn GDAL's network access off at start (NetworkAccess.h).
//
// A file the program wrote and reads again as its own (a tile, a partial grid) is opened with
// OpenOwnGeoTiff instead: only as what it wrote.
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
// local file, by the allowed drivers (short names, null-terminated; null: every driver) of the
// local file formats; null when path is not a local file path, GDAL cannot open it or it names a file
// that is not local. When refusal is given, it says then why the path was refused, naming it
// ("/vsicurl/http://host/dem.tif is not a local file", "dem.vrt refers to /vsicurl/..., which is
// not a local file", "dem.xml names WMS data on a server" while that driver is registered); it
// stays empty when the path names no file at all, or a local file that GDAL cannot read (the
// caller's own message fits those).
GDALDataset* OpenLocalDataset(const char* path, unsigned int flags, std::string* refusal = nullptr,
                              const char* const* drivers = nullptr);

// The raster at path opened read-only as a local file (OpenLocalDataset).
GDALDataset* OpenLocalRaster(const char* path, std::string* refusal = nullptr);

// A GeoTIFF that this program wrote and opens again as its own (a reconstruction tile, a grid left
// by a stopped run): path must be a regular file, not a link, and is opened by the GeoTIFF driver
// alone, with flags (GDAL_OF_READONLY or GDAL_OF_UPDATE; raster), as if nothing lay beside it (no
// overview, mask or metadata file is looked for). Null for anything else: a .vrt or another format
// under that name, a link, a FIFO, a file GDAL cannot read as a GeoTIFF, one whose own metadata
// names another file (of overviews, of geolocation arrays), and, for update, a file with other
// names too (a hard link: writing it would write the file of every other name).
GDALDataset* OpenOwnGeoTiff(const char* path, unsigned int flags);
