// Raster products written under a temporary name.
#include "app/products/rasters/CProductFile.h"

#include <cpl_error.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

#include <system_error>

#include "app/products/rasters/RasterOverviews.h"
#include "engine/common/GeoTiffOptions.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/FilePaths.h"
#include "platform/tools/CGDALListener.h"
#include "platform/tools/CQuietGdalErrors.h"

namespace fs = std::filesystem;

namespace {

// Shared by the creation options and MostBytes, so the size estimate rounds to the same blocks the
// file is written in.
constexpr int kBlockSide = 64;  // the blocks of the mosaic and of the orthophoto

// Meaningful only after a CPLErrorReset on the same thread; warnings do not count as failures.
bool NoErrorSinceReset() { return CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal; }

}  // namespace

CProductFile::CProductFile(fs::path target) : m_target(std::move(target)) {
  // Killed runs' leftovers go first, so this run's own claim is never among the files removed.
  RemoveStaleTemporaries(m_target.string());
  m_partial = ClaimTemporaryBeside(m_target.string());
}

// A failed Commit leaves m_committed false, so the partial file is removed then too.
CProductFile::~CProductFile() {
  if (!m_committed && !m_partial.empty()) RemoveQuietly(m_partial);
}

GDALDatasetUniquePtr CProductFile::CreateTiledGeoTiff(int width, int height, int bands) const {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  if (!driver) return nullptr;
  // GDAL creates its file by name and would follow a link put there since: it gets the empty file
  // this run claimed exclusively, or nothing.
  std::error_code error;
  // symlink_status examines the entry itself, so a link fails the regular-file test; an error from
  // file_size also ends in null.
  if (m_partial.empty() || fs::symlink_status(m_partial, error).type() != fs::file_type::regular ||
      fs::file_size(m_partial, error) != 0 || error)
    return nullptr;
  const CPLStringList options = quivane::TiledGeoTiffOptions(kBlockSide);
  return GDALDatasetUniquePtr(
      driver->Create(m_partial.c_str(), width, height, bands, GDT_Byte, options.List()));
}

bool CProductFile::CloseWithOverviews(GDALDatasetUniquePtr& dataset, CProgressCtrl* progress) const {
  if (!Close(dataset)) return false;
  // The base image is already complete on disk here; the overviews are added to it in a second,
  // update-mode pass.
  GDALDatasetUniquePtr update(GDALDataset::Open(m_partial.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE));
  if (!update) return false;
  CGDALListener listener;
  listener.m_pProgress = progress;
  if (!BuildNearestOverviews(update.get(), GDALProgressToWindows, &listener)) {
    Abandon(update);
    return false;
  }
  return Close(update);
}

bool CProductFile::HasRoomFor(std::uint64_t bytes) const { return HasRoomIn(m_target.parent_path(), bytes); }

// A failed statvfs counts as no room, but a failed getrlimit counts as no limit.
bool CProductFile::HasRoomIn(const fs::path& folder, std::uint64_t bytes) {
  struct statvfs disk {};
  if (::statvfs(folder.c_str(), &disk) != 0) return false;
  if (static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize < bytes) return false;
  struct rlimit limit {};
  return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= bytes;
}

// Sides are rounded up to whole blocks, in 64 bits so that large rasters do not overflow. For 100
// x 70 pixels of 3 bytes: 128 x 128 in 4 blocks, 49152 bytes, 65536 with overviews, plus 256 and 1
// MiB, giving 1114368.
std::uint64_t CProductFile::MostBytes(int width, int height, int bytesPerPixel) {
  const std::uint64_t w = (static_cast<std::uint64_t>(width) + kBlockSide - 1) / kBlockSide * kBlockSide;
  const std::uint64_t h = (static_cast<std::uint64_t>(height) + kBlockSide - 1) / kBlockSide * kBlockSide;
  const std::uint64_t blocks = (w / kBlockSide) * (h / kBlockSide);
  return w * h * bytesPerPixel * 4 / 3 + blocks * 64 + (1u << 20);
}

// Call it once the dataset is closed, since data GDAL still caches would be missing from the
// renamed file.
bool CProductFile::Commit() {
  m_commitError.clear();
  if (m_partial.empty())
    m_commitError = std::make_error_code(std::errc::no_such_file_or_directory);
  else
    fs::rename(m_partial, m_target, m_commitError);
  m_committed = !m_commitError;
  return m_committed;
}

bool CProductFile::Flush(GDALDataset& dataset) {
  CPLErrorReset();
  dataset.FlushCache();
  return NoErrorSinceReset();
}

bool CProductFile::Close(GDALDatasetUniquePtr& dataset) {
  if (!dataset) return false;
  // Flushing separately reveals a failed write while the dataset is still open and can be
  // abandoned; the second check covers what the close itself writes.
  if (!Flush(*dataset)) {
    Abandon(dataset);
    return false;
  }
  CPLErrorReset();
  dataset.reset();
  return NoErrorSinceReset();
}

void CProductFile::Discard(GDALDatasetUniquePtr& dataset) {
  if (!dataset) return;
  const CQuietGdalErrors quiet;
  // The result is ignored because the file is unwanted either way.
  Close(dataset);
  CPLErrorReset();
}

void CProductFile::Abandon(GDALDatasetUniquePtr& dataset) {
  if (!dataset) return;
  // Must precede the reset below, whose close could otherwise still write to the file.
  DetachOpenDescriptors(dataset->GetDescription());
  dataset->MarkSuppressOnClose();  // no flush of directories at the close
  {
    const CQuietGdalErrors quiet;
    dataset.reset();
  }
  // Errors of the dropped writes must not linger in the thread's error state.
  CPLErrorReset();
}
