// Pixels of every GDAL sample type, and the 8-bit stretch of a pair of windows for the matcher.
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <cstring>
#include <limits>
#include <opencv2/core.hpp>
#include <vector>

#include "engine/reconstruction/stages/PixelConversion.h"
#include "platform/photogrammetry/GDALExtractROI.h"
#include "platform/photogrammetry/ImagePtr.h"

namespace {

// A one-row image of `depth` whose pixels hold `values` (channels interleaved), written as raw
// elements of `type`.
template <typename T>
ImagePtr RowImage(int depth, int channels, const std::vector<T>& values) {
  const int width = static_cast<int>(values.size()) / channels;
  ImagePtr image(cvCreateImage(cvSize(width, 1), depth, channels));
  std::memcpy(image->imageData, values.data(), values.size() * sizeof(T));
  return image;
}

// A one-channel image of `depth` holding `values` row by row.
ImagePtr Block(int depth, int width, int height, const std::vector<double>& values) {
  ImagePtr image(cvCreateImage(cvSize(width, height), depth, 1));
  cv::Mat source(height, width, CV_64F, const_cast<double*>(values.data()));
  cv::Mat target = cv::cvarrToMat(image.get());
  source.convertTo(target, target.type());
  return image;
}

std::vector<int> Pixels(const IplImage* image) {
  std::vector<int> pixels;
  const cv::Mat m = cv::cvarrToMat(image);
  for (int y = 0; y < m.rows; ++y)
    for (int x = 0; x < m.cols; ++x) pixels.push_back(m.at<uchar>(y, x));
  return pixels;
}

struct Converted {
  IplImage* out[2] = {nullptr, nullptr};
  ~Converted() {
    cvReleaseImage(&out[0]);
    cvReleaseImage(&out[1]);
  }
};

}  // namespace

// Each sample type reads its own element at index channels x x + c, with its sign and width.
TEST(ReadPixelAsDoubles, ReadsEveryDataType) {
  double values[3];
  {
    const ImagePtr image = RowImage<uint8_t>(IPL_DEPTH_8U, 3, {1, 2, 3, 255, 0, 7});
    ReadPixelAsDoubles(image.get(), GDT_Byte, 1, 0, values);
    EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{255, 0, 7}));
  }
  {
    const ImagePtr image = RowImage<uint16_t>(IPL_DEPTH_16U, 3, {1, 2, 3, 65535, 4095, 9});
    ReadPixelAsDoubles(image.get(), GDT_UInt16, 1, 0, values);
    EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{65535, 4095, 9}));
  }
  {
    const ImagePtr image = RowImage<int16_t>(IPL_DEPTH_16S, 3, {1, 2, 3, -32768, 32767, -1});
    ReadPixelAsDoubles(image.get(), GDT_Int16, 1, 0, values);
    EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{-32768, 32767, -1}));
  }
  {
    // UInt32 shares the depth of Float32 in OpenCV; the data type decides how the bits are read.
    const ImagePtr image = RowImage<uint32_t>(IPL_DEPTH_32F, 3, {1, 2, 3, 4294967295u, 70000, 0});
    ReadPixelAsDoubles(image.get(), GDT_UInt32, 1, 0, values);
    EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{4294967295.0, 70000, 0}));
  }
  {
    const ImagePtr image = RowImage<int32_t>(IPL_DEPTH_32S, 3, {1, 2, 3, -2147483647 - 1, 2147483647, -5});
    ReadPixelAsDoubles(image.get(), GDT_Int32, 1, 0, values);
    EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{-2147483648.0, 2147483647, -5}));
  }
  {
    const ImagePtr image = RowImage<float>(IPL_DEPTH_32F, 3, {1, 2, 3, -1.5f, 1e30f, 0.25f});
    ReadPixelAsDoubles(image.get(), GDT_Float32, 1, 0, values);
    EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{-1.5, double(1e30f), 0.25}));
  }
  {
    const ImagePtr image = RowImage<double>(IPL_DEPTH_64F, 3, {1, 2, 3, -1e300, 0.1, 42});
    ReadPixelAsDoubles(image.get(), GDT_Float64, 1, 0, values);
    EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{-1e300, 0.1, 42}));
  }
}

TEST(ReadPixelAsDoubles, OtherTypesGiveZeros) {
  const ImagePtr image = RowImage<int16_t>(IPL_DEPTH_16S, 2, {5, 6, 7, 8});
  for (GDALDataType type : {GDT_Unknown, GDT_CInt16, GDT_CFloat64}) {
    double values[2] = {-1.0, -1.0};
    ReadPixelAsDoubles(image.get(), type, 1, 0, values);
    EXPECT_EQ(values[0], 0.0) << GDALGetDataTypeName(type);
    EXPECT_EQ(values[1], 0.0) << GDALGetDataTypeName(type);
  }
}

