// A raster product (overview mosaic, true orthophoto) written under a temporary name beside its
// target (AtomicFile.h: hidden, marked with this process's id, created exclusively) and renamed over
// it only when complete, so that a failed or interrupted write never replaces the former product
// and never leaves a damaged file under the product's name. Two runs writing the same product at
// once each write their own file, and the last rename wins. The temporaries of earlier runs that
// were killed are removed when the next run starts; a file of any name a user gives is left alone.
// The rename replaces a link at the target rather than the file it points to.
#pragma once

#include <gdal_priv.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

class CProgressCtrl;

class CProductFile {
 public:
  // Removes the partial files of earlier runs that were killed and claims this one's.
  explicit CProductFile(std::filesystem::path target);
  // Removes the partial file unless it was committed.
  ~CProductFile();
  CProductFile(const CProductFile&) = delete;
  CProductFile& operator=(const CProductFile&) = delete;

  const std::filesystem::path& Target() const { return m_target; }
  const std::filesystem::path& Partial() const { return m_partial; }
  // Whether the target's file system has `bytes` free and this process may write a file that size.
  // A writer asks before it starts with the most its file may take: libtiff, once a write of a
  // file with several directories fails half-way, can loop for ever when the file is closed,
  // even when it is abandoned, so a disk known to be too small is not written at all.
  bool HasRoomFor(std::uint64_t bytes) const;
  // The same for a file in `folder` that is written without this class (the ground filter's DTM).
  static bool HasRoomIn(const std::filesystem::path& folder, std::uint64_t bytes);
  // The most a tiled file of CreateTiledGeoTiff may take with `bytesPerPixel` bytes a pixel:
  // uncompressed in whole blocks, a third more for the overviews, and room for the directories.
  static std::uint64_t MostBytes(int width, int height, int bytesPerPixel);

  // Creates the partial file as every raster product's GeoTIFF: `bands` bands of bytes, tiled in
  // 64 x 64 blocks, BigTIFF when needed. Null when it cannot be created, or when its name could not
  // be claimed or holds anything but the empty file claimed.
  GDALDatasetUniquePtr CreateTiledGeoTiff(int width, int height, int bands) const;
  // Closes the written partial file (dataset null afterwards), then reopens it and gives it its
  // NEAREST overviews, progress on the control (may be null); true when all of it reached the file.
  // On a failure the dataset it has open is abandoned (see Abandon).
  bool CloseWithOverviews(GDALDatasetUniquePtr& dataset, CProgressCtrl* progress) const;
  // Renames the partial file over the target; false when the rename fails, CommitError then says why.
  bool Commit();
  const std::error_code& CommitError() const { return m_commitError; }

  // Writes the dataset's cached blocks and tells whether every write reached the file. GDAL 3.6
  // reports a failed write of cached blocks (a full disk) only through its error state, so the
  // calling thread's error state is cleared first and read afterwards.
  static bool Flush(GDALDataset& dataset);
  // Flush, then closes the dataset (null afterwards) and tells whether the close wrote everything.
  // When the flush fails the dataset is abandoned instead: false.
  static bool Close(GDALDatasetUniquePtr& dataset);
  // Lets go of a dataset whose file is given up (null afterwards) without writing anything more to
  // it: the way out of every failure. A plain close would write what GDAL still holds; on a full
  // disk those writes fail, and libtiff, reading back a directory that never reached the file, can
  // loop for ever. Its descriptors are cut off from the file and GDAL is told the dataset is to be
  // deleted, so that its close writes nothing to the disk. That ends most such closes, but not all:
  // a half-written file with an internal mask still looped now and then, which is why writers ask
  // HasRoomFor first. The partial file is deleted with it. GDAL's messages of the writes it drops
  // are not shown.
  static void Abandon(GDALDatasetUniquePtr& dataset);
  // Lets go of a dataset whose writes all succeeded but whose file is not wanted (an abort, nothing
  // to show): it is closed as usual, for its owner to remove. Cutting a healthy file off as Abandon
  // does would make libtiff's close read back directories that are not there and loop; a close
  // that fails still ends through Abandon.
  static void Discard(GDALDatasetUniquePtr& dataset);

 private:
  std::filesystem::path m_target, m_partial;
  bool m_committed = false;
  std::error_code m_commitError;
};
