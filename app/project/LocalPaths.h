// Paths read from a project file, a Gamrel project or an import are paths of local files: GDAL
// opens them as files on disk, never through one of its virtual file systems (/vsicurl/,
// /vsizip/, ...), a driver's connection string or inline XML, so that a file someone sent cannot
// make the program reach the network or read what the user did not choose.
#pragma once

class GDALDataset;

// Whether path names an existing regular file of the local file system that GDAL opens as such:
// not empty, not starting with "/vsi", and a regular file (so no URL, connection string or XML).
bool IsLocalFilePath(const char* path);
// The raster at path opened read-only (the caller closes it); null when the path is not a local
// file path (IsLocalFilePath) or GDAL cannot open it.
GDALDataset* OpenLocalRaster(const char* path);
