/*
 * Checks SmartRGBToGray on small images of one uniform colour, so that a single pixel stands for
 * the whole result. A table runs the channel choices over several depths, and a second test covers
 * grey sources and refused arguments. The function answers 1 or 0 and writes into a grey image
 * that the caller has allocated.
 */
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <memory>
#include <opencv2/core.hpp>

#include "platform/photogrammetry/ImagePtr.h"
#include "platform/photogrammetry/SmartRGBToGray.h"

namespace {

using Image = ImagePtr;

Image Filled(int depth, int channels, CvScalar value) {
  Image image(cvCreateImage(cvSize(5, 3), depth, channels));
  cvSet(image.get(), value);
  return image;
}

// Row 1, column 2: the middle of the 5 x 3 image.
double First(const IplImage* image) { return cvGet2D(image, 1, 2).val[0]; }

}  // namespace

TEST(SmartRGBToGray, ChannelChoiceOnEveryDepth) {
  // Blue 10, green 100, red 200 (x 100 for the 16-bit case).
  struct Case {
    SmartRGBToGray_Channel channel;
    int depth;
    int channels;
    double scale;
    double expected;
  };
  // Luminance is 0.299 * 200 + 0.587 * 100 + 0.114 * 10 = 119.64, which rounds to 120 in 8 bits
  // and is 11964 in the 16-bit case. The last row passes a value outside the listed choices and
  // expects luminance.
  const Case cases[] = {
      {SMART_GRAY_LUMINANCE, IPL_DEPTH_8U, 3, 1, 120},
      {SMART_GRAY_RED, IPL_DEPTH_8U, 3, 1, 200},
      {SMART_GRAY_GREEN, IPL_DEPTH_8U, 3, 1, 100},
      {SMART_GRAY_BLUE, IPL_DEPTH_8U, 3, 1, 10},
      {SMART_GRAY_LUMINANCE, IPL_DEPTH_16U, 3, 100, 11964},
      {SMART_GRAY_RED, IPL_DEPTH_32F, 4, 1, 200},
      {SMART_GRAY_LUMINANCE, IPL_DEPTH_64F, 3, 1, 119.64},
      {static_cast<SmartRGBToGray_Channel>(9), IPL_DEPTH_8U, 3, 1, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channel << " depth " << c.depth);
    Image colour = Filled(c.depth, c.channels, cvScalar(10 * c.scale, 100 * c.scale, 200 * c.scale, 255));
    Image grey = Filled(c.depth, 1, cvScalarAll(0));
    SmartRGBToGray_Channel channel = c.channel;
    ASSERT_EQ(SmartRGBToGray(colour.get(), grey.get(), channel), 1);
    EXPECT_NEAR(First(grey.get()), c.expected, 1e-9);
    // The channel argument must come back unchanged, even the unlisted value 9.
    EXPECT_EQ(channel, c.channel);
  }
}

TEST(SmartRGBToGray, GreySourcesAreCopiedAndMismatchesRefused) {
  SmartRGBToGray_Channel channel = SMART_GRAY_LUMINANCE;
  Image grey16 = Filled(IPL_DEPTH_16U, 1, cvScalarAll(700));
  Image grey8 = Filled(IPL_DEPTH_8U, 1, cvScalarAll(0));
  ASSERT_EQ(SmartRGBToGray(grey16.get(), grey8.get(), channel), 1);
  EXPECT_EQ(First(grey8.get()), 255);  // saturated, not scaled

  Image colour = Filled(IPL_DEPTH_8U, 3, cvScalarAll(1));
  // One column narrower than the source, so only the size is at fault; the next call has the right
  // size but three channels.
  Image small(cvCreateImage(cvSize(4, 3), IPL_DEPTH_8U, 1));
  EXPECT_EQ(SmartRGBToGray(colour.get(), small.get(), channel), 0);
  EXPECT_EQ(SmartRGBToGray(colour.get(), colour.get(), channel), 0);
  EXPECT_EQ(SmartRGBToGray(nullptr, grey8.get(), channel), 0);
}
