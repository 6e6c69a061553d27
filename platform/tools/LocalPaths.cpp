// The one opener of stored paths: local files only.
#include "platform/tools/LocalPaths.h"

#include <cpl_string.h>
#include <gdal_priv.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/mfc/FilePaths.h"
#include "platform/tools/CReferenceCheck.h"
#include "platform/tools/NetworkAccess.h"

namespace {

bool NamesSomethingElse(const std::string& path) { return CReferenceCheck::NamesSomethingElse(path); }

// Every registered driver of the local file formats that the caller allows: the server drivers and
// those that fetch, cache or write when a raster is opened or read are left out.
CPLStringList LocalDrivers(const char* const* drivers) {
  CPLStringList allowed;
  GDALDriverManager* manager = GetGDALDriverManager();
  for (int i = 0; i < manager->GetDriverCount(); ++i) {
    const char* name = manager->GetDriver(i)->GetDescription();
    if (IsServerDriver(name) || !CReferenceCheck::IsLocalFileDriver(name) ||
        (drivers && CSLFindString(drivers, name) < 0))
      continue;
    allowed.AddString(name);
  }
  return allowed;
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
  // GDAL reaches what a file names while it opens it: every level is checked before.
  const std::string named = CReferenceCheck::RefusalOf(path, absolute);
  if (!named.empty()) {
    if (refusal) *refusal = named;
    return nullptr;
  }
  GDALDatasetUniquePtr dataset(GDALDataset::Open(absolute.c_str(), flags, allowed.List()));
  if (!dataset) return nullptr;
  const std::string elsewhere = NonLocalFileOf(*dataset);
  if (elsewhere.empty()) return dataset.release();
  if (refusal) *refusal = std::string(path) + " refers to " + elsewhere + ", which is not a local file";
  return nullptr;
}

GDALDataset* OpenLocalRaster(const char* path, std::string* refusal) {
  return OpenLocalDataset(path, GDAL_OF_RASTER | GDAL_OF_READONLY, refusal);
}

GDALDataset* OpenOwnGeoTiff(const char* path, unsigned int flags) {
  struct stat status {};
  if (!path || !*path || NamesSomethingElse(path) || ::lstat(path, &status) != 0 || !S_ISREG(status.st_mode))
    return nullptr;
  // A file with other names is also someone else's file: never written as the program's own.
  if ((flags & GDAL_OF_UPDATE) && status.st_nlink != 1) return nullptr;
  // GDAL is told that nothing lies beside the file, so that it looks for no overviews, mask or
  // metadata there: whatever stands at those names was not written with the file.
  const std::string name = std::filesystem::path(path).filename().string();
  const char* const siblings[] = {name.c_str(), nullptr};
  const char* const geoTiff[] = {"GTiff", nullptr};
  GDALAllRegister();
  GDALDatasetUniquePtr dataset(
      GDALDataset::Open(path, (flags & ~static_cast<unsigned int>(GDAL_OF_KIND_MASK)) | GDAL_OF_RASTER,
                        geoTiff, nullptr, siblings));
  // Nor does its own metadata name a file of overviews or geolocation arrays: the program writes none.
  if (dataset && (dataset->GetMetadataItem("OVERVIEW_FILE", "OVERVIEWS") ||
                  dataset->GetMetadata("GEOLOCATION") != nullptr)) {
    return nullptr;
  }
  return dataset.release();
}
