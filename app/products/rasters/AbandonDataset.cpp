// Closing a dataset without writing into its file.
#include "app/products/rasters/AbandonDataset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Points every descriptor of this process that is open on the file (found by device and inode, so
// that any spelling of its path matches) at /dev/null.
void CutOff(const fs::path& file) {
  struct stat target {};
  if (stat(file.c_str(), &target) != 0) return;
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
    const std::string name = entry.path().filename().string();
    char* end = nullptr;
    const long descriptor = std::strtol(name.c_str(), &end, 10);
    struct stat opened {};
    if (*end != '\0' || descriptor == null || fstat(static_cast<int>(descriptor), &opened) != 0) continue;
    if (opened.st_dev == target.st_dev && opened.st_ino == target.st_ino)
      dup3(null, static_cast<int>(descriptor), O_CLOEXEC);
  }
  close(null);
}

}  // namespace

void AbandonDataset(GDALDatasetUniquePtr& dataset, const fs::path& file) {
  if (!dataset) return;
  CutOff(file);
  // GDAL reports the writes that went nowhere as it closes; they concern a file given up.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  dataset.reset();
  CPLPopErrorHandler();
}
