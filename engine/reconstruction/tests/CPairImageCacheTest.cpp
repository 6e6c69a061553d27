#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

#include "engine/reconstruction/CPairImageCache.h"
#include "engine/reconstruction/CPairImageOpener.h"

namespace {

// Pretends to open images: datasets are distinct fake handles, whole images small real images;
// every call is counted so that tests see what was opened, loaded, closed and released.
class CFakeOpener : public CPairImageOpener {
 public:
  std::map<int, size_t> m_WholeBytes;  // images offered whole, with their size
  std::set<int> m_Missing;             // images whose file cannot be opened
  std::map<int, int> m_Opens, m_Loads;
  int m_Closes = 0, m_Releases = 0;
  int m_Live = 0, m_PeakLive = 0;  // datasets and whole images open at once

  size_t WholeImageBytes(int index) override {
    auto found = m_WholeBytes.find(index);
    return found == m_WholeBytes.end() ? 0 : found->second;
  }
  IplImage* LoadWholeImage(int index) override {
    ++m_Loads[index];
    if (m_Missing.count(index)) return nullptr;
    Opened();
    return cvCreateImage(cvSize(2, 2), IPL_DEPTH_8U, 3);
  }
  GDALDataset* OpenDataset(int index) override {
    ++m_Opens[index];
    if (m_Missing.count(index)) return nullptr;
    Opened();
    return reinterpret_cast<GDALDataset*>(static_cast<uintptr_t>(16 * (index + 1)));
  }
  void ReleaseWholeImage(IplImage* image) override {
    ++m_Releases;
    --m_Live;
    cvReleaseImage(&image);
  }
  void CloseDataset(GDALDataset* dataset) override {
    if (!dataset) return;
    ++m_Closes;
    --m_Live;
  }

 private:
  void Opened() { m_PeakLive = std::max(m_PeakLive, ++m_Live); }
};

std::vector<int> Range(int first, int count) {
  std::vector<int> indices(static_cast<size_t>(count));
  std::iota(indices.begin(), indices.end(), first);
  return indices;
}

bool IsCached(CPairImageCache& cache, int index) { return cache.Lookup(index, nullptr, nullptr); }

}  // namespace

TEST(CPairImageCache, ImagesInUseByAnyThreadAreNeverEvicted) {
  CFakeOpener opener;
  CPairImageCache cache(200, 2, 64, 0, &opener);
  cache.RegisterTileImages(0, Range(0, 40));
  cache.RegisterTileImages(1, Range(40, 40));
  EXPECT_EQ(cache.GetCachedCount(), 80);
  EXPECT_EQ(opener.m_Closes, 0);

  // Thread 0 moves on to a tile with one new image (and two it already had): its other idle images
  // go, oldest-opened first, down to the limit; thread 1's images all stay.
  cache.RegisterTileImages(0, {0, 1, 100});
  EXPECT_EQ(cache.GetCachedCount(), 64);
  EXPECT_EQ(opener.m_Closes, 17);
  EXPECT_TRUE(IsCached(cache, 0));
  EXPECT_TRUE(IsCached(cache, 1));
  EXPECT_TRUE(IsCached(cache, 100));
  for (int i = 2; i <= 18; ++i) EXPECT_FALSE(IsCached(cache, i)) << i;
  for (int i = 19; i < 40; ++i) EXPECT_TRUE(IsCached(cache, i)) << i;
  for (int i = 40; i < 80; ++i) EXPECT_TRUE(IsCached(cache, i)) << i;
  EXPECT_EQ(cache.GetStamp(5), 0);
  EXPECT_GT(cache.GetStamp(19), 20000101000000);
}

TEST(CPairImageCache, FailedOpenIsKeptAsNullAndNotRetried) {
  CFakeOpener opener;
  opener.m_Missing = {3};
  CPairImageCache cache(10, 1, 64, 0, &opener);
  cache.RegisterTileImages(0, {2, 3, 3});
  cache.RegisterTileImages(0, {3, 4});
  EXPECT_EQ(opener.m_Opens[3], 1);
  GDALDataset* dataset = reinterpret_cast<GDALDataset*>(1);
  IplImage* image = reinterpret_cast<IplImage*>(1);
  EXPECT_TRUE(cache.Lookup(3, &dataset, &image));
  EXPECT_EQ(dataset, nullptr);
  EXPECT_EQ(image, nullptr);
  EXPECT_TRUE(cache.Lookup(2, &dataset, &image));
  EXPECT_NE(dataset, nullptr);
  EXPECT_FALSE(cache.Lookup(7, &dataset, &image));
  // Out-of-range indices and negative threads are ignored; a thread beyond the count adds a slot.
  cache.RegisterTileImages(0, {-1, 10});
  cache.RegisterTileImages(-1, {1});
  EXPECT_EQ(cache.GetCachedCount(), 3);
  cache.RegisterTileImages(5, {1});
  EXPECT_EQ(cache.GetCachedCount(), 4);
}

