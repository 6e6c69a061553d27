// The reconstructor's image cache: the images of the pairs of its DSM-tile variant pipelines, kept
// open or decoded from one tile (and one call) to the next, so that consecutive tiles that share
// images read or decode each image once.
//
// Images of up to 100 megapixels, and larger ones whose camera passport asks for a correction, are
// held whole in 8-bit colour (corrected); larger images stay open as datasets and are read window
// by window (CCensusImageOpener). An image that fails to open or decode stays a null entry, and is
// not tried again, while tiles keep needing it.
//
// A running tile takes a lease, a slot of its own, and names the images it needs; every image that
// no lease names is closed or released at the next naming (pruning), so after a tile, while no other
// tile runs, the cache holds exactly that tile's images. An image a running tile named is never
// closed under it: tiles of one reconstructor may run at the same time.
//
// Thread safety: every method may be called by any thread; the cache locks itself
// (CriticalSections::ImageOpening inside CPairImageCache, a mutex of its own for the slots).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/mfc/CArray.h"

struct imageStruct;
class CPairImageCache;
class CPairImageOpener;

class CAreaImageCache {
 public:
  // One running tile's hold on its images. Released when destroyed; the images stay cached.
  class CLease {
   public:
    CLease(CAreaImageCache& owner, int slot);
    ~CLease();
    CLease(const CLease&) = delete;
    CLease& operator=(const CLease&) = delete;

    // Makes `imageIndices` (positions in the area's image list) the tile's images: opens or decodes
    // those not cached, then closes or releases every image that no running tile needs.
    void Use(const std::vector<int>& imageIndices);
    // The cache to read the windows from (CPairWindowReader); valid while the lease lives.
    CPairImageCache* Cache() const;

   private:
    CAreaImageCache& m_Owner;
    int m_Slot;
  };

  // images: the area's images (the reconstructor's list), borrowed; read when the first lease is taken.
  explicit CAreaImageCache(const CArray<imageStruct*>& images);
  ~CAreaImageCache();
  CAreaImageCache(const CAreaImageCache&) = delete;
  CAreaImageCache& operator=(const CAreaImageCache&) = delete;

  std::unique_ptr<CLease> Lease();

  // Closes and releases everything. No lease may be alive.
  void Clear();
  // Number of cached images (open, decoded or failed), and whether one is held whole.
  int GetCachedCount();
  bool HoldsWhole(int imageIndex);

 private:
  const CArray<imageStruct*>& m_Images;
  std::mutex m_Lock;  // the slots and the creation of the inner cache
  std::vector<bool> m_SlotTaken;
  std::unique_ptr<CPairImageOpener> m_pOpener;
  std::unique_ptr<CPairImageCache> m_pCache;
};
