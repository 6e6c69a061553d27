/*
 * Checks which pixels CopyImageRect writes and when it returns 1 or 0. MakeSource stores each
 * pixel's own coordinates in it, so a destination pixel read through Pixel can be compared with
 * the rectangle's offset, without a reference image. The parameterised test slides rectangles over
 * the source's edges; the others cover refusals and a float image with a region of interest set.
 */
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <memory>

#include "engine/reconstruction/CopyImageRect.h"
#include "platform/photogrammetry/ImagePtr.h"

namespace {

// A 3-channel 8-bit source whose pixel (x, y) holds (x, y, 7) so every copied pixel tells where it
// came from.
ImagePtr MakeSource(int width, int height) {
  // Coordinates are stored in single bytes, so neither side may exceed 256, or distant columns or
  // rows would look alike.
  ImagePtr image(cvCreateImage(cvSize(width, height), IPL_DEPTH_8U, 3));
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<unsigned char*>(image->imageData + y * image->widthStep);
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<unsigned char>(x);
      row[3 * x + 1] = static_cast<unsigned char>(y);
      row[3 * x + 2] = 7;
    }
  }
  return image;
}

// Valid only for 8-bit images of 3 channels. It steps by widthStep because rows can be padded,
// ignores any region of interest and does not check bounds.
const unsigned char* Pixel(const IplImage* image, int x, int y) {
  return reinterpret_cast<const unsigned char*>(image->imageData + y * image->widthStep) + 3 * x;
}

struct ClipCase {
  const char* name;
  CvRect rect;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class CopyImageRectClipping : public testing::TestWithParam<ClipCase> {};

}  // namespace

// Every destination pixel holds either the source pixel under it or the fill value (here 200),
// whatever edges the rectangle hangs over.
TEST_P(CopyImageRectClipping, EveryPixelIsSourceOrFill) {
  const int kWidth = 40, kHeight = 30;
  ImagePtr source = MakeSource(kWidth, kHeight);
  CvRect rect = GetParam().rect;
  ImagePtr destination(cvCreateImage(cvSize(rect.width, rect.height), IPL_DEPTH_8U, 3));
  // 99 is neither the fill value nor any value in this source (coordinates stay below 40), so a
  // pixel left unwritten fails either branch below.
  cvSet(destination.get(), cvScalarAll(99));

  ASSERT_EQ(CopyImageRect(source.get(), destination.get(), rect, 200.0), 1);
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) {
      // For LeftByTen, x = 9 gives sx = -1 and expects fill, while x = 10 gives sx = 0, the first
      // source column.
      const int sx = rect.x + x, sy = rect.y + y;
      const unsigned char* p = Pixel(destination.get(), x, y);
      if (sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight) {
        ASSERT_EQ(p[0], sx) << x << "," << y;
        ASSERT_EQ(p[1], sy) << x << "," << y;
        ASSERT_EQ(p[2], 7);
      } else {
        ASSERT_EQ(p[0], 200) << x << "," << y;
        ASSERT_EQ(p[1], 200);
        ASSERT_EQ(p[2], 200);
      }
    }
  }
  EXPECT_EQ(source->roi, nullptr);
  EXPECT_EQ(destination->roi, nullptr);
}

// The names become test name suffixes, so they must be unique and purely alphanumeric.
// AllFourSides leaves 4 fill columns on the left and 6 on the right, 5 fill rows above and 6
// below.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, CopyImageRectClipping,
    testing::Values(ClipCase{"Inside", {5, 4, 20, 10}}, ClipCase{"WholeSource", {0, 0, 40, 30}},
                    ClipCase{"LeftByTen", {-10, 3, 25, 8}}, ClipCase{"TopByThree", {2, -3, 6, 9}},
                    ClipCase{"RightAndBottom", {30, 25, 15, 12}}, ClipCase{"AllFourSides", {-4, -5, 50, 41}},
                    ClipCase{"OneColumnInside", {39, 0, 6, 4}}),
    [](const testing::TestParamInfo<ClipCase>& info) { return info.param.name; });

