// No named section is held while messages are pumped or an image is opened or decoded: an event
// handled in the pump that reads through GDAL on the user-interface thread would wait for its own
// thread, and every other tile would wait for the decode.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <future>
#include <mutex>
#include <vector>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CCellCentreSurfaceSampler.h"
#include "engine/reconstruction/CPairImageCache.h"
#include "engine/reconstruction/CPairImageOpener.h"
#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/TileContext.h"
#include "engine/reconstruction/TileFootprint.h"
#include "engine/reconstruction/pipelines/CFrameTileRun.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace {

// Whether the section is taken, asked from another thread (the thread that holds a std::mutex may
// not try it itself).
bool Held(std::mutex& section) {
  return std::async(std::launch::async,
                    [&section] {
                      if (!section.try_lock()) return true;
                      section.unlock();
                      return false;
                    })
      .get();
}

// The sections a test watches, and how often they were found taken at a pump.
struct SectionWatch {
  std::vector<std::mutex*> sections;
  int pumps = 0;
  int heldAtPump = 0;
};
SectionWatch* g_Watch = nullptr;

void WatchingPump() {
  ++g_Watch->pumps;
  for (std::mutex* section : g_Watch->sections) g_Watch->heldAtPump += Held(*section);
}

// Installs the watching pump on the calling thread while it lives.
class CPumpWatch {
 public:
  explicit CPumpWatch(std::vector<std::mutex*> sections) {
    m_Watch.sections = std::move(sections);
    g_Watch = &m_Watch;
    GRV_SetPumpMessagesHook(WatchingPump);
  }
  ~CPumpWatch() {
    GRV_SetPumpMessagesHook(nullptr);
    g_Watch = nullptr;
  }
  const SectionWatch& Watch() const { return m_Watch; }

 private:
  SectionWatch m_Watch;
};

// Opens fake datasets (even indices) and decodes small whole images (odd ones), noting whether the
// image-opening section was taken meanwhile.
class CWatchingOpener : public CPairImageOpener {
 public:
  size_t WholeImageBytes(int index) override { return index % 2 ? 12 : 0; }
  IplImage* LoadWholeImage(int) override {
    Note();
    return cvCreateImage(cvSize(2, 2), IPL_DEPTH_8U, 3);
  }
  GDALDataset* OpenDataset(int index) override {
    Note();
    return reinterpret_cast<GDALDataset*>(static_cast<uintptr_t>(16 * (index + 1)));
  }
  void CloseDataset(GDALDataset*) override {}

  int m_Opened = 0;
  int m_HeldAtOpen = 0;

 private:
  void Note() {
    ++m_Opened;
    m_HeldAtOpen += Held(CriticalSections::ImageOpening);
  }
};

}  // namespace

TEST(SectionsAcrossPumps, ImagesAreOpenedAndDecodedOutsideTheOpeningSection) {
  CPumpWatch pumps({&CriticalSections::ImageOpening});
  CWatchingOpener opener;
  {
    CPairImageCache cache(8, 1, 64, 1000, &opener);
    cache.RegisterTileImages(0, {0, 1, 2, 3});
    cache.RegisterTileImages(0, {2, 3, 4, 5});
  }
  EXPECT_EQ(opener.m_Opened, 6);
  EXPECT_EQ(opener.m_HeldAtOpen, 0);
  EXPECT_GT(pumps.Watch().pumps, 0);
  EXPECT_EQ(pumps.Watch().heldAtPump, 0);
}

TEST(SectionsAcrossPumps, TileHeightsPumpOutsideTheReferenceSections) {
  GDALAllRegister();
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDatasetUniquePtr reference(memory->Create("", 100, 100, 1, GDT_Float32, nullptr));
  double geoTransform[6] = {1000.0, 2.0, 0.0, 5000.0, 0.0, -2.0};
  reference->SetGeoTransform(geoTransform);
  reference->GetRasterBand(1)->Fill(250.0);
  CCellCentreSurfaceSampler sampler(reference.get());
  TileFootprint footprint;
  const double bounds[4] = {1040.0, 1120.0, 4840.0, 4920.0};
  std::copy(bounds, bounds + 4, footprint.groundBounds);
  const TileContext context{};  // no reference mesh: the heights come from the sampler alone
  CArray<Wml::Point3<double>> samples;
  const CTileTrace trace(nullptr, 0, true, nullptr, 0);

  CPumpWatch pumps({&CriticalSections::ReferenceLookup, &CriticalSections::GdalRead});
  SampleTileHeights(context, sampler, footprint, samples, trace, false);
  EXPECT_GT(samples.GetSize(), 400);
  EXPECT_EQ(samples[0].Z(), 250.0);
  EXPECT_GT(pumps.Watch().pumps, 20);
  EXPECT_EQ(pumps.Watch().heldAtPump, 0);
}