TEST(CPairImageCache, WholeImagesStayWithinTheByteBudget) {
  CFakeOpener opener;
  for (int i = 0; i < 8; ++i) opener.m_WholeBytes[i] = 100;
  opener.m_WholeBytes[9] = 1000;  // larger than the whole budget
  CPairImageCache cache(10, 2, 64, 250, &opener);

  auto kind = [&](int index) {
    GDALDataset* dataset = nullptr;
    IplImage* image = nullptr;
    if (!cache.Lookup(index, &dataset, &image)) return 'x';
    return image ? 'w' : dataset ? 'd' : '0';
  };

  // One tile needs three images: two fit whole, the third is read from its file.
  cache.RegisterTileImages(0, {0, 1, 2});
  EXPECT_EQ(kind(0), 'w');
  EXPECT_EQ(kind(1), 'w');
  EXPECT_EQ(kind(2), 'd');
  EXPECT_EQ(cache.GetBytesHeld(), 200u);

  // While thread 0 still uses them, thread 1's images cannot take their room.
  cache.RegisterTileImages(1, {3});
  EXPECT_EQ(kind(3), 'd');

  // Once thread 0 moves on, its idle whole images make room for new ones, oldest first.
  cache.RegisterTileImages(0, {4});
  EXPECT_EQ(kind(4), 'w');
  EXPECT_EQ(kind(0), 'x');
  EXPECT_EQ(kind(1), 'w');
  EXPECT_EQ(cache.GetBytesHeld(), 200u);

  // An image larger than the budget never evicts anything and is read from its file.
  cache.RegisterTileImages(0, {9});
  EXPECT_EQ(kind(9), 'd');
  EXPECT_EQ(kind(1), 'w');
  EXPECT_LE(cache.GetBytesHeld(), 250u);

  cache.Clear();
  EXPECT_EQ(cache.GetCachedCount(), 0);
  EXPECT_EQ(cache.GetBytesHeld(), 0u);
  int loaded = 0, opened = 0;
  for (const auto& item : opener.m_Loads) loaded += item.second;
  for (const auto& item : opener.m_Opens) opened += item.second;
  EXPECT_EQ(opener.m_Releases, loaded);
  EXPECT_EQ(opener.m_Closes, opened);
}

TEST(CPairImageCache, ZeroBudgetReadsEverythingFromFiles) {
  CFakeOpener opener;
  opener.m_WholeBytes[0] = 1;
  CPairImageCache cache(4, 1, 64, 0, &opener);
  cache.RegisterTileImages(0, {0});
  EXPECT_EQ(opener.m_Loads[0], 0);
  EXPECT_EQ(opener.m_Opens[0], 1);
}

// A tile's idle images go before its new ones open, so that the open images never exceed the limit
// (with a limit of 0, as the variants' cache keeps it, only the tile's own images are open).
TEST(CPairImageCache, OldImagesCloseBeforeNewOnesOpen) {
  struct Case {
    int limit;
    std::vector<int> first, second;
    int peak;
  };
  const Case cases[] = {
      {3, {0, 1, 2}, {3, 4, 5}, 3},
      {0, {0, 1}, {2, 3}, 2},
      {2, {0, 1}, {1, 2}, 2},
  };
  for (const Case& c : cases) {
    CFakeOpener opener;
    opener.m_WholeBytes = {{1, 10}, {4, 10}};  // whole images count as well
    CPairImageCache cache(8, 1, c.limit, 100, &opener);
    cache.RegisterTileImages(0, c.first);
    cache.RegisterTileImages(0, c.second);
    EXPECT_EQ(opener.m_PeakLive, c.peak) << c.limit;
    EXPECT_EQ(cache.GetCachedCount(), std::max<int>(c.limit, c.second.size())) << c.limit;
  }
}