TEST(ConvertImageBlock, PassesEightBitImagesThrough) {
  const ImagePtr left = Block(IPL_DEPTH_8U, 2, 1, {10, 20}), right = Block(IPL_DEPTH_8U, 2, 1, {30, 40});
  IplImage* const in[2] = {left.get(), right.get()};
  IplImage* out[2] = {nullptr, nullptr};
  ASSERT_TRUE(ConvertImageBlock(in, out));
  EXPECT_EQ(out[0], left.get());
  EXPECT_EQ(out[1], right.get());
  // A second call with the previous outputs (the inputs themselves) must not release them.
  ASSERT_TRUE(ConvertImageBlock(in, out));
  EXPECT_EQ(Pixels(left.get()), (std::vector<int>{10, 20}));
}

// Each image is stretched by its own range over the positions with content (at least 5) in both.
struct StretchCase {
  const char* name;
  std::vector<double> first, second;  // one row each
  std::vector<int> expectedFirst, expectedSecond;
};

void PrintTo(const StretchCase& c, std::ostream* os) { *os << c.name; }

class ConvertImageBlockStretch : public testing::TestWithParam<StretchCase> {};

TEST_P(ConvertImageBlockStretch, MapsRangesToEightBits) {
  const StretchCase& c = GetParam();
  const int width = static_cast<int>(c.first.size());
  for (int depth : {IPL_DEPTH_16U, static_cast<int>(IPL_DEPTH_16S), static_cast<int>(IPL_DEPTH_32S),
                    IPL_DEPTH_32F, IPL_DEPTH_64F}) {
    const ImagePtr left = Block(depth, width, 1, c.first), right = Block(depth, width, 1, c.second);
    IplImage* const in[2] = {left.get(), right.get()};
    Converted converted;
    ASSERT_TRUE(ConvertImageBlock(in, converted.out)) << GDALGetDataTypeName(GetGDALDataType(depth));
    ASSERT_EQ(converted.out[0]->depth, IPL_DEPTH_8U);
    EXPECT_EQ(Pixels(converted.out[0]), c.expectedFirst) << GDALGetDataTypeName(GetGDALDataType(depth));
    EXPECT_EQ(Pixels(converted.out[1]), c.expectedSecond) << GDALGetDataTypeName(GetGDALDataType(depth));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertImageBlockStretch,
    testing::Values(
        // 100 .. 612: scale 0.5; 612 would be 256 and saturates.
        StretchCase{
            "HalfScale", {100, 356, 612, 300}, {50, 50, 50, 50}, {0, 128, 255, 100}, {128, 128, 128, 128}},
        // A value below 5 in the first image keeps its position out of both ranges: the second
        // image's 1000 there saturates instead of widening its range.
        StretchCase{"DarkPixelExcluded", {3, 100, 612}, {1000, 100, 356}, {0, 0, 255}, {255, 0, 255}},
        // Content starts at 5: a 5 keeps its position in both ranges (widening them to 5 .. 612 and
        // 100 .. 1000), where a 4 would leave it out.
        StretchCase{"FiveIsContent", {5, 100, 612}, {1000, 100, 356}, {0, 40, 255}, {255, 0, 73}},
        // No position with content in both: both black.
        StretchCase{"NoCommonContent", {100, 200, 300}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        // A constant block gets mid-grey where it holds its value, never an infinite scale.
        StretchCase{
            "ConstantBlock", {700, 700, 700, 2}, {10, 20, 30, 40}, {128, 128, 128, 0}, {0, 128, 255, 255}}),
    [](const testing::TestParamInfo<StretchCase>& info) { return std::string(info.param.name); });

TEST(ConvertImageBlock, RefusesPairsItCannotStretch) {
  const ImagePtr a = Block(IPL_DEPTH_16U, 3, 1, {1, 2, 3}), b = Block(IPL_DEPTH_16U, 2, 1, {1, 2});
  const ImagePtr c = Block(IPL_DEPTH_8U, 3, 1, {1, 2, 3});
  const ImagePtr colour(cvCreateImage(cvSize(3, 1), IPL_DEPTH_16U, 3));
  const ImagePtr eightSigned(cvCreateImage(cvSize(3, 1), IPL_DEPTH_8S, 1));
  const std::vector<std::pair<IplImage*, IplImage*>> pairs = {{a.get(), b.get()},
                                                              {a.get(), c.get()},
                                                              {colour.get(), colour.get()},
                                                              {eightSigned.get(), eightSigned.get()},
                                                              {a.get(), nullptr}};
  for (const auto& pair : pairs) {
    IplImage* const in[2] = {pair.first, pair.second};
    Converted converted;
    EXPECT_FALSE(ConvertImageBlock(in, converted.out));
    EXPECT_EQ(converted.out[0], nullptr);
    EXPECT_EQ(converted.out[1], nullptr);
  }
}
