/*
 * Checks how a window is cut from a stereo pair and how a clipped rectangle is copied into a
 * destination image. The source pixels encode their own coordinates, so a single probe shows where
 * a copied pixel came from. The pair crop takes the left window at the given rectangle and the
 * right one shifted by a - b, writing the shifted rectangle back; columns before the right image's
 * left edge turn black. The copy into a destination is tested with partial overlap, no overlap, no
 * rectangle and mismatched formats.
 */
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <opencv2/core.hpp>

#include "engine/stereo/matcher/StereoWindowCrop.h"
#include "platform/photogrammetry/ImagePtr.h"

namespace stereo_matching {
namespace {

// Pixel (x, y) holds (x, y, 7), so that every copied pixel tells where it came from.
cv::Mat Coordinates(int width, int height) {
  // Coordinates are stored in bytes, so width and height must not exceed 256 for the values to
  // stay unique.
  cv::Mat image(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.at<cv::Vec3b>(y, x) = cv::Vec3b(x, y, 7);
  }
  return image;
}

struct Crop {
  bool ok = false;
  ImagePtr left;
  ImagePtr right;
  CvRect rect;
};

Crop Cut(const cv::Mat& image, int a, int b, CvRect rect) {
  // The headers below share these pixels, which are gone once this function returns. The crops are
  // read after that, so they need pixels of their own.
  cv::Mat left = image.clone(), right = image.clone();
  IplImage left_header = cvIplImage(left), right_header = cvIplImage(right);
  IplImage* pair[2] = {&left_header, &right_header};
  // The outputs start as non-null junk, so a failing call must itself set both to null before the
  // owners below take them.
  IplImage* out[2] = {reinterpret_cast<IplImage*>(1), reinterpret_cast<IplImage*>(1)};
  Crop crop;
  crop.ok = crop_stereo_window(pair, out, a, b, rect);
  crop.left.reset(out[0]);
  crop.right.reset(out[1]);
  // The call moves this by-value copy of the rectangle, so the caller's table entry stays
  // unchanged for the later comparisons.
  crop.rect = rect;
  return crop;
}

TEST(CropStereoWindow, WindowsAndShiftTable) {
  const cv::Mat image = Coordinates(100, 60);
  const struct Case {
    const char* name;
    int a, b;
    CvRect rect;
    bool ok;
    int moved_x;
    int first_copied_column;  // of the right window; the columns before it are black
    // With x = 0, a = 0 and b = 10 the right window starts at -10: its columns 0 to 9 are black
    // and column 10 shows source column 0. The bottom limit is strict: 30 + 30 equals the height
    // of 60 and is refused.
    int right_source_x;       // source column of that first copied column
  } cases[] = {
      {"a = b: the same place", 12, 12, {20, 10, 30, 20}, true, 20, 0, 20},
      {"moved right by a - b", 40, 25, {20, 10, 30, 20}, true, 35, 0, 35},
      {"10 columns past the left edge", 0, 10, {0, 10, 30, 20}, true, -10, 10, 0},
      {"moved entirely past the right edge", 90, 0, {20, 10, 30, 20}, false, 110, 0, 0},
      {"bottom edge on the last row", 0, 0, {20, 30, 30, 30}, false, 20, 0, 0},
      {"left window outside the left image", 0, 0, {80, 10, 30, 20}, false, 80, 0, 0},
  };
  for (const Case& c : cases) {
    const Crop crop = Cut(image, c.a, c.b, c.rect);
    EXPECT_EQ(crop.ok, c.ok) << c.name;
    // This is checked before the success flag because the rectangle is moved even when the crop is
    // refused, as in 20 + 90 - 0 = 110.
    EXPECT_EQ(crop.rect.x, c.moved_x) << c.name;
    if (!c.ok) {
      EXPECT_TRUE(!crop.left && !crop.right) << c.name;
      continue;
    }
    const cv::Mat left = cv::cvarrToMat(crop.left.get()), right = cv::cvarrToMat(crop.right.get());
    ASSERT_EQ(left.size(), cv::Size(c.rect.width, c.rect.height)) << c.name;
    EXPECT_EQ(left.at<cv::Vec3b>(2, 0), cv::Vec3b(c.rect.x, c.rect.y + 2, 7)) << c.name;
    for (int x = 0; x < c.first_copied_column; ++x)
      EXPECT_EQ(right.at<cv::Vec3b>(2, x), cv::Vec3b(0, 0, 0)) << c.name;
    EXPECT_EQ(right.at<cv::Vec3b>(2, c.first_copied_column), cv::Vec3b(c.right_source_x, c.rect.y + 2, 7))
        << c.name;
  }
}

TEST(ResizeRoiInto, CopiesTheClippedPartToTheMatchingPlace) {
  const cv::Mat image = Coordinates(40, 30);
  cv::Mat source = image.clone();
  IplImage source_header = cvIplImage(source);
  const struct Case {
    const char* name;
    CvRect rect;
    int result;
    cv::Point probe;     // a destination pixel
    // Destination pixel (px, py) takes source pixel (x + px, y + py). With x = -4, column 3 maps
    // to -1 and keeps the fill, while column 4 maps to source column 0. With y = 25, row 4 is the
    // last source row, 29, and row 5 is filled.
    cv::Vec3b expected;  // its value (fill 9 in the first channel outside the copied part)
  } cases[] = {
      {"inside", {5, 6, 10, 8}, 1, {3, 2}, {8, 8, 7}},
      {"reaching left", {-4, 6, 10, 8}, 1, {3, 2}, {9, 0, 0}},
      {"reaching left, copied part", {-4, 6, 10, 8}, 1, {4, 2}, {0, 8, 7}},
      {"reaching below", {30, 25, 10, 8}, 1, {9, 5}, {9, 0, 0}},
      {"reaching below, copied part", {30, 25, 10, 8}, 1, {9, 4}, {39, 29, 7}},
      {"right of the source", {40, 6, 10, 8}, 0, {0, 0}, {0, 0, 0}},
      {"above the source", {5, -8, 10, 8}, 0, {0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The target has the size of the table's rectangles, 10 x 8, so no scaling blurs the
    // coordinates.
    cv::Mat target(8, 10, CV_8UC3, cv::Scalar::all(0));
    IplImage target_header = cvIplImage(target);
    EXPECT_EQ(resize_roi_into(&source_header, &c.rect, &target_header, 9.0), c.result) << c.name;
    // When nothing overlaps, only the return value is checked and the probe entries are
    // placeholders.
    if (c.result) {
      EXPECT_EQ(target.at<cv::Vec3b>(c.probe), c.expected) << c.name;
    }
  }
  // Without a rectangle the whole source goes to the whole destination.
  cv::Mat whole(30, 40, CV_8UC3, cv::Scalar::all(0));
  IplImage whole_header = cvIplImage(whole);
  ASSERT_EQ(resize_roi_into(&source_header, nullptr, &whole_header, 0.0), 1);
  EXPECT_EQ(cv::norm(whole, image, cv::NORM_INF), 0.0);
}

TEST(ResizeRoiInto, RefusesMismatchedImages) {
  // The sizes agree, so only the channel count or the depth can cause the refusal in the first two
  // calls.
  cv::Mat colour(10, 10, CV_8UC3), grey(10, 10, CV_8UC1), wide(10, 10, CV_16UC3);
  IplImage colour_header = cvIplImage(colour), grey_header = cvIplImage(grey), wide_header = cvIplImage(wide);
  EXPECT_EQ(resize_roi_into(&colour_header, nullptr, &grey_header, 0.0), 0);
  EXPECT_EQ(resize_roi_into(&colour_header, nullptr, &wide_header, 0.0), 0);
  EXPECT_EQ(resize_roi_into(nullptr, nullptr, &colour_header, 0.0), 0);
  EXPECT_EQ(resize_roi_into(&colour_header, nullptr, nullptr, 0.0), 0);
}

}  // namespace
}  // namespace stereo_matching
