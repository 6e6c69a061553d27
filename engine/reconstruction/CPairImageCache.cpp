// The cache of open pair images that the threads of one tile loop share.
#include "engine/reconstruction/CPairImageCache.h"

#include <algorithm>
#include <ctime>
#include <mutex>

#include "engine/reconstruction/CPairImageOpener.h"
#include "engine/reconstruction/CriticalSections.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace {

// The local time as the decimal number YYYYMMDDhhmmss.
int64_t LocalTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  int64_t stamp = local.tm_year + 1900;
  for (int part : {local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec})
    stamp = stamp * 100 + part;
  return stamp;
}

}  // namespace

CPairImageCache::CPairImageCache(int imageCount, int threadCount, int limit, size_t byteBudget,
                                 CPairImageOpener* opener)
    : m_ImageCount(imageCount),
      m_Limit(limit),
      m_ByteBudget(byteBudget),
      m_pOpener(opener),
      m_InUse(static_cast<size_t>(std::max(threadCount, 1))) {}

CPairImageCache::~CPairImageCache() { Clear(); }

void CPairImageCache::RegisterTileImages(int thread, const std::vector<int>& imageIndices) {
  std::vector<int> inUse, toOpen;
  {
    std::lock_guard<std::mutex> lock(CriticalSections::ImageOpening);
    if (thread < 0) return;
    // Callers that lease slots of their own (the variants' cache) may go beyond the loop's threads.
    if (thread >= static_cast<int>(m_InUse.size())) m_InUse.resize(static_cast<size_t>(thread) + 1);

    // Other threads read every thread's list when they evict, so it changes only under the lock.
    std::vector<int>& mine = m_InUse[static_cast<size_t>(thread)];
    mine.clear();
    for (int index : imageIndices) {
      if (index < 0 || index >= m_ImageCount) continue;
      if (std::find(mine.begin(), mine.end(), index) == mine.end()) mine.push_back(index);
    }
    inUse = mine;
    int missing = 0;
    for (int index : inUse) missing += m_Entries.count(index) == 0 ? 1 : 0;
    // Idle images go first, so that the images about to open do not take the cache past its limit.
    EvictBeyondLimit(missing);
    for (int index : inUse) {
      if (m_Entries.count(index) != 0) continue;
      ReserveEntry(index);
      toOpen.push_back(index);
    }
  }

  // Opening and decoding run outside the section, so that the other tiles' lookups and
  // registrations go on meanwhile; messages are pumped between images, outside it too.
  size_t opened = 0;
  try {
    for (int index : inUse) {
      GRV_PumpMessages();
      if (opened < toOpen.size() && toOpen[opened] == index) OpenEntry(toOpen[opened++]);
    }
  } catch (...) {
    // A pumped event threw: the images not opened yet leave the cache, so that nobody waits for them.
    AbandonEntries(toOpen, opened);
    throw;
  }

  // The images that other threads are opening for their tiles.
  std::unique_lock<std::mutex> lock(CriticalSections::ImageOpening);
  m_Opened.wait(lock, [&] {
    return std::none_of(inUse.begin(), inUse.end(), [&](int index) {
      const auto found = m_Entries.find(index);
      return found != m_Entries.end() && found->second.opening;
    });
  });
}

void CPairImageCache::ReleaseTileImages(int thread) {
  std::lock_guard<std::mutex> lock(CriticalSections::ImageOpening);
  if (thread >= 0 && thread < static_cast<int>(m_InUse.size())) m_InUse[static_cast<size_t>(thread)].clear();
}

void CPairImageCache::ReserveEntry(int index) {
  Entry entry;
  entry.opening = true;
  // Room for a whole image is made and held before it is decoded, so that images decoded at once by
  // several threads stay within the budget together.
  const size_t bytes = m_pOpener ? m_pOpener->WholeImageBytes(index) : 0;
  if (bytes > 0 && MakeRoomForWholeImage(bytes)) {
    entry.bytes = bytes;
    m_BytesHeld += bytes;
  }
  m_Entries[index] = entry;
}

void CPairImageCache::OpenEntry(int index) {
  bool whole = false;
  {
    std::lock_guard<std::mutex> lock(CriticalSections::ImageOpening);
    whole = m_Entries[index].bytes > 0;
  }
  IplImage* image = nullptr;
  GDALDataset* dataset = nullptr;
  try {
    if (whole)
      image = m_pOpener->LoadWholeImage(index);
    else if (m_pOpener)
      // Too large for the budget (or never held whole): its windows are read from the file.
      dataset = m_pOpener->OpenDataset(index);
  } catch (...) {
    // An image that cannot be decoded (no memory for it) is an image that failed to load.
  }
  {
    std::lock_guard<std::mutex> lock(CriticalSections::ImageOpening);
    Entry& entry = m_Entries[index];
    entry.image = image;
    entry.dataset = dataset;
    if (!image) {
      m_BytesHeld -= entry.bytes;
      entry.bytes = 0;
    }
    entry.stamp = LocalTimeStamp();
    entry.order = m_NextOrder++;
    entry.opening = false;
  }
  m_Opened.notify_all();
  GRV_PumpMessages();
}

