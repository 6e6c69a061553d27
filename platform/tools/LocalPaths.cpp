// The one opener of stored paths: local files only.
#include "platform/tools/LocalPaths.h"

#include <cpl_string.h>
#include <gdal_priv.h>

#include <filesystem>
#include <system_error>

#include "platform/mfc/FilePaths.h"
#include "platform/tools/NetworkAccess.h"

namespace {

// A path that GDAL would not read as a file of the disk: one of its virtual file systems, a web
// address (also inside a driver's connection string), inline XML.
bool NamesSomethingElse(const std::string& path) {
  if (path.rfind("/vsi", 0) == 0 || path.find("://") != std::string::npos) return true;
  const std::size_t first = path.find_first_not_of(" \t\r\n");
  return first != std::string::npos && path[first] == '<';
}

// Every registered driver that the caller allows, the server drivers left out.
CPLStringList LocalDrivers(const char* const* drivers) {
  CPLStringList allowed;
  GDALDriverManager* manager = GetGDALDriverManager();
  for (int i = 0; i < manager->GetDriverCount(); ++i) {
    const char* name = manager->GetDriver(i)->GetDescription();
    if (IsServerDriver(name) || (drivers && CSLFindString(drivers, name) < 0)) continue;
    allowed.AddString(name);
  }
  return allowed;
}

// The server driver that would read the file (a WMS or WCS description holds a server's address);
// null for any other file. Identifying reads the file's first bytes only.
GDALDriver* ServerDriverOf(const char* path, unsigned int flags) {
  CPLStringList servers;
  GDALDriverManager* manager = GetGDALDriverManager();
  for (int i = 0; i < manager->GetDriverCount(); ++i) {
    const char* name = manager->GetDriver(i)->GetDescription();
    if (IsServerDriver(name)) servers.AddString(name);
  }
  if (servers.Count() == 0) return nullptr;
  return GDALDriver::FromHandle(GDALIdentifyDriverEx(path, flags, servers.List(), nullptr));
}

// The first file that the dataset names as its own and that is not local ("" when there is none):
// a source of a .vrt, for one.
std::string NonLocalFileOf(GDALDataset& dataset) {
  const CPLStringList files(dataset.GetFileList());
  for (int i = 0; i < files.Count(); ++i) {
    if (NamesSomethingElse(files[i])) return files[i];
  }
  return std::string();
}

}  // namespace

bool IsLocalFilePath(const char* path) {
  return path && *path && !NamesSomethingElse(path) && FileExists(path);
}

std::string LocalPathRefusal(const char* path) {
  if (!path || !*path || IsLocalFilePath(path)) return std::string();
  if (!NamesSomethingElse(path) && !PathExists(path)) return std::string();
  return std::string(path) + " is not a local file";
}

GDALDataset* OpenLocalDataset(const char* path, unsigned int flags, std::string* refusal,
                              const char* const* drivers) {
  if (refusal) refusal->clear();
  if (!IsLocalFilePath(path)) {
    if (refusal) *refusal = LocalPathRefusal(path);
    return nullptr;
  }
  // GDAL takes an absolute path for a file, never for a driver's prefix ("NETCDF:...").
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  const CPLStringList allowed = LocalDrivers(drivers);
  if (error || allowed.Count() == 0) return nullptr;
  GDALDatasetUniquePtr dataset(GDALDataset::Open(absolute.c_str(), flags, allowed.List()));
  if (!dataset) {
    const GDALDriver* server = refusal ? ServerDriverOf(absolute.c_str(), flags) : nullptr;
    if (server) *refusal = std::string(path) + " names " + server->GetDescription() + " data on a server";
    return nullptr;
  }
  const std::string elsewhere = NonLocalFileOf(*dataset);
  if (elsewhere.empty()) return dataset.release();
  if (refusal) *refusal = std::string(path) + " refers to " + elsewhere + ", which is not a local file";
  return nullptr;
}

GDALDataset* OpenLocalRaster(const char* path, std::string* refusal) {
  return OpenLocalDataset(path, GDAL_OF_RASTER | GDAL_OF_READONLY, refusal);
}
