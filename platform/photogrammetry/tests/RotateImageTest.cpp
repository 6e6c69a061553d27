/*
 * Checks RotateImage by comparing the pixels it returns with the matrices it fills. The main test
 * turns a float ramp by several angles, takes the output pixels back to the source through the
 * inverse matrix and compares their values with the ramp's formula; the forward matrix must then
 * lead back to the same pixel. A second test pins the direction and exact copying of a quarter
 * turn on a small colour image, and a third lists input that must give null.
 */
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <cmath>
#include <memory>
#include <opencv2/core.hpp>

#include "platform/photogrammetry/ImagePtr.h"
#include "platform/photogrammetry/RotateImage.h"

namespace {

using Image = ImagePtr;
struct ReleaseMat {
  void operator()(CvMat* m) const { cvReleaseMat(&m); }
};
using Mat = std::unique_ptr<CvMat, ReleaseMat>;

cv::Point2d Apply(const CvMat* m, double x, double y) {
  cv::Mat h;
  // The tests pass both float and double matrices. Converting into a fresh matrix gives nine
  // contiguous doubles, which the Matx33d constructor below reads from one pointer.
  cv::cvarrToMat(m).convertTo(h, CV_64F);
  const cv::Matx33d a(h.ptr<double>());
  const cv::Vec3d p = a * cv::Vec3d(x, y, 1.0);
  return {p[0] / p[2], p[1] / p[2]};
}

// A float image whose value is linear in x and y, so that bilinear resampling reproduces it.
Image Ramp(int width, int height) {
  Image image(cvCreateImage(cvSize(width, height), IPL_DEPTH_32F, 1));
  cv::Mat m = cv::cvarrToMat(image.get());
  for (int y = 0; y < height; ++y) {
    // m is only a header over the image's pixels, so these writes fill the image itself.
    for (int x = 0; x < width; ++x) m.at<float>(y, x) = static_cast<float>(2.0 * x + 3.0 * y + 1.0);
  }
  return image;
}

}  // namespace

TEST(RotateImage, TurnedPixelsSitWhereTheMatricesSay) {
  const double pi = 3.14159265358979323846;
  struct Case {
    double angle;
    int expand;
    cv::Size size;  // expected size for a 9 x 5 source
  };
  const Case cases[] = {{-pi / 2, 1, {5, 9}}, {pi / 2, 1, {5, 9}}, {pi, 1, {9, 5}},   {0.0, 1, {9, 5}},
                        {2 * pi, 0, {9, 5}},  {0.3, 1, {0, 0}},    {-0.7, 0, {9, 5}}, {-pi / 2, 0, {9, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.angle);
    Image source = Ramp(9, 5);
    Mat forward(cvCreateMat(3, 3, CV_32FC1)), inverse(cvCreateMat(3, 3, CV_32FC1));
    Image turned(RotateImage(source.get(), c.angle, forward.get(), inverse.get(), c.expand));
    ASSERT_NE(turned, nullptr);
    // A width of 0 in the table means that the expected size is not checked, as for the 0.3 turn
    // with expansion.
    if (c.size.width > 0) {
      EXPECT_EQ(cv::Size(turned->width, turned->height), c.size);
    }
    const cv::Mat out = cv::cvarrToMat(turned.get());
    // Quarter turns move pixels exactly; other angles interpolate at OpenCV's 1/32 pixel steps.
    const double quarters = c.angle / (pi / 2);
    // Rounding to the nearest 1/32 pixel errs by at most 1/64 on each axis, and the ramp climbs 2
    // per column and 3 per row, hence 2/64 + 3/64 = 5/64.
    const double tolerance = std::abs(quarters - std::round(quarters)) < 1e-12 ? 1e-6 : 5.0 / 64.0;
    int checked = 0;
    for (int y = 0; y < out.rows; ++y) {
      for (int x = 0; x < out.cols; ++x) {
        const cv::Point2d back = Apply(inverse.get(), x, y);
        if (back.x < 0 || back.y < 0 || back.x > 8 || back.y > 4) {
          continue;  // no source pixel behind it
        }
        ++checked;
        EXPECT_NEAR(out.at<float>(y, x), 2.0 * back.x + 3.0 * back.y + 1.0, tolerance) << x << "," << y;
        const cv::Point2d again = Apply(forward.get(), back.x, back.y);
        EXPECT_NEAR(again.x, x, 1e-4);
        EXPECT_NEAR(again.y, y, 1e-4);
      }
    }
    // Without this count, a matrix that sent every pixel outside the source would skip all the
    // checks and pass.
    EXPECT_GT(checked, 10);
  }
}

TEST(RotateImage, MinusQuarterTurnIsCounterClockwiseAndExact) {
  Image source(cvCreateImage(cvSize(3, 2), IPL_DEPTH_8U, 3));
  cv::Mat m = cv::cvarrToMat(source.get());
  // Six different colours, so a misplaced pixel shows: i = 5 goes to row 1, column 2 as (5, 50,
  // 105).
  for (int i = 0; i < 6; ++i) m.at<cv::Vec3b>(i / 3, i % 3) = cv::Vec3b(i, 10 * i, 100 + i);
  Mat forward(cvCreateMat(3, 3, CV_64FC1));
  Image turned(RotateImage(source.get(), -1.5707963267948966, forward.get(), nullptr, 1));
  ASSERT_NE(turned, nullptr);
  const cv::Mat out = cv::cvarrToMat(turned.get());
  ASSERT_EQ(out.size(), cv::Size(2, 3));
  EXPECT_EQ(out.at<cv::Vec3b>(0, 0), m.at<cv::Vec3b>(0, 2));  // top-right becomes top-left
  EXPECT_EQ(out.at<cv::Vec3b>(2, 1), m.at<cv::Vec3b>(1, 0));  // bottom-left becomes bottom-right
  const cv::Point2d corner = Apply(forward.get(), 2, 0);
  EXPECT_EQ(corner, cv::Point2d(0, 0));
}

TEST(RotateImage, RefusesNullImageAndUnfitMatrices) {
  Image source = Ramp(4, 4);
  // One matrix has the wrong shape, the other the right shape but integer elements; each is passed
  // alone below, so each must cause the refusal by itself.
  Mat small(cvCreateMat(2, 3, CV_32FC1)), integer(cvCreateMat(3, 3, CV_32SC1));
  EXPECT_EQ(RotateImage(nullptr, 1.0, nullptr, nullptr, 1), nullptr);
  EXPECT_EQ(RotateImage(source.get(), 1.0, small.get(), nullptr, 1), nullptr);
  EXPECT_EQ(RotateImage(source.get(), 1.0, nullptr, integer.get(), 1), nullptr);
  EXPECT_EQ(RotateImage(source.get(), NAN, nullptr, nullptr, 1), nullptr);
}