void CPairImageCache::AbandonEntries(const std::vector<int>& indices, size_t first) {
  {
    std::lock_guard<std::mutex> lock(CriticalSections::ImageOpening);
    for (size_t i = first; i < indices.size(); ++i) {
      const auto found = m_Entries.find(indices[i]);
      if (found == m_Entries.end() || !found->second.opening) continue;
      m_BytesHeld -= found->second.bytes;
      m_Entries.erase(found);
    }
  }
  m_Opened.notify_all();
}

bool CPairImageCache::IsInUse(int index) const {
  for (const std::vector<int>& list : m_InUse)
    if (std::find(list.begin(), list.end(), index) != list.end()) return true;
  return false;
}

bool CPairImageCache::MakeRoomForWholeImage(size_t bytes) {
  if (bytes > m_ByteBudget) return false;
  if (m_BytesHeld + bytes <= m_ByteBudget) return true;
  // Evict idle whole images, oldest first, only when that frees enough room: an image that would
  // not fit anyway is read from its file and the idle images stay for later tiles.
  size_t freeable = 0;
  std::vector<int> victims;
  for (int index : IdleImagesOldestFirst(true)) {
    if (m_BytesHeld - freeable + bytes <= m_ByteBudget) break;
    freeable += m_Entries[index].bytes;
    victims.push_back(index);
  }
  if (m_BytesHeld - freeable + bytes > m_ByteBudget) return false;
  for (int index : victims) Evict(index);
  return true;
}

std::vector<int> CPairImageCache::IdleImagesOldestFirst(bool wholeImagesOnly) const {
  std::vector<const std::pair<const int, Entry>*> idle;
  for (const auto& item : m_Entries) {
    if (wholeImagesOnly && !item.second.image) continue;
    if (!IsInUse(item.first)) idle.push_back(&item);
  }
  // Oldest stamp first; the opening sequence orders images stamped within the same second.
  std::sort(idle.begin(), idle.end(), [](const auto* a, const auto* b) {
    if (a->second.stamp != b->second.stamp) return a->second.stamp < b->second.stamp;
    return a->second.order < b->second.order;
  });
  std::vector<int> indices;
  for (const auto* item : idle) indices.push_back(item->first);
  return indices;
}

void CPairImageCache::EvictBeyondLimit(int incoming) {
  const int excess = static_cast<int>(m_Entries.size()) + incoming - m_Limit;
  if (excess <= 0) return;
  // Images in use by any thread are never evicted, so the cache may stay above the limit.
  const std::vector<int> idle = IdleImagesOldestFirst(false);
  const int count = std::min(excess, static_cast<int>(idle.size()));
  for (int i = 0; i < count; ++i) Evict(idle[static_cast<size_t>(i)]);
}

void CPairImageCache::Evict(int index) {
  auto found = m_Entries.find(index);
  if (found == m_Entries.end()) return;
  Entry entry = found->second;
  m_Entries.erase(found);
  m_BytesHeld -= entry.bytes;
  if (entry.dataset) m_pOpener->CloseDataset(entry.dataset);
  if (entry.image) m_pOpener->ReleaseWholeImage(entry.image);
}

bool CPairImageCache::Lookup(int index, GDALDataset** dataset, IplImage** image) {
  std::lock_guard<std::mutex> lock(CriticalSections::ImageOpening);
  if (dataset) *dataset = nullptr;
  if (image) *image = nullptr;
  auto found = m_Entries.find(index);
  // An image still being opened is not there yet for a thread that did not register it.
  if (found == m_Entries.end() || found->second.opening) return false;
  if (dataset) *dataset = found->second.dataset;
  if (image) *image = found->second.image;
  return true;
}

void CPairImageCache::Clear() {
  std::lock_guard<std::mutex> lock(CriticalSections::ImageOpening);
  while (!m_Entries.empty()) Evict(m_Entries.begin()->first);
  for (std::vector<int>& list : m_InUse) list.clear();
}

int CPairImageCache::GetCachedCount() {
  std::lock_guard<std::mutex> lock(CriticalSections::ImageOpening);
  return static_cast<int>(m_Entries.size());
}

size_t CPairImageCache::GetBytesHeld() {
  std::lock_guard<std::mutex> lock(CriticalSections::ImageOpening);
  return m_BytesHeld;
}

int64_t CPairImageCache::GetStamp(int index) {
  std::lock_guard<std::mutex> lock(CriticalSections::ImageOpening);
  auto found = m_Entries.find(index);
  return found == m_Entries.end() ? 0 : found->second.stamp;
}
