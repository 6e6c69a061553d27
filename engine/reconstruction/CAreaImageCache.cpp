// The reconstructor's image cache of its DSM-tile variant pipelines.
#include "engine/reconstruction/CAreaImageCache.h"

#include <cstdint>

#include "engine/reconstruction/CPairImageCache.h"
#include "engine/reconstruction/pipelines/CCensusImageOpener.h"

namespace {

// Images no running tile names are evicted at once; whole images are limited by size only.
constexpr int kKeepIdleImages = 0;
constexpr size_t kNoByteBudget = SIZE_MAX;

}  // namespace

CAreaImageCache::CLease::CLease(CAreaImageCache& owner, int slot) : m_Owner(owner), m_Slot(slot) {}

CAreaImageCache::CLease::~CLease() {
  // The images stay cached for the next tile; only this tile's hold on them ends.
  m_Owner.m_pCache->ReleaseTileImages(m_Slot);
  std::lock_guard<std::mutex> lock(m_Owner.m_Lock);
  m_Owner.m_SlotTaken[static_cast<size_t>(m_Slot)] = false;
}

void CAreaImageCache::CLease::Use(const std::vector<int>& imageIndices) {
  m_Owner.m_pCache->RegisterTileImages(m_Slot, imageIndices);
}

CPairImageCache* CAreaImageCache::CLease::Cache() const { return m_Owner.m_pCache.get(); }

CAreaImageCache::CAreaImageCache(const CArray<imageStruct*>& images) : m_Images(images) {}

CAreaImageCache::~CAreaImageCache() = default;

std::unique_ptr<CAreaImageCache::CLease> CAreaImageCache::Lease() {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!m_pCache) {
    m_pOpener = std::make_unique<CCensusImageOpener>(m_Images);
    m_pCache = std::make_unique<CPairImageCache>(static_cast<int>(m_Images.GetSize()), 1, kKeepIdleImages,
                                                 kNoByteBudget, m_pOpener.get());
  }
  size_t slot = 0;
  while (slot < m_SlotTaken.size() && m_SlotTaken[slot]) ++slot;
  if (slot == m_SlotTaken.size()) m_SlotTaken.push_back(false);
  m_SlotTaken[slot] = true;
  return std::make_unique<CLease>(*this, static_cast<int>(slot));
}

void CAreaImageCache::Clear() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_pCache.reset();
  m_pOpener.reset();
  m_SlotTaken.clear();
}

int CAreaImageCache::GetCachedCount() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_pCache ? m_pCache->GetCachedCount() : 0;
}

bool CAreaImageCache::HoldsWhole(int imageIndex) {
  std::lock_guard<std::mutex> lock(m_Lock);
  IplImage* whole = nullptr;
  return m_pCache && m_pCache->Lookup(imageIndex, nullptr, &whole) && whole;
}