TEST(CopyImageRect, InsideRectangleDoesNotUseFill) {
  ImagePtr source = MakeSource(16, 16);
  CvRect rect{2, 3, 4, 4};
  ImagePtr destination(cvCreateImage(cvSize(4, 4), IPL_DEPTH_8U, 3));
  ASSERT_EQ(CopyImageRect(source.get(), destination.get(), rect, 200.0), 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_NE(Pixel(destination.get(), x, y)[2], 200);
}

TEST(CopyImageRect, RefusesWithoutTouchingTheDestination) {
  ImagePtr source = MakeSource(20, 20);
  struct Refusal {
    const char* why;
    CvRect rect;
    CvSize size;
    int depth, channels;
  };
  // The first three rectangles share no pixel with the source: its last column and row are 19, so
  // a start at 20 is already outside. The others overlap it but the destination does not match in
  // size, depth or channels.
  const Refusal refusals[] = {
      {"entirely left", {-30, 0, 10, 10}, {10, 10}, IPL_DEPTH_8U, 3},
      {"entirely below", {0, 20, 10, 10}, {10, 10}, IPL_DEPTH_8U, 3},
      {"touching the right edge only", {20, 0, 5, 5}, {5, 5}, IPL_DEPTH_8U, 3},
      {"one pixel too narrow", {0, 0, 10, 10}, {9, 10}, IPL_DEPTH_8U, 3},
      {"one pixel too short", {0, 0, 10, 10}, {10, 9}, IPL_DEPTH_8U, 3},
      {"other depth", {0, 0, 10, 10}, {10, 10}, IPL_DEPTH_16U, 3},
      {"other channel count", {0, 0, 10, 10}, {10, 10}, IPL_DEPTH_8U, 1},
  };
  for (const Refusal& r : refusals) {
    ImagePtr destination(cvCreateImage(r.size, r.depth, r.channels));
    cvSet(destination.get(), cvScalarAll(99));
    CvRect rect = r.rect;
    EXPECT_EQ(CopyImageRect(source.get(), destination.get(), rect, 0.0), 0) << r.why;
    // Fill 0 and source coordinates up to 19 all lie below 99, so any such write to the first
    // channel would lower its mean.
    EXPECT_EQ(cvAvg(destination.get()).val[0], 99.0) << r.why;
  }
  CvRect rect{0, 0, 4, 4};
  EXPECT_EQ(CopyImageRect(source.get(), nullptr, rect, 0.0), 0);
}

TEST(CopyImageRect, FloatImagesAndExistingRegionOfInterest) {
  // The rectangle is in whole-image pixels even when the caller left a region of interest set.
  ImagePtr source(cvCreateImage(cvSize(8, 6), IPL_DEPTH_32F, 1));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) CV_IMAGE_ELEM(source.get(), float, y, x) = 10.0f * y + x;
  cvSetImageROI(source.get(), cvRect(4, 4, 2, 2));
  CvRect rect{-1, 5, 3, 2};
  ImagePtr destination(cvCreateImage(cvSize(3, 2), IPL_DEPTH_32F, 1));
  ASSERT_EQ(CopyImageRect(source.get(), destination.get(), rect, -9999.0), 1);
  // Destination column 0 is source x = -1, hence fill. Column 1 is (0, 5), which holds 10 * 5 + 0
  // = 50, and row 1 is y = 6, below the last source row.
  EXPECT_EQ(CV_IMAGE_ELEM(destination.get(), float, 0, 0), -9999.0f);
  EXPECT_EQ(CV_IMAGE_ELEM(destination.get(), float, 0, 1), 50.0f);
  EXPECT_EQ(CV_IMAGE_ELEM(destination.get(), float, 0, 2), 51.0f);
  EXPECT_EQ(CV_IMAGE_ELEM(destination.get(), float, 1, 1), -9999.0f);
  cvResetImageROI(source.get());
}
