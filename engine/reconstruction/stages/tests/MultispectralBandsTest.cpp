/*
 * Checks which passport and band names an image is read with: a multi-spectral passport gives its
 * chosen band three times, any other passport tested comes back itself with both lists empty.
 */
#include <gtest/gtest.h>

#include "engine/reconstruction/stages/MultispectralBands.h"
#include "platform/photogrammetry/CBCCCameraPassport.h"
#include "platform/photogrammetry/CCVCMSPCameraPassport.h"

namespace {

// Returns a bare new object; the test hands it to AddBandPassport and does not delete it.
CCVCCameraPassport* Band(int width) {
  auto* band = new CCVCCameraPassport();
  band->SetRasterSize(width, 100);
  return band;
}

}  // namespace

// A multi-spectral camera is read through its chosen band, which fills all three channels and whose
// passport stands for the image's.
TEST(MultispectralBands, ChosenBandFillsEveryChannel) {
  CCVCMSPCameraPassport passport;
  for (int b = 0; b < 5; ++b) passport.AddBandPassport(Band(100 + b));
  ASSERT_EQ(passport.SetChosenBand(2), 1);
  std::vector<std::string> bands, channels;
  const CCameraPassport* chosen = MultispectralBands(&passport, bands, channels);
  EXPECT_EQ(bands, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  EXPECT_EQ(channels, (std::vector<std::string>{"2", "2", "2"}));
  EXPECT_EQ(chosen, passport.GetBandPassport(2));
}

TEST(MultispectralBands, OtherPassportsKeepTheDefaultBands) {
  CBCCCameraPassport frame;
  // The lists start filled so that finding them empty proves the call clears old entries.
  std::vector<std::string> bands{"x"}, channels{"y"};
  EXPECT_EQ(MultispectralBands(&frame, bands, channels), &frame);
  EXPECT_TRUE(bands.empty());
  EXPECT_TRUE(channels.empty());
  EXPECT_EQ(MultispectralBands(nullptr, bands, channels), nullptr);
}
