// The cache of open pair images that the threads of one tile loop share.
//
// Neighbouring tiles use mostly the same images, and opening or decoding an image is slow, so the
// images a tile's stereo pairs need stay open across tiles: as GDAL datasets read window by window,
// or (when the opener offers it) decoded whole in memory. Each thread registers the images of its
// current tile; images that no thread has registered for its current tile are evicted oldest-opened
// first once the cache holds more than `limit` images.
//
// Whole images are held only within a byte budget (a share of the free memory, chosen by the loop
// driver): an image that does not fit, even after evicting idle whole images, is opened as a dataset
// instead, and its windows are read from the file. An image that failed to open or load stays a
// null entry until it is evicted, and is not retried meanwhile.
//
// A registration first evicts the idle images that would take the cache past its limit, then opens
// the new ones: the open images never exceed the limit (or the thread's own images) on their account.
//
// Thread safety: every method takes CriticalSections::ImageOpening; callers must not hold it. The
// opener's OpenDataset and LoadWholeImage run outside the section (one thread opens an image,
// others that need it wait for it), and so do the message pumps, so that a long decode holds up
// no other tile and a pumped event may read through GDAL. A dataset or image returned by Lookup
// stays open at least until the calling thread registers its next tile (its registration protects
// it from eviction by other threads). Reading a dataset needs CriticalSections::GdalRead; cutting
// windows out of a shared whole image needs CriticalSections::ImageCopy unless the copy does not
// change the image.
#pragma once

#include <opencv2/core/types_c.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class CPairImageOpener;
class GDALDataset;

class CPairImageCache {
 public:
  // imageCount: number of images of the area (indices 0 to imageCount - 1).
  // threadCount: number of loop threads (thread indices 0 to threadCount - 1).
  // limit: number of cached images above which idle images are evicted (the loops use 64).
  // byteBudget: most bytes of whole images held at once; 0 holds none whole.
  // opener: borrowed; outlives the cache.
  CPairImageCache(int imageCount, int threadCount, int limit, size_t byteBudget, CPairImageOpener* opener);
  // Closes every dataset and releases every image still held.
  ~CPairImageCache();
  CPairImageCache(const CPairImageCache&) = delete;
  CPairImageCache& operator=(const CPairImageCache&) = delete;

  // Makes `imageIndices` (duplicates allowed; out-of-range indices ignored) the images in use by
  // `thread` (a thread index from 0; indices beyond threadCount add slots), opens or loads those not
  // cached yet, then evicts idle images beyond the limit.
  // Pumps the message queue between images.
  void RegisterTileImages(int thread, const std::vector<int>& imageIndices);

  // Ends `thread`'s hold on the images of its tile without evicting anything: they stay cached,
  // and are evicted at a later registration when no thread names them.
  void ReleaseTileImages(int thread);

  // The cached entry of an image: true when the image is a key of the cache, with at most one of
  // *dataset and *image non-null (both null for an image that failed to open or load).
  bool Lookup(int index, GDALDataset** dataset, IplImage** image);

  // Closes and releases everything (the loop's end); the cache is then empty.
  void Clear();

  // Number of cached images (open, loaded or failed), and bytes of whole images held.
  int GetCachedCount();
  size_t GetBytesHeld();
  // Opening stamp of an image (local time as YYYYMMDDhhmmss), 0 when not cached.
  int64_t GetStamp(int index);

 private:
  struct Entry {
    GDALDataset* dataset = nullptr;
    IplImage* image = nullptr;
    size_t bytes = 0;      // of a whole image: held, or reserved while it opens
    bool opening = false;  // a registering thread is opening it, outside the section
    int64_t stamp = 0;     // local time of opening, YYYYMMDDhhmmss
    uint64_t order = 0;    // opening sequence, orders images opened within one second
  };

  // Under the section: a placeholder that a registering thread opens (whole when room was made).
  void ReserveEntry(int index);
  // Outside the section: opens or decodes a reserved image and fills its entry.
  void OpenEntry(int index);
  // Removes the reserved entries indices[first ..] that were never opened.
  void AbandonEntries(const std::vector<int>& indices, size_t first);
  bool IsInUse(int index) const;
  bool MakeRoomForWholeImage(size_t bytes);
  // Evicts idle images, oldest first, until the cache and `incoming` new images fit the limit.
  void EvictBeyondLimit(int incoming);
  void Evict(int index);
  std::vector<int> IdleImagesOldestFirst(bool wholeImagesOnly) const;

  int m_ImageCount;
  int m_Limit;
  size_t m_ByteBudget;
  size_t m_BytesHeld = 0;
  uint64_t m_NextOrder = 1;
  CPairImageOpener* m_pOpener;
  std::map<int, Entry> m_Entries;
  std::vector<std::vector<int>> m_InUse;  // per thread
  std::condition_variable m_Opened;       // an entry stopped opening (with CriticalSections::ImageOpening)
};
